/*
 * Carries out the menu's service actions: the channel-settings lock, brightness, touch
 * calibration, saving and resetting settings, and archive repair. Lock and brightness actions
 * change the options in memory under mSysOpt, held in short scopes, and show and send the new
 * value. Slow work goes through runOffGuiThread, which reports busy around it; work on the
 * settings files also needs a SettingsHeld alive in the caller. Archive repair has a thread of its
 * own and reports its end by a signal, so it returns to the menu at once.
 */
#include "GUI/cMenuServiceActions.h"

#include "Access/cExpertAccess.h"
#include "Access/cOffGuiThread.h"
#include "Access/checkPermission.h"
#include "Archive/cArchWorker.h"
#include "CommunicatePC/cMenuMessages.h"
#include "Core/cLogger.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "Drivers/cBacklight.h"
#include "Drivers/cClock.h"
#include "Drivers/cCommandRunner.h"
#include "Grafika/wButtonStyled.h"
#include "Settings/cFactoryParamsFile.h"
#include "Settings/cSettingsHold.h"
#include "Settings/cSettingsReset.h"
#include "Settings/cSystemOptionsFile.h"

#include "Grafika/cMessageBox.h"
#include <QApplication>
#include <QProgressBar>
#include <QThread>

namespace {

const QString systemOptionsPath = QStringLiteral("./systemoptions.txt");

// The caption names what the next press will do, not the present state: locked settings give the
// text for unlocking.
QString lockCaption(bool locked)
{
    return locked ? QStringLiteral("РАЗБЛОКИРОВАТЬ НАСТРОЙКИ КАНАЛОВ")
                  : QStringLiteral("ЗАБЛОКИРОВАТЬ НАСТРОЙКИ КАНАЛОВ");
}

} // namespace

cMenuServiceActions::cMenuServiceActions(
    const Widgets& widgets, const Prompts& prompts, QWidget* menu)
    : m_widgets(widgets)
    , m_prompts(prompts)
    , m_menu(menu)
{
    {
        // Held just for the copy. From here on the brightness steps count from m_brightness, not
        // from the options.
        cRankedLocker lock(&mSysOpt);
        m_brightness = systemOptions.Brightness;
    }
    setBrightnessShown(m_brightness);
    // The stopwatch starts with the menu, so calibrateTouch has a moment to measure from at the
    // first press.
    m_calibrationStart = cClock::currentMSecsSinceEpoch();
}

cMenuServiceActions::~cMenuServiceActions()
{
    if (m_fixThread) {
        // quit does not interrupt a repair under way, so wait blocks until fixArchive has
        // returned. Without it the thread could outlive this object.
        m_fixThread->quit();
        m_fixThread->wait();
    }
}

// The channel-settings lock and the brightness.

void cMenuServiceActions::captionLock()
{
    bool locked = false;
    {
        // The flag is copied out, so the widget is touched with the lock already released.
        cRankedLocker lock(&mSysOpt);
        locked = systemOptions.ChannelSettingsLock;
    }
    m_widgets.lock->setText(lockCaption(locked));
}

void cMenuServiceActions::toggleLock()
{
    bool locked = false;
    {
        cRankedLocker lock(&mSysOpt);
        // Turned and copied under one lock, so the caption and the message carry the very value
        // that was set.
        systemOptions.ChannelSettingsLock = !systemOptions.ChannelSettingsLock;
        locked = systemOptions.ChannelSettingsLock;
    }
    m_widgets.lock->setText(lockCaption(locked));
    cMenuMessages::send(cMenuMessages::lockState(locked));
    // Called after the scope above has closed, since writeSystemOptions takes mSysOpt itself.
    writeSystemOptions();
}

void cMenuServiceActions::setBrightnessShown(int value)
{
    m_widgets.brightnessValue->setText(QString::number(value));
    m_widgets.brightnessBar->setValue(value);
}

void cMenuServiceActions::brightnessUp()
{
    // Steps of ten that end exactly at 100: 90 becomes 100, 95 also becomes 100 by the second
    // branch, and 100 stays. The value is shown and sent even when it did not change.
    if (m_brightness <= 90)
        m_brightness += 10;
    else if (m_brightness <= 99)
        m_brightness = 100;
    setBrightnessShown(m_brightness);
    cMenuMessages::send(cMenuMessages::brightness(m_brightness));
    cRankedLocker lock(&mSysOpt);
    cBacklight::update(systemOptions, m_brightness);
}

void cMenuServiceActions::brightnessDown()
{
    // A value of 10 or less stays, so a step never reaches zero: 20 becomes 10, and 15 becomes 5.
    if (m_brightness > 10)
        m_brightness -= 10;
    setBrightnessShown(m_brightness);
    cMenuMessages::send(cMenuMessages::brightness(m_brightness));
    {
        cRankedLocker lock(&mSysOpt);
        cBacklight::update(systemOptions, m_brightness);
    }
    writeSystemOptions();
}

