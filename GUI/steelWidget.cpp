/*
 * Polls the steel inputs and lets the operator act on one of them. Each refresh tick takes one
 * snapshot of the input states, and that snapshot feeds the detail fields, the input buttons and
 * the message to a connected PC. The shared state is selectedInput: a mouse release on an input
 * button sets it, and refreshing, melt stepping and opening the settings check it against the
 * current inputs before using it. A held plus or minus runs through press, repeat and release,
 * where m_repeat decides which steps are due and the timers only wake the code. The PC link, log,
 * settings file and dialog are reached through m_services.
 */
#include "GUI/steelWidget.h"
#include "ui_steelWidget.h"

#include "Channels/cSteel.h"
#include "CommunicatePC/cPcLinkMessages.h"
#include "CommunicatePC/remoteControlServer.h"
#include "Core/cLogger.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "GUI/cChannelDialogs.h"
#include "Grafika/Models/cSteelScreenRules.h"
#include "Settings/cSteelSettingsFile.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

namespace {

const QString settingsPath = QStringLiteral("./steeloptions.txt");

// Copies the pointers, not the inputs, and the lock ends with the return. Callers therefore work
// on the list as it was at that moment, without holding mListSteel.
QList<cSteel*> steelInputs()
{
    cRankedLocker lock(&mListSteel);
    return listSteel;
}

// The k of "steelGroupButton_k".
int buttonNumber(const QString& name)
{
    // "steelGroupButton_12" gives 12. A tail that is not a number gives 0, which callers turn into
    // index -1 and their range checks reject.
    return name.mid(name.lastIndexOf(QLatin1Char('_')) + 1).toInt();
}

} // namespace

// The functions look at the global pointers when called, not when built, so a server or logger
// that appears after the widget was constructed is still used.
steelWidget::Services steelWidget::Services::standard()
{
    Services s;
    s.pcConnected = [] { return remoteServer && remoteServer->isConnected(); };
    s.sendToPc = [](QByteArray& message) {
        if (remoteServer)
            remoteServer->writeSocketTCP(message);
    };
    s.writeSettings = [](const QString& path) { return cSteelSettingsFile::write(path); };
    s.log = [](const QString& text, int kind, int category) {
        if (myLogger)
            myLogger->addMess(text, kind, category);
    };
    s.openSettings = [](int input) {
        QDialog* dialog = cChannelDialogs::makeSteel(input, QApplication::activeWindow());
        if (!dialog)
            return;
        // Blocks in a nested event loop until the dialog closes, so timers, this view's refresh
        // included, can go on firing meanwhile.
        dialog->exec();
        delete dialog;
    };
    return s;
}

steelWidget::steelWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::steelWidget)
    , m_services(Services::standard())
{
    ui->setupUi(this);
    const QString base = QStringLiteral(
        "QPushButton {color: black; background-color: %1; border-radius: 5px; outline: none;}");
    styleReady = base.arg(QStringLiteral("rgb(21, 159, 133)"));
    styleMeasuring = base.arg(QStringLiteral("rgb(255, 204, 0)"));
    styleOther = base.arg(QStringLiteral("rgb(232, 76, 61)"));
    // A separate rule appended to one of the three colour sheets: it adds the border and leaves
    // the background colour of the first rule in force.
    styleSelected = QStringLiteral(" QPushButton {border: 2px solid black;}");

    connect(&updateTimer, &cClockTimer::timeout, this, &steelWidget::updateWidget);
    updateTimer.start(250);
    ui->labelTimeSteel->clear();
    // The time keeps clear of the "Г" lamp beside it, the units of their
    // fields.
    ui->labelTimeSteel->setContentsMargins(0, 0, 10, 0);
    for (QLabel* unit : { ui->unitC, ui->unitEmf, ui->unitAl })
        unit->setContentsMargins(8, 0, 0, 0);
    ui->nameSteelTech->installEventFilter(this);
    ui->steelTemp->installEventFilter(this);
    ui->steelAO->installEventFilter(this);
    const QList<QPushButton*> buttons = findChildren<QPushButton*>();
    for (QPushButton* b : buttons)
        if (b->objectName().contains(QLatin1String("steelGroupButton")))
            b->installEventFilter(this);
    // The input buttons at once as a refresh shows them: the first refresh
    // comes 250 ms later, and until then all twelve stood as the platform's
    // push buttons.
    showButtons(steelStates());
    // Only connected here; press starts these timers, so they stay idle until a button is held.
    connect(&incTimer, &cClockTimer::timeout, this, &steelWidget::incNumSmelt);
    connect(&decTimer, &cClockTimer::timeout, this, &steelWidget::decNumSmelt);
}

