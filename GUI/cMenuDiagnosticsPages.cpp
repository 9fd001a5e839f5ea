/*
 * Drives the menu's diagnostic pages: the journal, the module list, the controller information,
 * the measured values and the modelling of relay outputs. The page widgets come in through
 * m_widgets; the code fills them once and then refreshes them from timers. The module list and the
 * controller page have a timer each, while measured values and modelling share m_pageTimer and
 * connect their own slot to it when they start. Both of these pages keep label pointers in a row
 * list, which has to be emptied together with the page's layout.
 */
#include "GUI/cMenuDiagnosticsPages.h"

#include "Access/cExpertAccess.h"
#include "Access/checkPermission.h"
#include "Channels/ChannelOptions.h"
#include "Channels/analogOutput.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cMathChannel.h"
#include "Channels/cMb_channel.h"
#include "Channels/cRelay.h"
#include "Channels/cSteel.h"
#include "Core/Edition.h"
#include "Core/cLogger.h"
#include "Core/cMaker.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "Core/typeSteelTech.h"
#include "Drivers/cClock.h"
#include "GUI/cMainScreenDialogs.h"
#include "GUI/dMenu.h"
#include "GUI/dSettings.h"
#include "Grafika/diagnostMeasureForm.h"
#include "Grafika/wButtonStyled.h"
#include "Modules/cDevice.h"

#include <QDateTime>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMovie>
#include <QPushButton>
#include <QSpacerItem>

#include <cmath>
#include <memory>

namespace {

// Copies the list under its lock, so a caller can loop over it and update widgets without holding
// mListDev. Only the pointers are copied, not the modules.
QList<cDevice*> devices()
{
    cRankedLocker lock(&mListDev);
    return listDevice;
}

QList<cSteel*> steelInputs()
{
    cRankedLocker lock(&mListSteel);
    return listSteel;
}

// Takes mSysOpt itself, so callers here use it outside their own blocks that hold that lock.
bool standardEdition()
{
    cRankedLocker lock(&mSysOpt);
    return !editions::isSteel(systemOptions.TypeRavelstock);
}

// Six significant digits: 23.45678 is shown as 23.4568. This is only the first text of a label;
// updateLabelDiagnostic replaces it on each tick.
QLabel* valueLabel(QWidget* parent, const QColor& background, const QColor& text, float value)
{
    auto* label = new QLabel(QString::number(double(value), 'g', 6), parent);
    label->setMinimumSize(131, 31);
    label->setMaximumSize(185, 45);
    label->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Open Sans"), 14);
    label->setFont(font);
    label->setStyleSheet(
        QStringLiteral("background-color: %1; color: %2;").arg(background.name(), text.name()));
    return label;
}

QLabel* captionLabel(QWidget* parent, const QString& text, int points)
{
    auto* label = new QLabel(text, parent);
    label->setFont(QFont(QStringLiteral("Open Sans"), points));
    return label;
}

// NaN marks a missing measurement and is shown as words; any other value gets one decimal, so
// 21.37 becomes 21.4.
QString steelValueText(float value)
{
    return std::isnan(value) ? QStringLiteral("НЕТ ДАННЫХ")
                             : QString::number(double(value), 'f', 1);
}

QPushButton* modelingButton(
    QWidget* parent, const QString& text, const QString& name, QObject* filter)
{
    // The pages' button look (turquoise on light grey, no frame), not the
    // platform's framed gradient.
    auto* button = new wButtonStyled(parent);
    button->setText(text);
    button->setColorText(QColor(14, 210, 226));
    button->setColorBg(QColor(230, 230, 230));
    // The name is functional: eventFilter reads the command and the relay index out of it, so its
    // format has to match the parsing there.
    button->setObjectName(name);
    button->setFixedSize(100, 41);
    button->setFont(QFont(QStringLiteral("Open Sans"), 20));
    button->installEventFilter(filter);
    return button;
}

// The text follows the confirmed state, not the request. A relay just asked to switch on still
// reads ОТКЛ, on grey; once the confirmation arrives it reads ВКЛ on green.
void showRelayState(QLabel* label, const cRelay* relay)
{
    const bool on = relay->confirmedState;
    label->setText(on ? QStringLiteral("ВКЛ") : QStringLiteral("ОТКЛ"));
    // Grey while the module has not yet confirmed the requested state.
    QColor background(230, 230, 230);
    if (relay->requestedState == relay->confirmedState)
        background = on ? QColor(13, 163, 140) : QColor(81, 117, 142);
    label->setStyleSheet(
        QStringLiteral("background-color: %1; color: white;").arg(background.name()));
}

} // namespace

