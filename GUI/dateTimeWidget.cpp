/*
 * Lets the operator step a date and time field by field, choose display formats and apply both.
 * Each plus or minus handler computes a new value from m_edited and hands it to step(), which
 * stores it and refreshes the six editors; save() takes the moment from m_edited, not from the
 * editors. The clock change runs in a cClockSetter that can outlive the page, while the formats go
 * into systemOptions under mSysOpt, to the PC and into the stored options.
 */
#include "GUI/dateTimeWidget.h"

#include "Access/checkPermission.h"
#include "CommunicatePC/cMenuMessages.h"
#include "Core/cRankedMutex.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "Drivers/cClockSetter.h"
#include "ui_dateTimeWidget.h"

dateTimeWidget::dateTimeWidget(QWidget* parent)
    : cSettingsPage(parent, KeyboardTrigger::Release)
    , ui(new Ui::dateTimeWidget)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("dateTimeWidget"));
    if (parent)
        setStyleSheet(parent->styleSheet());
    restyleButtons();

    m_edited = cClock::currentDateTime().toLocalTime();
    // A clock before 31 December 1999 opens at 1 January 2000 with its time of day kept:
    // 1970-01-01 03:15 becomes 2000-01-01 03:15.
    if (m_edited.date() < QDate(1999, 12, 31))
        m_edited.setDate(QDate(2000, 1, 1));
    m_unchanged = m_edited;

    ui->timeEdit_h->setDisplayFormat(QStringLiteral("hh"));
    ui->timeEdit_m->setDisplayFormat(QStringLiteral("mm"));
    ui->timeEdit_s->setDisplayFormat(QStringLiteral("ss"));
    ui->dateEdit_d->setDisplayFormat(QStringLiteral("dd"));
    ui->dateEdit_m->setDisplayFormat(QStringLiteral("MM"));
    ui->dateEdit_y->setDisplayFormat(QStringLiteral("yyyy"));
    updUiTimeDate();

    int dateIndex;
    int timeIndex;
    {
        cRankedLocker locker(&mSysOpt);
        dateIndex = systemOptions.DateFormatIndex;
        timeIndex = systemOptions.TimeFormatIndex;
    }
    ui->DateFormat->clear();
    ui->DateFormat->addItems(datestrings);
    // A stored index outside the list shows the first format.
    ui->DateFormat->setCurrentIndex(
        dateIndex >= 0 && dateIndex < datestrings.size() ? dateIndex : 0);
    ui->timeformat->clear();
    ui->timeformat->addItems(timestrings);
    ui->timeformat->setCurrentIndex(
        timeIndex >= 0 && timeIndex < timestrings.size() ? timeIndex : 0);
}

dateTimeWidget::~dateTimeWidget() = default;

void dateTimeWidget::updUiTimeDate()
{
    // The editors clamp to their range; the edited value itself is not limited.
    for (QDateTimeEdit* e :
        { static_cast<QDateTimeEdit*>(ui->dateEdit_d), static_cast<QDateTimeEdit*>(ui->dateEdit_m),
            static_cast<QDateTimeEdit*>(ui->dateEdit_y) })
        e->setDate(m_edited.date());
    for (QDateTimeEdit* e :
        { static_cast<QDateTimeEdit*>(ui->timeEdit_h), static_cast<QDateTimeEdit*>(ui->timeEdit_m),
            static_cast<QDateTimeEdit*>(ui->timeEdit_s) })
        e->setTime(m_edited.time());
}

void dateTimeWidget::step(const QDateTime& to)
{
    m_edited = to;
    updUiTimeDate();
}

void dateTimeWidget::on_dateEdit_d_up_clicked()
{
    step(m_edited.addDays(1));
}
void dateTimeWidget::on_dateEdit_d_down_clicked()
{
    step(m_edited.addDays(-1));
}
void dateTimeWidget::on_dateEdit_m_up_clicked()
{
    // addMonths() cuts the day to the month's length: 31 January becomes 28 or 29 February, and a
    // step back then gives 28 or 29 January.
    step(m_edited.addMonths(1));
}
void dateTimeWidget::on_dateEdit_m_down_clicked()
{
    step(m_edited.addMonths(-1));
}
void dateTimeWidget::on_dateEdit_y_up_clicked()
{
    step(m_edited.addYears(1));
}
void dateTimeWidget::on_dateEdit_y_down_clicked()
{
    step(m_edited.addYears(-1));
}
void dateTimeWidget::on_timeEdit_h_up_clicked()
{
    // Carries into the date: 23:30 becomes 00:30 of the next day.
    step(m_edited.addSecs(3600));
}
void dateTimeWidget::on_timeEdit_h_down_clicked()
{
    step(m_edited.addSecs(-3600));
}
void dateTimeWidget::on_timeEdit_m_up_clicked()
{
    step(m_edited.addSecs(60));
}
void dateTimeWidget::on_timeEdit_m_down_clicked()
{
    step(m_edited.addSecs(-60));
}
void dateTimeWidget::on_timeEdit_s_up_clicked()
{
    step(m_edited.addSecs(1));
}
void dateTimeWidget::on_timeEdit_s_down_clicked()
{
    step(m_edited.addSecs(-1));
}

void dateTimeWidget::on_bBack_clicked()
{
    emit back();
}

void dateTimeWidget::on_bDateTimeSet_clicked()
{
    if (!checkPermission(cExpertAccess::RightSystem))
        return;
    save();
}

void dateTimeWidget::save()
{
    // While an earlier set is still running the clock part is skipped, but the formats below are
    // stored all the same.
    if (m_edited != m_unchanged && !m_setter) {
        // Not a child of the page: leaving the page must not kill the tools.
        auto* setter = new cClockSetter;
        connect(setter, &cClockSetter::finished, setter, &QObject::deleteLater);
        // A copy, because m_edited can be stepped while the set runs: with 12:00 being set and
        // 12:01 now shown, success records 12:00 and the next apply sends 12:01.
        const QDateTime moment = m_edited;
        connect(
            setter, &cClockSetter::finished, this, [this, moment](bool ok, const QString& error) {
                // After a failure m_unchanged stays as it was, so applying again retries the same
                // value.
                if (ok)
                    m_unchanged = moment;
                else
                    showInformation(QStringLiteral("Ошибка!"), error);
            });
        // A setter that did not start is deleted here; m_setter holds a started one and turns null
        // once deleteLater has removed it.
        if (setter->set(moment))
            m_setter = setter;
        else
            delete setter;
    }

    QByteArray message;
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.TimeFormatIndex = ui->timeformat->currentIndex();
        systemOptions.DateFormatIndex = ui->DateFormat->currentIndex();
        message = cMenuMessages::dateTimeIndexes(
            systemOptions.TimeFormatIndex, systemOptions.DateFormatIndex);
    }
    // Sent after the lock is released, from a message built under it, so both indexes belong
    // together.
    sendToPc(message);

    writeSystemOptions();
}
