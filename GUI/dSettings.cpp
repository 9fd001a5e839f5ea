/*
 * Shows logged events in a list beside a running clock and a product label. The constructor starts
 * the clock and a loading animation, then leaves the log to a delayed updateWidgets(), which
 * filters the entries, fills the list and ends the animation. The edition that shapes the label is
 * shared state, read under mSysOpt.
 */
#include "GUI/dSettings.h"

#include "Core/Edition.h"
#include "Core/cLogger.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "Grafika/guiFunctions.h"
#include "ui_dSettings.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QMovie>
#include <QScroller>

dSettings::dSettings(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::dSettings)
{
    ui->setupUi(this);
    updateVer();
    ui->exitButton->setColorText(QColor(14, 210, 226));
    ui->exitButton->setColorBg(QColor(255, 255, 255));
    m_load = new QMovie(QStringLiteral("./load2.gif"), QByteArray(), this);
    ui->load->setMovie(m_load);
    connect(&m_clockTimer, &cClockTimer::timeout, this, &dSettings::DateUpdate);
    m_clockTimer.start(1000);
    // The first tick comes a second after start(), so the clock text is filled here at once.
    DateUpdate();
    QScroller::grabGesture(ui->listWidget->viewport(), QScroller::LeftMouseButtonGesture);
    setTouchScrollBars(ui->main_frame);
    ui->listWidget->setCurrentRow(-1);
    ui->load->show();
    m_load->start();
    // The window is on screen before the log is read.
    cClockTimer::singleShot(500, this, [this] { updateWidgets(); });
}

dSettings::~dSettings()
{
    // ui is freed with the members after this body, so no tick may reach DateUpdate() from here
    // on.
    disconnect(&m_clockTimer, &cClockTimer::timeout, this, &dSettings::DateUpdate);
}

QString dSettings::eventLine(const QJsonObject& event)
{
    return event.value(QLatin1String("D")).toString() + QLatin1Char(' ')
        + event.value(QLatin1String("T")).toString() + QStringLiteral(" | ")
        + event.value(QLatin1String("M")).toString();
}

QString dSettings::productLabel(bool steelEdition)
{
    // Steel gives "РАВЕЛСТОК-\nСТАЛЬ\nVer. 1.184S", otherwise "РАВЕЛСТОК\nVer. 1.184".
    QString text = QStringLiteral("РАВЕЛСТОК");
    QString version = QStringLiteral("1.184");
    if (steelEdition) {
        version += QLatin1Char('S');
        text += QStringLiteral("-\nСТАЛЬ");
    }
    return text + QStringLiteral("\nVer. ") + version;
}

void dSettings::updateVer()
{
    bool steel = false;
    {
        // Only the flag is taken under the lock; the label is set after its release.
        cRankedLocker lock(&mSysOpt);
        steel = editions::isSteel(systemOptions.TypeRavelstock);
    }
    ui->name->setText(productLabel(steel));
}

void dSettings::DateUpdate()
{
    ui->date_time->setText(clockText(cClock::currentDateTime()));
}

void dSettings::updateWidgets()
{
    // Without a logger the list stays empty, yet the animation still ends below. Clearing first
    // lets a repeated call rebuild the list instead of doubling it.
    const QJsonArray events = myLogger ? myLogger->MessRead() : QJsonArray();
    ui->listWidget->clear();
    for (const QJsonValue& value : events) {
        if (!value.isObject())
            continue;
        const QJsonObject event = value.toObject();
        const QJsonValue category = event.value(QLatin1String("C"));
        // Failures and menu entries belong to the menu's journal page; an
        // entry without a category is no event (a damaged line).
        if (!category.isDouble() || category.toInt() == cLogger::CategoryFailure
            || category.toInt() == cLogger::CategoryService)
            continue;
        ui->listWidget->addItem(eventLine(event));
    }
    ui->listWidget->scrollToBottom();
    m_load->stop();
    ui->load->hide();
}

void dSettings::on_exitButton_clicked()
{
    close();
}
