#pragma once

#include <QDate>
#include <QWidget>

#include <memory>

namespace Ui {
class CountersValueWidget;
}

// The daily counters page of the menu: the counter records of one day's
// counter file, one table row each, read once per update. Today's file is
// read through a private copy, since the archive writer may append to it.
//
// CountersValueWidget: one day file through cArchiveCodec::readCounterRows (a
// record cut short at the end kept with its missing texts empty); today's (by
// cClock) through the copy "<file>1", a stale copy removed first and the copy
// removed after.
class CountersValueWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CountersValueWidget(QWidget* parent = nullptr);
    ~CountersValueWidget() override;

    void setDate(const QDate& date);
    QDate date() const;
    // The texts of the table, row by row (five columns each), for checks.
    QList<QStringList> rowTexts() const;

signals:
    void back();

public slots:
    void updateValues();

private slots:
    void on_updateButton_clicked();
    void on_backButton_clicked();

private:
    std::unique_ptr<Ui::CountersValueWidget> ui;
};