cMenuDiagnosticsPages::cMenuDiagnosticsPages(const Widgets& widgets, QWidget* menu)
    : m_widgets(widgets)
    , m_menu(menu)
{
    // No slot is connected here, because two pages share this timer and each connects its own when
    // it starts.
    m_pageTimer.setInterval(500);
    m_devicesTimer.setInterval(500);
    connect(&m_devicesTimer, &cClockTimer::timeout, this, &cMenuDiagnosticsPages::updateDevicesUI);
    m_mainDeviceTimer.setInterval(500);
    connect(
        &m_mainDeviceTimer, &cClockTimer::timeout, this, &cMenuDiagnosticsPages::updateDeviceMain);
}

// Diagnostic mode.

void cMenuDiagnosticsPages::offerDiagnosticMode()
{
    // Diagnostic mode stops every setpoint from switching its relays: it asks
    // the setpoint right. Refused, the pages open without it.
    if (!checkPermission(cExpertAccess::RightSetpoints))
        return;
    {
        cRankedLocker lock(&mSysOpt);
        systemOptions.deviceMode = 1;
    }
    // Stands after the block above, since standardEdition locks mSysOpt again. Only the steel
    // edition switches its modules and inputs to another mode.
    if (!standardEdition()) {
        {
            cRankedLocker lock(&mListDev);
            for (cDevice* device : qAsConst(listDevice))
                device->setMode(1);
        }
        // SetMode takes mListSteel itself; the list does not change after start-up.
        for (cSteel* steel : steelInputs())
            steel->SetMode(cSteel::Diagnostics);
    }
}

// Returns modules and steel inputs to measurement without asking for the edition or whether the
// right was granted on entry. m_pageTimer is left to takeDown and the stop methods.
void cMenuDiagnosticsPages::endDiagnostics()
{
    {
        cRankedLocker lock(&mListDev);
        for (cDevice* device : qAsConst(listDevice))
            device->setMode(0);
    }
    for (cSteel* steel : steelInputs())
        steel->SetMode(cSteel::Measurement);
    m_devicesTimer.stop();
    m_mainDeviceTimer.stop();
}

// The timer is stopped before the rows go, so no tick finds a label that has been removed. The
// page's slot stays connected, but with its row list empty it has nothing to update.
void cMenuDiagnosticsPages::takeDown(int currentPage)
{
    if (currentPage == dMenu::PageMeasure) {
        m_pageTimer.stop();
        clearMeasures();
    }
    if (currentPage == dMenu::PageModeling) {
        m_pageTimer.stop();
        clearModelling();
    }
}

// The journal.

void cMenuDiagnosticsPages::startJournalLoad()
{
    // Only shows the indicator; loadJournal fills the list in one go and hides it again. The event
    // loop has to run between the two calls, or the indicator is never painted.
    m_widgets.load->show();
    m_widgets.loadMovie->start();
}

void cMenuDiagnosticsPages::loadJournal()
{
    updateDiagnosticMess();
    m_widgets.journal->scrollToBottom();
    m_widgets.loadMovie->stop();
    m_widgets.load->hide();
}

