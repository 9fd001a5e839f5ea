#include "CommunicatePC/cIpController.h"

#include "CommunicatePC/cNetworkConfig.h"
#include "Drivers/cCommandRunner.h"
#include "Core/cLogger.h"
#include "Core/registry.h"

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
    , m_worker(new QObject)
{
    m_thread.setObjectName(QStringLiteral("network"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();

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
        m_stopping = true;
    }
    // A pass already running ends its current command first.
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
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
    networkSettings record;
    record.name = m_interface;
    enqueue(record, true);
}

bool cIpController::waitForIdle(int timeoutMs)
{
    QMutexLocker locker(&m_idleMutex);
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
    }
    QMetaObject::invokeMethod(
        m_worker,
        [this, record, off] {
            bool skip;
            {
                QMutexLocker locker(&m_idleMutex);
                skip = m_stopping;
            }
            if (!skip)
                runPass(record, off);
            QMutexLocker locker(&m_idleMutex);
            --m_pending;
            m_idle.wakeAll();
        },
        Qt::QueuedConnection);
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
        if (c.program == QLatin1String("dhcpcd") && result.timedOut)
            emit connectionMissing();
    }
    const QString text = cNetworkConfig::logText(
        record, record.type == 1 ? QString() : firstAddress(record.name).ip().toString());
    if (myLogger)
        myLogger->addMess(text, 5, 4);
    emit configApplied(text);
}