// Stops and disconnects the timers first, so that no timeout can call a slot of this object while
// its members are being destroyed.
steelWidget::~steelWidget()
{
    for (cClockTimer* t : { &updateTimer, &incTimer, &decTimer }) {
        t->stop();
        disconnect(t, nullptr, this, nullptr);
    }
}

void steelWidget::DisplayReadData(float value, QLabel* label)
{
    label->setText(cSteelScreenRules::valueText(value));
}

void steelWidget::DisplayMeasTime(float value, const QDateTime& time, QLabel* label)
{
    label->setText(cSteelScreenRules::measureTimeText(value, time));
}

// The label's enabled state is what makes the lamp lit or dark; an unchanged lamp is left alone.
void steelWidget::setLamp(QLabel* lamp, bool on)
{
    if (lamp->isEnabled() != on)
        lamp->setEnabled(on);
}

// Position i in the result is position i in listSteel, which lets selectedInput and the button
// numbers index it directly.
QVector<cSteel::State> steelWidget::steelStates()
{
    const QList<cSteel*> inputs = steelInputs();
    QVector<cSteel::State> states;
    states.reserve(inputs.size());
    for (cSteel* s : inputs)
        states.append(s->state());
    return states;
}

void steelWidget::updateWidget()
{
    const QVector<cSteel::State> states = steelStates();

    // With no input at the selected position the detail fields keep their last content, while the
    // buttons and the PC message are still brought up to date.
    if (selectedInput >= 0 && selectedInput < states.size()) {
        const cSteel::State& s = states.at(selectedInput);
        const QString name = steelTechName(s.technology);
        if (ui->nameSteelTech->text() != name)
            ui->nameSteelTech->setText(name);
        showSmelt(s.numSmelt);

        const cSteelScreenRules::Screen view = cSteelScreenRules::screen(s);
        using Lamp = cSteelScreenRules::Lamp;
        // Keep is a third answer beside on and off: the lamp stays as an earlier refresh left it.
        if (view.ready != Lamp::Keep)
            setLamp(ui->steelReady, view.ready == Lamp::On);
        if (view.inWork != Lamp::Keep)
            setLamp(ui->steelInWork, view.inWork == Lamp::On);
        if (view.end != Lamp::Keep)
            setLamp(ui->steelEnd, view.end == Lamp::On);
        if (ui->steelTemp->isEnabled() != view.tempEnabled)
            ui->steelTemp->setEnabled(view.tempEnabled);
        if (ui->steelAO->isEnabled() != view.oxEnabled)
            ui->steelAO->setEnabled(view.oxEnabled);
        // The five texts change together or not at all, so values of different refreshes are not
        // mixed on the screen.
        if (view.valuesTouched) {
            ui->steelTemp->setText(view.temp);
            ui->steelAO->setText(view.ox);
            ui->steelC->setText(view.carbon);
            ui->steelEmf->setText(view.emf);
            ui->steelAl->setText(view.al);
        }
        if (view.time != cSteelScreenRules::TimeText::Keep)
            ui->labelTimeSteel->setText(view.timeText);
    }

    showButtons(states);

    if (m_services.pcConnected()) {
        // Built from the same snapshot as the screen, so both show one moment. It needs a named
        // variable because sendToPc takes a non-const reference.
        QByteArray message = cPcLinkMessages::steelValues(states);
        m_services.sendToPc(message);
    }
}

// Matches buttons to inputs by the number in the object name, so the order in which findChildren
// returns them does not matter. Buttons beyond the last input are hidden: with 8 inputs,
// steelGroupButton_9 has k = 8 and disappears.
void steelWidget::showButtons(const QVector<cSteel::State>& states)
{
    static const QRegularExpression buttonName(QStringLiteral("^steelGroupButton_\\d+$"));
    const QList<QPushButton*> buttons = findChildren<QPushButton*>(buttonName);
    for (QPushButton* b : buttons) {
        const int k = buttonNumber(b->objectName()) - 1;
        if (k < 0 || k >= states.size()) {
            b->hide();
            continue;
        }
        const cSteel::State& s = states.at(k);
        QString style;
        switch (cSteelScreenRules::buttonStyle(s.steelStatus)) {
        case cSteelScreenRules::ButtonStyle::Ready:
            style = styleReady;
            break;
        case cSteelScreenRules::ButtonStyle::Measuring:
            style = styleMeasuring;
            break;
        case cSteelScreenRules::ButtonStyle::Other:
            style = styleOther;
            break;
        }
        if (k == selectedInput)
            style += styleSelected;
        // Setting a style sheet makes Qt parse it and restyle the button, so it is done only when
        // the colour or the selection has changed.
        if (b->styleSheet() != style)
            b->setStyleSheet(style);
        b->setVisible(s.enabled);
    }
}

