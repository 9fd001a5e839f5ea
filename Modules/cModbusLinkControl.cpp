#include "Modules/cModbusLinkControl.h"

cModbusLinkControl::cModbusLinkControl(QObject* parent)
    : QObject(parent)
{
}

void cModbusLinkControl::setThread(Link link, QThread* thread)
{
    if (m_threads[link])
        disconnect(m_threads[link], nullptr, this, nullptr);
    m_threads[link] = thread;
    // A thread that ended may be wanted again, or may have been holding the
    // RS-485 line that the other RS-485 link waits for.
    if (thread)
        connect(thread, &QThread::finished, this, [this] {
            for (Link l : { TcpSlave, RtuSlave, Master })
                follow(l);
        });
}

bool cModbusLinkControl::runsFor(Link link, int role)
{
    switch (link) {
    case TcpSlave:
        return true;
    case RtuSlave:
        return role == 1;
    case Master:
        return role == 2;
    }
    return false;
}

bool cModbusLinkControl::lineBusyFor(Link link) const
{
    // The RTU slave and the master share the RS-485 line.
    const Link other = link == RtuSlave ? Master : (link == Master ? RtuSlave : link);
    if (other == link)
        return false;
    const QThread* thread = m_threads[other];
    return thread && thread->isRunning();
}

void cModbusLinkControl::apply(int role)
{
    for (Link link : { TcpSlave, RtuSlave, Master })
        m_wanted[link] = runsFor(link, role);
    // Links that stop are asked to first, then the wanted ones start (the
    // TCP slave first).
    for (Link link : { RtuSlave, Master })
        if (!m_wanted[link])
            follow(link);
    for (Link link : { TcpSlave, RtuSlave, Master })
        if (m_wanted[link])
            follow(link);
}

void cModbusLinkControl::shutdown()
{
    m_shutdown = true;
    for (bool& wanted : m_wanted)
        wanted = false;
}

void cModbusLinkControl::follow(Link link)
{
    QThread* thread = m_threads[link];
    if (!thread || m_shutdown)
        return;
    if (m_wanted[link]) {
        // A thread still ending is started again by its finished(); so is
        // an RS-485 link whose line the other one has not let go of yet
        // (its loop closes the line before its thread ends).
        if (!thread->isRunning() && !lineBusyFor(link)) {
            emit starting(link);
            thread->start(QThread::LowPriority);
        }
    } else if (thread->isRunning() && !thread->isInterruptionRequested()) {
        thread->requestInterruption();
        thread->quit();
    }
}