void cMenuServiceActions::writeSystemOptions()
{
    int result = 0;
    {
        cRankedLocker lock(&mSysOpt);
        result = cSystemOptionsFile::write(systemOptionsPath, &systemOptions);
    }
    // The result is carried out of the scope, so the logger is called without mSysOpt held. The
    // logger may be absent, and then a failure leaves no trace.
    if (result != 0 && myLogger)
        myLogger->addMess(
            QStringLiteral("Ошибка записи в файл системных настроек") + systemOptionsPath,
            cLogger::KindError, cLogger::CategoryFailure);
}

// Files and board tools.

void cMenuServiceActions::showClearSettings(bool standardEdition)
{
    // The button for clearing the settings belongs to the standard edition only.
    m_widgets.clearSettings->setVisible(standardEdition);
}

// Returns after the work is done: callers pass lambdas that write to their locals by reference and
// read them on the next line.
void cMenuServiceActions::runOffGuiThread(const std::function<void()>& work)
{
    emit busyChanged(true);
    // The panel keeps drawing; touches wait until the work is done.
    cOffGuiThread::run(work);
    emit busyChanged(false);
}

// Holds the settings for the life of a scope, so that each way out of it releases them, an early
// return included.
cMenuServiceActions::SettingsHeld::SettingsHeld()
{
    cSettingsHold::instance()->hold();
}

cMenuServiceActions::SettingsHeld::~SettingsHeld()
{
    cSettingsHold::instance()->release();
}

// Does not take the hold itself: the caller must have a SettingsHeld alive, and may keep it longer
// than the work, as resetToDefaults does. The wait for writers is inside the work, so it too
// happens off the GUI thread, and it comes first so that no write is under way when the files are
// changed.
void cMenuServiceActions::runHoldingSettings(const std::function<void()>& work)
{
    runOffGuiThread([&work] {
        cSettingsHold::instance()->waitForWriters();
        work();
    });
}

void cMenuServiceActions::calibrateTouch()
{
    if (!checkPermission(cExpertAccess::RightSystem))
        return;
    // A press within a second of the last one (or of the menu's start) is a
    // bounce; it restarts the stopwatch all the same.
    const qint64 now = cClock::currentMSecsSinceEpoch();
    const qint64 elapsed = now - m_calibrationStart;
    // Set before the check, so refused presses count too. With presses at 5000, 5800 and 6500 ms
    // the second is refused after 800 ms and the third after 700, though it comes 1500 ms after
    // the first.
    m_calibrationStart = now;
    if (elapsed <= 999)
        return;
    // The tool draws on the panel itself: no window paints over it meanwhile,
    // while measuring and archiving go on.
    QList<QPair<QPointer<QWidget>, bool>> windows;
    // Each window is kept with its earlier state, so one that had updates off does not get them
    // switched on afterwards. The guarded pointer turns null if a window is destroyed while the
    // tool runs.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        windows << qMakePair(QPointer<QWidget>(w), w->updatesEnabled());
        w->setUpdatesEnabled(false);
    }
    runOffGuiThread([] { cCommandRunner::run(QStringLiteral("ts_calibrate"), {}, 600000); });
    for (const auto& w : windows) {
        if (w.first)
            w.first->setUpdatesEnabled(w.second);
    }
    // The time the tool ran does not count.
    m_calibrationStart = cClock::currentMSecsSinceEpoch();
    // Drawn at once, over whatever the tool left on the panel.
    m_menu->repaint();
}

void cMenuServiceActions::saveAsDefaults()
{
    bool saved = false;
    {
        // The inner scope ends the hold before a message box opens; otherwise the settings would
        // stay held until the user closed it.
        const SettingsHeld held;
        runHoldingSettings([&saved] { saved = cSettingsReset::saveAsDefaults(); });
    }
    if (!saved) {
        if (myLogger)
            myLogger->addMess(QStringLiteral("Меню > Заводские настройки не сохранены"),
                cLogger::KindError, cLogger::CategoryFailure);
        m_prompts.inform(
            QStringLiteral("Ошибка"), QStringLiteral("Заводские настройки не сохранены!"));
        return;
    }
    if (myLogger)
        myLogger->addMess(QStringLiteral("Меню > Сохранение наствоек как заводских"),
            cLogger::KindInfo, cLogger::CategoryService);
    m_prompts.inform(QStringLiteral("Успех"), QStringLiteral("Заводские настроеки сохранены!"));
}

