#pragma once

#include "Drivers/cClockTimer.h"
#include "Grafika/Models/cSteelArchiveModel.h"

#include <QDialog>
#include <QDir>
#include <QVector>

#include <memory>

namespace Ui {
class steelArchiveDialog;
}

// The archive screen of the steel edition: one stored measurement chosen by
// technology, month, day and time (the cascade of cSteelArchiveModel over
// the archive folder), shown with its temperature (left axis) and EMF (right
// axis) curves and its results. At open the newest file's technology, its
// latest month and day and the newest file of that day are chosen. Touch on
// the graph: the left strip zooms the temperature, the bottom strip the
// time, the plot area pans; the EMF axis stays. Reads files only; a file that
// does not open changes nothing. GUI thread only.
class steelArchiveDialog : public QDialog
{
    Q_OBJECT

public:
    explicit steelArchiveDialog(QWidget* parent = nullptr);
    ~steelArchiveDialog() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    QString chosenFile() const { return m_fileName; }

private slots:
    void DateUpdate();
    void updateArchiveList();
    void on_comboSteelTech_currentIndexChanged(const QString& text);
    void on_yearMonthCombobox_currentIndexChanged(const QString& text);
    void on_dayCombobox_currentIndexChanged(const QString& text);
    void on_timeSteel_currentIndexChanged(const QString& text);
    void parseFile();
    void reactOnMousePress(const QPoint& at);
    void reactOnMouseRelease();
    void ReactOnMouseSlide(const QPoint& at);
    void on_exitButton_clicked();

private:
    // Curves off, right axis hidden, the pickers after `from` reset.
    bool beginCascade(int from, const QString& text);
    static QString chooseText() { return QStringLiteral("Выбрать"); }

    std::unique_ptr<Ui::steelArchiveDialog> ui;
    cClockTimer m_clock;
    QDir m_folder;
    QString m_fileName;
    QVector<double> m_time;
    QVector<double> m_temp;
    QVector<double> m_emf;
    QPoint m_press;
    double m_timeSpan0 = 0, m_timeCentre0 = 0, m_tempSpan0 = 0, m_tempCentre0 = 0;
    cSteelArchiveModel::Gesture m_gesture = cSteelArchiveModel::Gesture::None;
};
