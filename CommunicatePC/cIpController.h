#pragma once

#include <QMutex>
#include <QNetworkAddressEntry>
#include <QObject>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <deque>
#include <memory>

#include "Core/cSystemOptions.h"

// Applies the network record of one interface to the operating system with
// the board's network tools. Every pass runs on the controller's own network
// thread, one after the other, so neither the GUI nor a Modbus slave thread
// waits for "dhcpcd", and two callers never interleave their commands.
//
// cIpController (ethernet, owned by cApplicationRoot): setConfig() and setOff()
// take a copy of the record under mSysOpt and queue the pass to the
// controller's own "network" thread, so passes from the GUI thread, the USB
// import and the Modbus slave threads run one after the other, and none of
// those threads waits for the tools. A DHCP client that times out emits
// connectionMissing(), which the main window shows (queued, GUI thread). The
// destructor drops queued passes and joins the thread; cApplicationRoot deletes it
// after the Modbus slave threads have ended.
class cIpController : public QObject
{
    Q_OBJECT
public:
    // "eth0" takes systemOptions.ethernet0, any other name ethernet1. A record
    // with a fixed address is applied at once; a DHCP record is not.
    explicit cIpController(QString interfaceName, QObject* parent = nullptr);
    ~cIpController() override;

    QString interfaceName() const { return m_interface; }

    // The first IPv4 address entry the system reports for an interface; a
    // null entry when it has none.
    static QNetworkAddressEntry firstAddress(const QString& interfaceName);

    // Queues one pass of the record as it is now (read under mSysOpt) and
    // returns at once. Any thread.
    void setConfig();
    // Queues "ifdown" for the interface. Any thread.
    void setOff();

    // Blocks until every queued pass has ended; false after timeoutMs.
    bool waitForIdle(int timeoutMs = 120000);

signals:
    // The DHCP client found no server in its time limit. Emitted from the
    // network thread; the main window shows "Отсутствует подключение!".
    void connectionMissing();
    // A pass ended; the text is the log line it wrote.
    void configApplied(const QString& logText);

private:
    struct Pass
    {
        networkSettings record;
        bool off = false;
    };
    void enqueue(const networkSettings& record, bool off);
    // The network thread: runs the queued passes one after the other.
    void serve();
    void runPass(const networkSettings& record, bool off);

    QString m_interface;
    networkSettings* m_record; // in systemOptions, guarded by mSysOpt
    QMutex m_idleMutex;
    QWaitCondition m_idle; // a pass ended
    QWaitCondition m_work; // a pass queued, or stopping
    std::deque<Pass> m_queue; // guarded by m_idleMutex
    int m_pending = 0; // queued or running; guarded by m_idleMutex
    bool m_stopping = false; // guarded by m_idleMutex
    std::unique_ptr<QThread> m_thread; // last: started once the rest is made
};