void steelWidget::showSmelt(quint16 number)
{
    const QString text = QString::number(number);
    ui->PlavkaNum->setText(text);
    // The point size depends on the number of digits, so it is worked out again whenever the
    // number is shown.
    const int size = cSteelScreenRules::smeltFontSize(text.size());
    if (ui->PlavkaNum->font().pointSize() != size) {
        QFont f = ui->PlavkaNum->font();
        f.setPointSize(size);
        ui->PlavkaNum->setFont(f);
    }
}

// Changes the melt number of the selected input by one step and reports whether it did. The bounds
// are tested before the step: 998 still goes up to 999 and 999 is refused, 2 goes down to 1 and 1
// is refused.
bool steelWidget::stepSmelt(int delta)
{
    quint16 now = 0;
    {
        cRankedLocker lock(&mListSteel);
        if (selectedInput < 0 || selectedInput >= listSteel.size())
            return false;
        cSteel* s = listSteel.at(selectedInput);
        if ((delta > 0 && s->numSmelt > 998) || (delta < 0 && s->numSmelt < 2))
            return false;
        s->numSmelt = quint16(s->numSmelt + delta);
        now = s->numSmelt;
    }
    // Runs after the lock's block has ended, from the copied number, so mListSteel is not held
    // during widget work.
    showSmelt(now);
    return true;
}

// One clock reading serves both the press and the wait that follows, so the first wake-up is
// measured from the same instant as the press.
void steelWidget::press(cClockTimer& timer, int delta)
{
    const qint64 now = cClock::currentMSecsSinceEpoch();
    m_repeat.press(now, [this, delta] { return stepSmelt(delta); });
    timer.start(m_repeat.untilNext(now));
}

void steelWidget::repeat(cClockTimer& timer, int delta)
{
    // A timeout that arrives when no button is held must not step the number or restart the timer.
    if (!m_repeat.isHeld())
        return;
    const qint64 now = cClock::currentMSecsSinceEpoch();
    m_repeat.due(now, [this, delta] { return stepSmelt(delta); });
    // Wakes at the next step; a clock that stands still (tests) is looked at
    // again one interval later.
    const int wait = m_repeat.untilNext(now);
    timer.start(wait > 0 ? wait : m_repeat.interval());
}

// The timer stops before the hold is ended and the file written, so no further step is scheduled.
// A failed write is only logged; the new number stays in memory.
void steelWidget::release(cClockTimer& timer)
{
    timer.stop();
    m_repeat.release();
    if (m_services.writeSettings(settingsPath) != 0)
        m_services.log(QStringLiteral("Ошибка записи в файл настроек ") + settingsPath,
            cLogger::KindError, cLogger::CategoryFailure);
}

void steelWidget::incNumSmelt()
{
    repeat(incTimer, +1);
}

void steelWidget::decNumSmelt()
{
    repeat(decTimer, -1);
}

// Connected by name in setupUi: renaming the PlavkaButtonUp widget or this slot breaks the link
// without a compile error. The same holds for the other three button slots.
void steelWidget::on_PlavkaButtonUp_pressed()
{
    press(incTimer, +1);
}

void steelWidget::on_PlavkaButtonUp_released()
{
    release(incTimer);
}

void steelWidget::on_PlavkaButtonDown_pressed()
{
    press(decTimer, -1);
}

void steelWidget::on_PlavkaButtonDown_released()
{
    release(decTimer);
}

// Only observes: the base class result is returned, so the widget still handles the release
// itself. A new selection shows at the next refresh.
bool steelWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const QString name = watched->objectName();
        if (name.contains(QLatin1String("nameSteelTech"))) {
            int count = 0;
            {
                cRankedLocker lock(&mListSteel);
                count = listSteel.size();
            }
            // Opened after the release has been delivered, not inside it.
            if (selectedInput >= 0 && selectedInput < count) {
                // Copied because selectedInput may change before the queued call runs. With this
                // as context, the call is dropped if the widget is destroyed first.
                const int input = selectedInput;
                QTimer::singleShot(0, this, [this, input] { m_services.openSettings(input); });
            }
        } else if (name.contains(QLatin1String("steelGroupButton"))) {
            // Names count from 1 and the list from 0: steelGroupButton_3 selects index 2.
            selectedInput = buttonNumber(name) - 1;
        }
    }
    return QWidget::eventFilter(watched, event);
}