void cMenuDiagnosticsPages::updateDiagnosticMess()
{
    m_widgets.journal->clear();
    // The old lines are already gone at this point, so without a logger the journal is empty
    // rather than stale.
    if (!myLogger)
        return;
    // Menu entries and logins (category 4) are for the service levels only.
    const bool service = expertAccess->panelLogin().second >= cExpertAccess::levelExpert;
    const QJsonArray events = myLogger->MessRead();
    for (const QJsonValue& value : events) {
        const QJsonObject event = value.toObject();
        const QJsonValue category = event.value(QLatin1String("C"));
        // A missing or non-numeric category would come out of toInt() as 0, so such an entry is
        // dropped before the conversion.
        if (!category.isDouble())
            continue;
        const int c = category.toInt();
        // Failures pass for every login and service entries for a service login; entries of any
        // other category are left out.
        if (c != cLogger::CategoryFailure && !(c == cLogger::CategoryService && service))
            continue;
        m_widgets.journal->addItem(dSettings::eventLine(event));
    }
}

void cMenuDiagnosticsPages::openEventMessages()
{
    // Nothing until a messages window is registered.
    std::unique_ptr<QDialog> window(cMainScreenDialogs::messagesDialog(m_menu));
    // The unique_ptr deletes the window when exec() has returned. The parent alone would keep
    // every opened window alive until the menu itself is destroyed.
    if (window)
        window->exec();
}

// Live pages: the module list (19) and the controller information (26).

void cMenuDiagnosticsPages::watchModules()
{
    // The list as it is now, not the form's placeholder until the first tick.
    updateDevicesUI();
    m_devicesTimer.start();
}

void cMenuDiagnosticsPages::unwatchModules()
{
    m_devicesTimer.stop();
}

// Restarts the timer without a refresh, so the old texts can stand for up to 500 ms; watchModules
// refreshes at once.
void cMenuDiagnosticsPages::resumeModules()
{
    m_devicesTimer.start();
}

// Hands over from the module list to the controller page: everything is filled once, after which
// only the working time and the module count are renewed by the timer.
void cMenuDiagnosticsPages::watchController()
{
    fillControllerInfo();
    m_mainDeviceTimer.start();
    m_devicesTimer.stop();
}

void cMenuDiagnosticsPages::leaveController()
{
    m_mainDeviceTimer.stop();
    watchModules();
}

QString cMenuDiagnosticsPages::getNameDevice() const
{
    return standardEdition() ? QStringLiteral("Равелсток") : QStringLiteral("Равелсток-Сталь");
}

void cMenuDiagnosticsPages::updateDevicesUI()
{
    // Indexed by deviceType, with an empty entry for 0: type 1 gives 4AI and type 7 gives TABLO. A
    // new type needs both an entry here and a higher upper bound in the check below.
    static const char* const typeNames[]
        = { "", "4AI", "8RP", "STEEL", "6DI6RO", "4AO", "4PO", "TABLO" };
    const QList<cDevice*> modules = devices();
    // Button bDevice1 shows list item 0, and so on up to item 5; later modules have no button.
    // value() yields null past the end of the list, which then reads as a switched-off module.
    for (int n = 1; n <= 6; ++n) {
        auto* button = m_widgets.modules->findChild<wButtonStyled*>(
            QStringLiteral("bDevice") + QString::number(n));
        cDevice* module = modules.value(n - 1);
        if (!button)
            continue;
        QString text
            = QStringLiteral("МОДУЛЬ РАСШИРЕНИЯ ") + QString::number(n) + QStringLiteral(" | ");
        // Being online is not enough: until the module has also announced itself it is shown as
        // off and its button cannot be pressed.
        const bool present = module && module->online && module->announced;
        if (present) {
            const int type = module->deviceType;
            if (type >= 1 && type <= 7) {
                text += QStringLiteral("ВКЛЮЧЕН");
                text += QStringLiteral(" | ") + QLatin1String(typeNames[type]);
            } else {
                // A type outside the table is shown by its number, for example МОДУЛЬ (9), and its
                // button stays enabled.
                text += QStringLiteral("МОДУЛЬ (") + QString::number(type) + QLatin1Char(')');
            }
        } else {
            text += QStringLiteral("ОТКЛЮЧЕН");
        }
        button->setEnabled(present);
        button->setText(text);
    }
}

