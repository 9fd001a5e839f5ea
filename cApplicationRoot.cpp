#include "cApplicationRoot.h"

#include "Access/cExpertAccess.h"
#include "Access/cLoginBackoff.h"
#include "Archive/cArchivator.h"
#include "Channels/cMb_channel.h"
#include "CommunicatePC/FtpDeviceKey.h"
#include "CommunicatePC/FtpServer.h"
#include "CommunicatePC/cIpController.h"
#include "CommunicatePC/remoteControlServer.h"
#include "Core/cLogger.h"
#include "Core/cWorkerThread.h"
#include "Core/registry.h"
#include "Drivers/cPlatformPaths.h"
#include "Drivers/ext_modbus_master.h"
#include "ExtModbus/ModbusSlaveWorker.h"
#include "ExtModbus/cExtModbus.h"
#include "Modules/cModbusLinkControl.h"
#include "Modules/cRecorderCore.h"

#include <QThread>

cApplicationRoot::cApplicationRoot(QObject* window)
    : m_window(window)
{
}

cApplicationRoot::~cApplicationRoot()
{
    teardown();
}

void cApplicationRoot::createAccess()
{
    expertAccess = cExpertAccess::getInstance();
}

remoteControlServer* cApplicationRoot::createPcLink()
{
    remoteServer = new remoteControlServer(m_window);
    return remoteServer;
}

cRecorderCore* cApplicationRoot::createCore()
{
    fillDateTimeFormats();
    m_core = std::make_unique<cRecorderCore>();
    connect(m_core.get(), &cRecorderCore::slotTypesChanged, remoteServer,
        &remoteControlServer::sendSlotTypes);
    if (!myLogger)
        myLogger = new cLogger();
    return m_core.get();
}

cIpController* cApplicationRoot::createNetwork()
{
    if (!ethernet) {
        m_ethernet = std::make_unique<cIpController>(QStringLiteral("eth0"));
        ethernet = m_ethernet.get();
    }
    return m_ethernet.get();
}

ext_modbus_master* cApplicationRoot::createMaster()
{
    // An empty port name is the board's RS-485 line.
    m_master = std::make_unique<cWorkerThread>(
        std::make_unique<ext_modbus_master>(nullptr, QString()), QStringLiteral("ExtModbusMaster"));
    auto* master = m_master->worker<ext_modbus_master>();
    modbusMaster = master;
    connect(m_master->thread(), &QThread::started, master, &ext_modbus_master::run);
    connect(m_master->thread(), &QThread::finished, master, &ext_modbus_master::finish);
    // Replies reach the Modbus channels by list, under mListModbus.
    cMb_channel::attachMaster(master);
    ensureLinkControl()->setThread(cModbusLinkControl::Master, m_master->thread());
    return master;
}

void cApplicationRoot::createSlaves(int role)
{
    if (!m_loginBudget)
        m_loginBudget = std::make_unique<cLoginBackoff>();
    const auto build = [this](std::unique_ptr<cWorkerThread>& engine,
                           std::unique_ptr<ModbusSlaveWorker>& handler, BackendTypes backend) {
        auto slave = std::make_unique<cExtModbus>(nullptr);
        slave->setLoginBackoff(m_loginBudget.get());
        handler = std::make_unique<ModbusSlaveWorker>(nullptr);
        slave->init(backend);
        connect(slave.get(), &cExtModbus::signalActualizeParam, handler.get(),
            &ModbusSlaveWorker::slotUpdateExtIntefaceData, Qt::DirectConnection);
        connect(slave.get(), &cExtModbus::signalToWorkerWrite, handler.get(),
            &ModbusSlaveWorker::slotFromExtModbus, Qt::DirectConnection);
        connect(handler.get(), &ModbusSlaveWorker::signalToExtModbus, slave.get(),
            &cExtModbus::updateData, Qt::DirectConnection);
        // Moved into its thread once its backend is open.
        engine = std::make_unique<cWorkerThread>(std::move(slave));
        auto* moved = engine->worker<cExtModbus>();
        connect(engine->thread(), &QThread::started, moved, &cExtModbus::run);
        connect(engine->thread(), &QThread::finished, moved, &cExtModbus::finish);
    };
    build(m_tcpSlave, m_tcpSlaveWorker, BackendTcp);
    build(m_rtuSlave, m_rtuSlaveWorker, role == 1 ? BackendRtu : BackendNone);
    ensureLinkControl()->setThread(cModbusLinkControl::TcpSlave, m_tcpSlave->thread());
    ensureLinkControl()->setThread(cModbusLinkControl::RtuSlave, m_rtuSlave->thread());
}

