/*
 * Turns requests to configure or switch off an interface into passes that one worker thread runs
 * in order. Callers copy the record, enqueue() counts and queues it, and serve() takes it out and
 * hands it to runPass(), which runs the commands. The queue, the pending count and the stop flag
 * share m_idleMutex; m_work wakes the worker and m_idle those who wait for it.
 */
#include "CommunicatePC/cIpController.h"

#include "CommunicatePC/cNetworkConfig.h"
#include "Core/cLogger.h"
#include "Core/cSystemOptions.h"
#include "Drivers/cCommandRunner.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QNetworkInterface>

QNetworkAddressEntry cIpController::firstAddress(const QString& interfaceName)
{
    const QNetworkInterface iface = QNetworkInterface::interfaceFromName(interfaceName);
    for (const QNetworkAddressEntry& entry : iface.addressEntries())
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
            return entry;
    return QNetworkAddressEntry();
}

cIpController::cIpController(QString interfaceName, QObject* parent)
    : QObject(parent)
    , m_interface(std::move(interfaceName))
    , m_record(m_interface == QLatin1String("eth0") ? &systemOptions.ethernet0
                                                    : &systemOptions.ethernet1)
    , m_thread(QThread::create([this] { serve(); }))
{
    m_thread->setObjectName(QStringLiteral("network"));
    m_thread->start();

    // The lock ends with this block because setConfig() takes mSysOpt itself.
    bool fixed;
    {
        cRankedLocker locker(&mSysOpt);
        fixed = m_record->type == 1;
    }
    if (fixed)
        setConfig();
}

cIpController::~cIpController()
{
    {
        QMutexLocker locker(&m_idleMutex);
        // The count covers queued and running passes: with one running and two queued it falls
        // from 3 to 1 here, and serve() takes off the last when that pass returns.
        m_stopping = true;
        // Queued passes are dropped; one already running ends first.
        m_pending -= int(m_queue.size());
        m_queue.clear();
        m_work.wakeAll();
        m_idle.wakeAll();
    }
    m_thread->wait();
    // The thread's last look at the queue was under the mutex; taking it
    // once more orders that before the members go, in every observer's view.
    QMutexLocker locker(&m_idleMutex);
}

void cIpController::setConfig()
{
    networkSettings record;
    {
        cRankedLocker locker(&mSysOpt);
        record = *m_record;
    }
    enqueue(record, false);
}

void cIpController::setOff()
{
    // Only the name is filled in, as the off sequence is built from nothing else.
    networkSettings record;
    record.name = m_interface;
    enqueue(record, true);
}

bool cIpController::waitForIdle(int timeoutMs)
{
    QMutexLocker locker(&m_idleMutex);
    // m_idle is woken after each pass, not just the last, so the count is looked at again.
    while (m_pending > 0)
        if (!m_idle.wait(&m_idleMutex, timeoutMs))
            return false;
    return true;
}

void cIpController::enqueue(const networkSettings& record, bool off)
{
    {
        QMutexLocker locker(&m_idleMutex);
        if (m_stopping)
            return;
        ++m_pending;
        m_queue.push_back({ record, off });
        m_work.wakeOne();
    }
}

void cIpController::serve()
{
    // The passes go through the controller's own queue and mutex rather than
    // Qt's event queue, so that every hand-over is one the sanitizers see.
    QMutexLocker locker(&m_idleMutex);
    for (;;) {
        while (m_queue.empty() && !m_stopping)
            m_work.wait(&m_idleMutex);
        if (m_stopping)
            return;
        // Copied out so that the mutex can be released while the tools run and callers can go on
        // queueing. The pass stays in m_pending until it has ended, which keeps waitForIdle() from
        // returning early.
        const Pass pass = m_queue.front();
        m_queue.pop_front();
        locker.unlock();
        runPass(pass.record, pass.off);
        locker.relock();
        --m_pending;
        m_idle.wakeAll();
    }
}

void cIpController::runPass(const networkSettings& record, bool off)
{
    if (off) {
        for (const cNetworkCommand& c : cNetworkConfig::offSequence(record.name))
            cCommandRunner::run(c.program, c.arguments);
        return;
    }
    for (const cNetworkCommand& c : cNetworkConfig::configSequence(record)) {
        const cCommandRunner::Result result = cCommandRunner::run(c.program, c.arguments);
        // A timeout is only reported; the remaining commands and the log line still follow.
        if (c.program == QLatin1String("dhcpcd") && result.timedOut)
            emit connectionMissing();
    }
    // For types other than 1 the address is read back from the system after the commands; with no
    // IPv4 entry the text is empty.
    const QString text = cNetworkConfig::logText(
        record, record.type == 1 ? QString() : firstAddress(record.name).ip().toString());
    if (myLogger)
        myLogger->addMess(text, cLogger::KindNetwork, cLogger::CategoryService);
    emit configApplied(text);
}