void cMenuDiagnosticsPages::fillControllerInfo()
{
    int serial = 0;
    QDate made;
    {
        // Held only to copy the two values, so no label is touched under the lock.
        cRankedLocker lock(&mSysOpt);
        serial = systemOptions.SN;
        made = systemOptions.manufactureDate;
    }
    m_widgets.deviceType->setText(getNameDevice().toUpper());
    m_widgets.manufacturer->setText(QStringLiteral("Варденбрук").toUpper());
    m_widgets.site->setText(cMaker::webSite().toUpper());
    // Padded with zeros to six digits: 1234 becomes 001234. A longer number is shown in full.
    m_widgets.serialNumber->setText(QStringLiteral("%1").arg(serial, 6, 10, QLatin1Char('0')));
    m_widgets.manufactureDate->setText(made.toString(QStringLiteral("dd.MM.yyyy")));
    // The versions and the board model are literals, so they change only by an edit here.
    m_widgets.softVersion->setText(QStringLiteral("1.184"));
    m_widgets.boardVersion->setText(QStringLiteral("2.0"));
    m_widgets.modbusVersion->setText(QStringLiteral("13.0"));
    m_widgets.extModbusVersion->setText(QStringLiteral("1.3"));
    m_widgets.boardModel->setText(QStringLiteral("ROC-3308B-CC+"));
    updateDeviceMain();
}

void cMenuDiagnosticsPages::updateDeviceMain()
{
    QDateTime started;
    {
        cRankedLocker lock(&mSysOpt);
        started = systemOptions.startTime;
    }
    // Whole seconds turned into hours: 5400 s shows as 1.50. The value depends on the clock, so a
    // start time later than the present gives a negative figure, and an invalid one gives 0.00.
    const float hours = float(started.secsTo(cClock::currentDateTime())) / 3600.0f;
    m_widgets.workingTime->setText(QString::number(hours, 'f', 2));
    // Counts modules by online alone, so one that has not announced itself is counted here while
    // the module list shows it as off.
    int online = 0;
    for (cDevice* module : devices())
        online += module->online ? 1 : 0;
    m_widgets.moduleCount->setText(QString::number(online));
}

// Measured values.

void cMenuDiagnosticsPages::startMeasures()
{
    // Unique, so opening the page again without stopMeasures does not make the slot run twice per
    // tick.
    connect(&m_pageTimer, &cClockTimer::timeout, this,
        &cMenuDiagnosticsPages::updateLabelDiagnostic, Qt::UniqueConnection);
    addWidgetMeasures();
}

void cMenuDiagnosticsPages::stopMeasures()
{
    m_pageTimer.stop();
    // Releases the shared timer, so that its ticks on the modelling page no longer call this slot.
    disconnect(
        &m_pageTimer, &cClockTimer::timeout, this, &cMenuDiagnosticsPages::updateLabelDiagnostic);
    clearMeasures();
}

// The row structs point at labels inside this layout, so neither may be emptied without the other.
void cMenuDiagnosticsPages::clearMeasures()
{
    m_steelRows.clear();
    dMenu::clearLayout(m_widgets.measures->layout(), true);
}