void cMenuServiceActions::clearSettings()
{
    if (!m_prompts.confirm(QStringLiteral("Подтверждение"),
            QStringLiteral("Вы уверены что хотите удалить текущие настройки прибора?\nДля удаление "
                           "настроек требуются права на изменение настроек каналов, уставок и "
                           "приложения.")))
        return;
    // The three rights are joined into one request, made only after the user has confirmed.
    if (!checkPermission(cExpertAccess::RightChannels | cExpertAccess::RightSetpoints
            | cExpertAccess::RightDisplay))
        return;
    {
        const SettingsHeld held;
        runHoldingSettings([] { cSettingsReset::deleteSettings(); });
    }
    if (myLogger)
        myLogger->addMess(
            QStringLiteral("Меню > Сброс настроек"), cLogger::KindInfo, cLogger::CategoryStructure);
    m_prompts.inform(QStringLiteral("Успех"), QStringLiteral("Настройки удалены !"));
    // Reached only when the deletion was run; a refusal of the question or of the rights returns
    // earlier without the signal.
    emit saveButtonSignal();
}

void cMenuServiceActions::resetToDefaults()
{
    // Asks two rights more than clearSettings, for system and protection, and asks them before the
    // question rather than after it.
    if (!checkPermission(cExpertAccess::RightChannels | cExpertAccess::RightSetpoints
            | cExpertAccess::RightDisplay | cExpertAccess::RightSystem
            | cExpertAccess::RightProtection))
        return;
    if (!m_prompts.confirm(QStringLiteral("Подтверждение"),
            QStringLiteral("Вы уверены что хотите совершить сброс до заводских настроек?")))
        return;
    bool reset = false;
    {
        // Held until the options are read back; no box is open meanwhile.
        const SettingsHeld held;
        runHoldingSettings([&reset] {
            reset = cSettingsReset::resetToDefaults();
            // Flushes written data to the disk before a reboot is offered below. It runs whether
            // or not the reset succeeded.
            cCommandRunner::run(QStringLiteral("sync"));
        });
        if (reset) {
            // A missing file leaves the options in memory as they are.
            cFactoryParamsFile::read(cFactoryParamsFile::path(), &systemOptions);
            // Both files are read into the same options, so for a value present in both, this
            // later read decides.
            cSystemOptionsFile::read(cSystemOptionsFile::path(), &systemOptions);
        }
    }
    if (!reset) {
        // The system options could not be put back: nothing was removed.
        if (myLogger)
            myLogger->addMess(QStringLiteral("Ошибка записи в файл системных настроек")
                    + cSystemOptionsFile::path(),
                cLogger::KindError, cLogger::CategoryFailure);
        m_prompts.inform(
            QStringLiteral("Ошибка"), QStringLiteral("Сброс до заводских настроек не выполнен!"));
        return;
    }
    if (myLogger)
        myLogger->addMess(QStringLiteral("Меню > Сброс до заводских настроек"), cLogger::KindInfo,
            cLogger::CategoryStructure);
    if (m_prompts.confirm(QStringLiteral("Подтверждение"),
            QStringLiteral("Произведен сброс до заводских настроек! Рекомендуется перезагрузить "
                           "прибор.\nВыполнить перезагрузку?")))
        cCommandRunner::runAsync(QStringLiteral("reboot"), {}, m_menu);
    // Sent whether the reboot was accepted or declined, as the settings have changed in either
    // case.
    emit saveButtonSignal();
}

// Archive repair.

void cMenuServiceActions::fixArchive()
{
    // The box is opened without waiting, so this method returns before the answer. The repair
    // starts from the finished signal, and the box deletes itself once closed.
    auto* box = new cMessageBox(QMessageBox::Question, QStringLiteral("Внимание!"),
        QStringLiteral("Исправить архивы, записанные прежними версиями прибора?"),
        QMessageBox::Yes | QMessageBox::No, m_menu);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("fixArchiveQuestion"));
    connect(box, &QMessageBox::finished, this, [this](int answer) {
        if (answer == QMessageBox::Yes)
            startFixArchive();
    });
    box->open();
}

void cMenuServiceActions::startFixArchive()
{
    // One repair at a time: the question can be answered yes again while a thread is still
    // recorded here.
    if (m_fixThread)
        return;
    auto* thread = new QThread;
    // Made without a parent, since Qt does not move an object that has one to another thread. Its
    // deletion is arranged below instead.
    auto* worker = new cArchWorker;
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &cArchWorker::fixArchive);
    // Queued: the worker signals from its thread, the animation is a widget.
    connect(worker, &cArchWorker::finished, this, &cMenuServiceActions::endFixArchive,
        Qt::QueuedConnection);
    // The end runs as a chain: the worker's finished stops the thread's event loop, and the
    // thread's own finished then has the worker and the thread deleted.
    connect(worker, &cArchWorker::finished, thread, &QThread::quit);
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_fixThread = thread;
    // Sent before the start, so busy is reported on before endFixArchive can report it off.
    emit busyChanged(true);
    thread->start(QThread::LowestPriority);
}

// Only the busy state ends here. The thread stops by its own connection and may still be running
// for a moment, so isFixArchiveRunning can be true just after this signal.
void cMenuServiceActions::endFixArchive()
{
    emit busyChanged(false);
}

bool cMenuServiceActions::isFixArchiveRunning() const
{
    return m_fixThread && m_fixThread->isRunning();
}
