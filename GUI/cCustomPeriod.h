#pragma once

#include "Grafika/Models/cPeriodSteps.h"

#include <QDateTime>
#include <QDialog>

#include <memory>

namespace Ui {
class cCustomPeriod;
}

// The modal period picker: a start and a finish moment, each changed only by
// the "+" and "-" buttons of its day, month, year, hour, minute and second
// (cPeriodSteps keeps the finish from falling before the start). No limit
// on either moment or on the length; the caller judges the period. The
// chosen period is handed back in startDT and finishDT, which the caller
// reads only when exec() returned 1. Callers keep it on their stack.
class cCustomPeriod : public QDialog
{
    Q_OBJECT

public:
    cCustomPeriod(QDateTime start, QDateTime finish, QWidget* parent = nullptr);
    ~cCustomPeriod() override;

    static QDateTime startDT;
    static QDateTime finishDT;

    QDateTime startMoment() const { return start; }
    QDateTime finishMoment() const { return finish; }

private slots:
    void on_bOK_clicked();
    void on_bCancel_clicked();

    void on_startDayUp_clicked();
    void on_startDayDown_clicked();
    void on_startMonthUp_clicked();
    void on_startMonthDown_clicked();
    void on_startYearUp_clicked();
    void on_startYearDown_clicked();
    void on_startHourUp_clicked();
    void on_startHourDown_clicked();
    void on_startMinUp_clicked();
    void on_startMinDown_clicked();
    void on_startSecUp_clicked();
    void on_startSecDown_clicked();
    void on_finishDayUp_clicked();
    void on_finishDayDown_clicked();
    void on_finishMonthUp_clicked();
    void on_finishMonthDown_clicked();
    void on_finishYearUp_clicked();
    void on_finishYearDown_clicked();
    void on_finishHourUp_clicked();
    void on_finishHourDown_clicked();
    void on_finishMinUp_clicked();
    void on_finishMinDown_clicked();
    void on_finishSecUp_clicked();
    void on_finishSecDown_clicked();

private:
    void updUiTimeDate();
    void stepStart(cPeriodSteps::Unit unit, bool up);
    void stepFinish(cPeriodSteps::Unit unit, bool up);

    std::unique_ptr<Ui::cCustomPeriod> ui;
    QDateTime start;
    QDateTime finish;
};
