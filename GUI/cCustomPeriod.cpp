/*
 * Holds a period as two moments that the buttons change one unit at a time. Each button slot
 * passes its unit and direction to stepStart or stepFinish, which let cPeriodSteps work out the
 * new pair, store both moments and refill all twelve fields. The result leaves through two static
 * members that every instance shares, so the last dialog to write them wins.
 */
#include "GUI/cCustomPeriod.h"

#include "ui_cCustomPeriod.h"

// Until a first dialog is constructed these hold the week up to program start; the constructor
// then overwrites both.
QDateTime cCustomPeriod::startDT = QDateTime::currentDateTime().addDays(-7);
QDateTime cCustomPeriod::finishDT = QDateTime::currentDateTime();

cCustomPeriod::cCustomPeriod(QDateTime startMoment, QDateTime finishMoment, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::cCustomPeriod)
    , start(startMoment)
    , finish(finishMoment)
{
    ui->setupUi(this);
    // Closing must not delete the object: callers keep it on their stack, where it is destroyed at
    // the end of its scope anyway.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Set already here, so after Cancel they hold the period the dialog was opened with and not
    // the abandoned edits.
    startDT = start;
    finishDT = finish;
    for (wButtonStyled* b : { ui->bOK, ui->bCancel }) {
        b->setColorText(QColor(14, 210, 226));
        b->setColorBg(QColor(240, 240, 240));
    }
    updUiTimeDate();
}

// Defaulted here and not in the header because the unique_ptr needs the complete Ui class to
// delete it.
cCustomPeriod::~cCustomPeriod() = default;

void cCustomPeriod::updUiTimeDate()
{
    // Every field is given the whole moment, not just its own part, so a step that changes several
    // parts at once shows in all of them.
    const QList<QDateTimeEdit*> starts { ui->startDay, ui->startMonth, ui->startYear, ui->startHour,
        ui->startMin, ui->startSec };
    const QList<QDateTimeEdit*> finishes { ui->finishDay, ui->finishMonth, ui->finishYear,
        ui->finishHour, ui->finishMin, ui->finishSec };
    for (QDateTimeEdit* f : starts)
        f->setDateTime(start);
    for (QDateTimeEdit* f : finishes)
        f->setDateTime(finish);
}

void cCustomPeriod::stepStart(cPeriodSteps::Unit unit, bool up)
{
    // Both moments are taken back, so whatever cPeriodSteps does to keep the pair in order reaches
    // the members and the fields.
    const cPeriodSteps::Period p = cPeriodSteps::stepStart({ start, finish }, unit, up);
    start = p.start;
    finish = p.finish;
    updUiTimeDate();
}

void cCustomPeriod::stepFinish(cPeriodSteps::Unit unit, bool up)
{
    const cPeriodSteps::Period p = cPeriodSteps::stepFinish({ start, finish }, unit, up);
    start = p.start;
    finish = p.finish;
    updUiTimeDate();
}

void cCustomPeriod::on_bOK_clicked()
{
    // Written before accept(), which ends exec() and lets the caller read them.
    startDT = start;
    finishDT = finish;
    accept();
}

void cCustomPeriod::on_bCancel_clicked()
{
    reject();
}

// The slots from here on are connected by setupUi through their names, on_<object>_clicked.
// Renaming a button in the form or a slot here breaks the link without a compile error.
void cCustomPeriod::on_startDayUp_clicked()
{
    stepStart(cPeriodSteps::Day, true);
}
void cCustomPeriod::on_startDayDown_clicked()
{
    stepStart(cPeriodSteps::Day, false);
}
void cCustomPeriod::on_startMonthUp_clicked()
{
    stepStart(cPeriodSteps::Month, true);
}
void cCustomPeriod::on_startMonthDown_clicked()
{
    stepStart(cPeriodSteps::Month, false);
}
void cCustomPeriod::on_startYearUp_clicked()
{
    stepStart(cPeriodSteps::Year, true);
}
void cCustomPeriod::on_startYearDown_clicked()
{
    stepStart(cPeriodSteps::Year, false);
}
void cCustomPeriod::on_startHourUp_clicked()
{
    stepStart(cPeriodSteps::Hour, true);
}
void cCustomPeriod::on_startHourDown_clicked()
{
    stepStart(cPeriodSteps::Hour, false);
}
void cCustomPeriod::on_startMinUp_clicked()
{
    stepStart(cPeriodSteps::Min, true);
}
void cCustomPeriod::on_startMinDown_clicked()
{
    stepStart(cPeriodSteps::Min, false);
}
void cCustomPeriod::on_startSecUp_clicked()
{
    stepStart(cPeriodSteps::Sec, true);
}
void cCustomPeriod::on_startSecDown_clicked()
{
    stepStart(cPeriodSteps::Sec, false);
}
void cCustomPeriod::on_finishDayUp_clicked()
{
    stepFinish(cPeriodSteps::Day, true);
}
void cCustomPeriod::on_finishDayDown_clicked()
{
    stepFinish(cPeriodSteps::Day, false);
}
void cCustomPeriod::on_finishMonthUp_clicked()
{
    stepFinish(cPeriodSteps::Month, true);
}
void cCustomPeriod::on_finishMonthDown_clicked()
{
    stepFinish(cPeriodSteps::Month, false);
}
void cCustomPeriod::on_finishYearUp_clicked()
{
    stepFinish(cPeriodSteps::Year, true);
}
void cCustomPeriod::on_finishYearDown_clicked()
{
    stepFinish(cPeriodSteps::Year, false);
}
void cCustomPeriod::on_finishHourUp_clicked()
{
    stepFinish(cPeriodSteps::Hour, true);
}
void cCustomPeriod::on_finishHourDown_clicked()
{
    stepFinish(cPeriodSteps::Hour, false);
}
void cCustomPeriod::on_finishMinUp_clicked()
{
    stepFinish(cPeriodSteps::Min, true);
}
void cCustomPeriod::on_finishMinDown_clicked()
{
    stepFinish(cPeriodSteps::Min, false);
}
void cCustomPeriod::on_finishSecUp_clicked()
{
    stepFinish(cPeriodSteps::Sec, true);
}
void cCustomPeriod::on_finishSecDown_clicked()
{
    stepFinish(cPeriodSteps::Sec, false);
}
