#pragma once

#include <QDialog>
#include <QString>
#include <QTime>

#include <memory>

namespace Ui {
class counterSettingsDialog;
}

// One counter's settings as the analog input dialog hands them to the counter
// dialog and takes them back. Owned by the caller.
struct CounterStruct
{
    bool state = false;
    QTime fixationTime = QTime(0, 0); // the daily close ("ResetTime")
    int timeUnit = 0; // seconds per unit of the totalled rate: 1, 60, 3600 ("Delimiter")
    QString unit; // at most 8 characters here
    QString name; // at most 16 characters here
    bool resetRequest = false;
};

// The small modal dialog that switches an analog input's counter on or off,
// sets its name, daily fixation time, time unit and unit, and asks for a
// reset. It edits only the record it is given, and only when "ПРИМЕНИТЬ" is
// pressed; "ЗАКРЫТЬ" leaves the record as it was. Made on the stack:
//
//     CounterStruct record = ...;
//     counterSettingsDialog dialog(&record, this);
//     dialog.exec();
class counterSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int unitLength = 8;
    static constexpr int nameLength = 16;

    counterSettingsDialog(CounterStruct* record, QWidget* parent = nullptr);
    ~counterSettingsDialog() override;

public slots:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void on_applyButton_clicked();
    void on_closeButton_clicked();

private:
    std::unique_ptr<Ui::counterSettingsDialog> ui;
    CounterStruct* m_record;
};
