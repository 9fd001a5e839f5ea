#pragma once

#include <QObject>

#include <memory>

class QThread;
class FtpServer;
class ModbusSlaveWorker;
class cArchivator;
class cExtModbus;
class cIpController;
class cLoginBackoff;
class cModbusLinkControl;
class cRecorderCore;
class cWorkerThread;
class ext_modbus_master;
class remoteControlServer;

// The composition root: creates, wires among themselves, owns and joins the
// long-lived objects and threads of the recorder (the measurement core, the
// PC link, the network controller, the external Modbus master and the two
// Modbus slave engines with their handlers and threads, the FTP server, the
// archive writer, the RS-485 role control and the one password budget), and
// sets and clears the registry's service pointers (expertAccess,
// remoteServer, myLogger, ethernet, modbusMaster). The main window calls the
// create steps in its start-up order and connects its own slots; teardown()
// (also the destructor) is the one shutdown order. Widget-free; GUI thread.
class cApplicationRoot : public QObject
{
    Q_OBJECT
public:
    // window: the parent of the PC link and the FTP server.
    explicit cApplicationRoot(QObject* window);
    ~cApplicationRoot() override;

    // Constructor steps, in this order.
    // expertAccess, before the users file is read.
    void createAccess();
    // The PC link server (remoteServer).
    remoteControlServer* createPcLink();
    // The date and time formats, the measurement core (its module types go to
    // the PC) and the event log, one for the life of the process.
    cRecorderCore* createCore();

    // Init steps, in this order.
    // The network controller ("eth0"), unless one is already published.
    cIpController* createNetwork();
    // The external master (modbusMaster) and its idle thread.
    ext_modbus_master* createMaster();
    // The Modbus TCP and RTU slaves (RTU backend for role 1) and their idle
    // threads, each engine with its own data handler.
    void createSlaves(int role);
    // The FTP server on the archive folder with the current account.
    FtpServer* createFtpServer();
    // The archive writer (standard edition); its values go to the PC.
    cArchivator* createArchivator();

    // The shutdown order; safe to call twice.
    void teardown();

    cRecorderCore* core() const { return m_core.get(); }
    cArchivator* archivator() const { return m_archivator.get(); }
    FtpServer* ftpServer() const { return m_ftpServer.get(); }
    cModbusLinkControl* linkControl() const { return m_linkControl.get(); }
    ext_modbus_master* master() const;
    QThread* masterThread() const;
    cExtModbus* tcpSlave() const;
    cExtModbus* rtuSlave() const;
    QThread* tcpSlaveThread() const;
    QThread* rtuSlaveThread() const;
    ModbusSlaveWorker* tcpSlaveWorker() const { return m_tcpSlaveWorker.get(); }
    ModbusSlaveWorker* rtuSlaveWorker() const { return m_rtuSlaveWorker.get(); }

private:
    cModbusLinkControl* ensureLinkControl();

    QObject* m_window = nullptr;
    // Guesses on every protocol draw on this one budget; it outlives the
    // engines that use it.
    std::unique_ptr<cLoginBackoff> m_loginBudget;
    std::unique_ptr<cRecorderCore> m_core;
    std::unique_ptr<cIpController> m_ethernet;
    std::unique_ptr<cModbusLinkControl> m_linkControl;
    std::unique_ptr<cWorkerThread> m_master;
    std::unique_ptr<cWorkerThread> m_tcpSlave;
    std::unique_ptr<cWorkerThread> m_rtuSlave;
    // They stay in the GUI thread; their slots run in the engines' threads
    // through direct connections.
    std::unique_ptr<ModbusSlaveWorker> m_tcpSlaveWorker;
    std::unique_ptr<ModbusSlaveWorker> m_rtuSlaveWorker;
    std::unique_ptr<FtpServer> m_ftpServer;
    std::unique_ptr<cArchivator> m_archivator;
    bool m_tornDown = false;
};
