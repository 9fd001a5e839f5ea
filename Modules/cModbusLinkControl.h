#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>

// Starts and stops the threads of the Modbus links by the RS-485 role: the TCP
// slave always, the RTU slave for role 1, the external master for role 2; any
// other role is off. A link is stopped by asking its loop to end
// (interruption request) and quitting its thread, without waiting in the
// caller's thread; a link wanted again while its thread is still ending is
// started as soon as it has ended. The RTU slave and the external master share
// the RS-485 line: the one is started only once the other's thread has ended
// (and so closed the line), and apply() asks the links to stop before it
// starts any. The engines moved into the threads re-open their lines
// themselves on the re-open request that precedes apply(). GUI thread only.
//
// cModbusLinkControl (owned by cApplicationRoot): the RS-485 role
// table. apply(role) starts the TCP slave thread always, the RTU slave thread
// for role 1 and the master thread for role 2 (low priority); the others get
// requestInterruption() + quit() (no wait in the GUI thread). A thread wanted
// again while still ending is started from its finished(), and so is an
// RS-485 link while the other RS-485 link's thread runs; shutdown() (first
// thing in cApplicationRoot::teardown) stops that. MainWindow::updateSystemOptions emits
// signalReinitExtModbus (Direct to slotRestartModbus and the slave engines'
// re-open slots) and then calls apply with the role read under mSysOpt.
// cApplicationRoot::createSlaves makes the two slave threads, into which the slave engines are
// moved.
class cModbusLinkControl : public QObject
{
    Q_OBJECT
public:
    enum Link { TcpSlave = 0, RtuSlave = 1, Master = 2 };

    explicit cModbusLinkControl(QObject* parent = nullptr);

    void setThread(Link link, QThread* thread);
    // Whether a link runs for a role.
    static bool runsFor(Link link, int role);
    void apply(int role);
    // From now on nothing is started again (shutdown).
    void shutdown();

signals:
    // Right before the link's thread is started (in the control's thread).
    void starting(cModbusLinkControl::Link link);

private:
    void follow(Link link);
    // The other RS-485 link's thread still runs, so the line may be open.
    bool lineBusyFor(Link link) const;

    QPointer<QThread> m_threads[3];
    bool m_wanted[3] = {};
    bool m_shutdown = false;
};