FtpServer* cApplicationRoot::createFtpServer()
{
    // Its key is the device's own, made at the first start, kept outside the
    // published folder; the server makes or checks it in a thread of its own.
    m_ftpServer = std::make_unique<FtpServer>(m_window, cPlatformPaths::archiveFolder(), 21,
        systemOptions.ftpUser, systemOptions.ftpPassword, true, false, FtpTlsSettings(),
        FtpDeviceKey::defaultFolder(), m_loginBudget.get());
    return m_ftpServer.get();
}

cArchivator* cApplicationRoot::createArchivator()
{
    m_archivator = std::make_unique<cArchivator>();
    connect(m_archivator.get(), &cArchivator::valuesRecorded, remoteServer,
        &remoteControlServer::sendValues);
    return m_archivator.get();
}

void cApplicationRoot::teardown()
{
    if (m_tornDown)
        return;
    m_tornDown = true;
    if (myLogger)
        myLogger->addMess(
            QStringLiteral("Завершение программы"), cLogger::KindInfo, cLogger::CategoryDevice);

    // The FTP server joins its own thread; the writer's file thread finishes a
    // pending hour move first.
    m_ftpServer.reset();
    m_archivator.reset();

    // No Modbus link is started again while the threads end.
    if (m_linkControl)
        m_linkControl->shutdown();
    // Every worker thread ends before the object moved into it goes; the
    // slaves' loops are woken from their wait. All threads are joined before
    // anything that a running loop may still reach is deleted.
    for (cExtModbus* slave : { tcpSlave(), rtuSlave() })
        if (slave)
            slave->finish();
    for (const auto* engine : { &m_tcpSlave, &m_rtuSlave, &m_master })
        if (*engine)
            (*engine)->stop();
    if (m_core)
        m_core->shutdown();
    // The slave engines and their handlers, the external master and the
    // link threads, after their threads ended.
    m_tcpSlave.reset();
    m_rtuSlave.reset();
    m_tcpSlaveWorker.reset();
    m_rtuSlaveWorker.reset();
    if (modbusMaster && modbusMaster == master())
        modbusMaster = nullptr;
    m_master.reset();
    // The network controller after the Modbus slaves that call it.
    if (ethernet && ethernet == m_ethernet.get())
        ethernet = nullptr;
    m_ethernet.reset();
    // The PC link server goes with the window, its parent.
    remoteServer = nullptr;
    // The once-a-second writer no longer runs; write what is queued now,
    // after the threads that may still have queued entries have ended.
    if (myLogger)
        myLogger->writeMess();
}

ext_modbus_master* cApplicationRoot::master() const
{
    return m_master ? m_master->worker<ext_modbus_master>() : nullptr;
}

QThread* cApplicationRoot::masterThread() const
{
    return m_master ? m_master->thread() : nullptr;
}

cExtModbus* cApplicationRoot::tcpSlave() const
{
    return m_tcpSlave ? m_tcpSlave->worker<cExtModbus>() : nullptr;
}

cExtModbus* cApplicationRoot::rtuSlave() const
{
    return m_rtuSlave ? m_rtuSlave->worker<cExtModbus>() : nullptr;
}

QThread* cApplicationRoot::tcpSlaveThread() const
{
    return m_tcpSlave ? m_tcpSlave->thread() : nullptr;
}

QThread* cApplicationRoot::rtuSlaveThread() const
{
    return m_rtuSlave ? m_rtuSlave->thread() : nullptr;
}

cModbusLinkControl* cApplicationRoot::ensureLinkControl()
{
    if (!m_linkControl)
        m_linkControl = std::make_unique<cModbusLinkControl>();
    return m_linkControl.get();
}