void cMenuDiagnosticsPages::addWidgetMeasures()
{
    QLayout* layout = m_widgets.measures->layout();
    dMenu::clearLayout(layout, true);
    m_steelRows.clear();
    QWidget* rows = m_widgets.measures;
    if (standardEdition()) {
        // Each list's mutex is held while its rows are built: a row looks its
        // channel up in the list.
        {
            cRankedLocker lock(&mListAnalogIn);
            // The form gets the list index, which also counts empty and disabled places. With
            // inputs 0 and 2 enabled and a counter on 2, the rows are analog 0, analog 2 and
            // counter 2.
            for (int i = 0; i < listAnalogIn.size(); ++i) {
                ChannelOptions* input = listAnalogIn.at(i);
                if (!input || !input->enabled)
                    continue;
                layout->addWidget(new diagnostMeasureForm(TypeAnalog, i, rows));
                if (input->getCounter().state)
                    layout->addWidget(new diagnostMeasureForm(TypeCounter, i, rows));
            }
        }
        // Works for any list whose items have an enabled field. Each call locks its own list and
        // releases it before the next one, so these mutexes are never held together here.
        const auto addEnabled = [&](cRankedMutex* mutex, const auto& list, InputTypes kind) {
            cRankedLocker lock(mutex);
            for (int i = 0; i < list.size(); ++i) {
                if (list.at(i) && list.at(i)->enabled)
                    layout->addWidget(new diagnostMeasureForm(kind, i, rows));
            }
        };
        addEnabled(&mListFreq, listFreq, TypeFreq);
        addEnabled(&mListAnalogOut, listAnalogOut, TypeAnalogOut);
        addEnabled(&mListModbus, listMbChannels, TypeModbus);
        addEnabled(&mListMath, listMath, TypeMath);
    } else {
        const QList<cSteel*> inputs = listSteel;
        // The caption number is the place in the list, so disabled inputs leave gaps: with the
        // first and third enabled, the groups are numbered 1 and 3.
        for (int k = 1; k <= inputs.size(); ++k) {
            cSteel* steel = inputs.at(k - 1);
            if (!steel || !steel->IsEnable())
                continue;
            // Taken once, so the three labels of a row show values from the same reading.
            const cSteel::State state = steel->state();
            QString tech;
            {
                // The pointer is tested and followed under one lock; without a technology the
                // label stays empty.
                cRankedLocker lock(&mListSteel);
                if (steel->technology)
                    tech = steelTechName(*steel->technology);
            }
            auto* frame = new QFrame(rows);
            auto* grid = new QGridLayout(frame);
            grid->setHorizontalSpacing(0);
            grid->setVerticalSpacing(9);
            grid->addWidget(
                captionLabel(frame, QStringLiteral("ВХОДНАЯ ГРУППА") + QString::number(k), 20), 0,
                0);
            auto* techLabel = captionLabel(frame, tech, 14);
            techLabel->setStyleSheet(
                QStringLiteral("background-color: rgb(230, 230, 230); color: black;"));
            grid->addWidget(techLabel, 0, 1);
            grid->setRowMinimumHeight(1, 9);
            // Stores the zero-based list index, one less than the caption number, because
            // updateLabelDiagnostic looks the input up by it.
            SteelRow row { k - 1,
                valueLabel(frame, QColor(21, 159, 133), Qt::white, state.tempSquare),
                valueLabel(frame, QColor(44, 61, 77), Qt::white, state.cjValue),
                valueLabel(frame, QColor(232, 76, 61), Qt::white, state.primaryActivity) };
            grid->addWidget(captionLabel(frame, QStringLiteral("ТЕМПЕРАТУРА, °C"), 14), 2, 0);
            grid->addWidget(row.temperature, 2, 1);
            grid->addWidget(captionLabel(frame, QStringLiteral("ХОЛОДНЫЙ СПАЙ, °C"), 14), 3, 0);
            grid->addWidget(row.coldJunction, 3, 1);
            grid->addWidget(captionLabel(frame, QStringLiteral("EMF, мВ"), 14), 4, 0);
            grid->addWidget(row.emf, 4, 1);
            m_steelRows << row;
            layout->addWidget(frame);
        }
        // Started in the steel branch only: in the standard edition updateLabelDiagnostic returns
        // at once and m_steelRows is empty.
        m_pageTimer.start();
    }
    // The stretching spacer takes up the free height and keeps the rows at the top.
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

void cMenuDiagnosticsPages::updateLabelDiagnostic()
{
    if (standardEdition())
        return;
    for (const SteelRow& row : qAsConst(m_steelRows)) {
        // Looked up afresh on each tick; an index outside the list gives null and the row keeps
        // its last texts.
        cSteel* steel = listSteel.value(row.steel);
        if (!steel)
            continue;
        const cSteel::State state = steel->state();
        row.temperature->setText(steelValueText(state.tempSquare));
        row.coldJunction->setText(steelValueText(state.cjValue));
        row.emf->setText(steelValueText(state.primaryActivity));
    }
}

// Modelling.

void cMenuDiagnosticsPages::startModeling()
{
    connect(&m_pageTimer, &cClockTimer::timeout, this, &cMenuDiagnosticsPages::updateLabelModeling,
        Qt::UniqueConnection);
    addWidgetModeling();
}

// Unlike stopMeasures this leaves the rows on the page; clearModelling or the next
// addWidgetModeling removes them.
void cMenuDiagnosticsPages::stopModeling()
{
    m_pageTimer.stop();
    disconnect(
        &m_pageTimer, &cClockTimer::timeout, this, &cMenuDiagnosticsPages::updateLabelModeling);
}

void cMenuDiagnosticsPages::clearModelling()
{
    m_relayRows.clear();
    dMenu::clearLayout(m_widgets.modelling->layout(), true);
}

void cMenuDiagnosticsPages::addWidgetModeling()
{
    QLayout* layout = m_widgets.modelling->layout();
    dMenu::clearLayout(layout, true);
    m_relayRows.clear();
    QList<cRelay*> relays;
    {
        cRankedLocker lock(&mListRelay);
        relays = listRelays;
    }
    QWidget* rows = m_widgets.modelling;
    // Two numbers are in use: r, the list index, goes into the object names and m_relayRows, while
    // the caption counts the rows shown. With relays 0 and 3 enabled the captions read ВЫХОД 1 and
    // ВЫХОД 2, but the second row's buttons end in _3.
    for (int r = 0; r < relays.size(); ++r) {
        cRelay* relay = relays.at(r);
        if (!relay || !relay->enable)
            continue;
        auto* frame = new QFrame(rows);
        auto* line = new QHBoxLayout(frame);
        line->addWidget(captionLabel(
            frame, QStringLiteral("ВЫХОД ") + QString::number(m_relayRows.size() + 1), 20));
        line->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        line->addWidget(modelingButton(frame, QStringLiteral("ВКЛ"),
            QStringLiteral("bModeling_On_") + QString::number(r), this));
        auto* state = new QLabel(frame);
        state->setObjectName(QStringLiteral("modelingState_") + QString::number(r));
        state->setMinimumSize(131, 31);
        state->setMaximumSize(185, 45);
        state->setAlignment(Qt::AlignCenter);
        // Filled at once, so the label is not blank until the first tick.
        showRelayState(state, relay);
        line->addWidget(state);
        line->addWidget(modelingButton(frame, QStringLiteral("ОТКЛ"),
            QStringLiteral("bModeling_Off_") + QString::number(r), this));
        m_relayRows << qMakePair(r, state);
        layout->addWidget(frame);
    }
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_pageTimer.start();
}

void cMenuDiagnosticsPages::updateLabelModeling()
{
    // The lock covers only the lookup and is released before the label is restyled.
    for (const auto& row : qAsConst(m_relayRows)) {
        cRelay* relay = nullptr;
        {
            cRankedLocker lock(&mListRelay);
            relay = listRelays.value(row.first);
        }
        if (relay)
            showRelayState(row.second, relay);
    }
}

bool cMenuDiagnosticsPages::eventFilter(QObject* watched, QEvent* event)
{
    // A filter sees events before the button handles them, so the enabled state has to be tested
    // here. The property is a bool, which QVariant turns into the text true.
    if (watched->property("enabled").toString() == QLatin1String("true")
        && event->type() == QEvent::MouseButtonRelease
        && watched->objectName().contains(QLatin1String("bModeling"))) {
        // bModeling_On_3 splits into bModeling, On and 3: part 1 is the command and part 2 the
        // relay's list index. A name without a number in part 2 leaves ok false and switches
        // nothing.
        const QStringList parts = watched->objectName().split(QLatin1Char('_'));
        bool ok = false;
        const int index = parts.value(2).toInt(&ok);
        if (ok) {
            cRelay* relay = nullptr;
            {
                cRankedLocker lock(&mListRelay);
                relay = listRelays.value(index);
            }
            // The label is not changed here; the next tick of updateLabelModeling shows what
            // became of the request.
            if (relay && parts.value(1) == QLatin1String("On"))
                relay->setState(true);
            else if (relay && parts.value(1) == QLatin1String("Off"))
                relay->setState(false);
        }
    }
    // The base class returns false, so the button still receives the release and can finish its
    // own press.
    return QObject::eventFilter(watched, event);
}
