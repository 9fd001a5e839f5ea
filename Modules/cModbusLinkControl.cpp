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
    if (thread)
        connect(thread, &QThread::finished, this, [this, link] { follow(link); });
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

void cModbusLinkControl::apply(int role)
{
    // The TCP slave first, as the order of the links in the role table.
    for (Link link : { TcpSlave, RtuSlave, Master }) {
        m_wanted[link] = runsFor(link, role);
        follow(link);
    }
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
        // A thread still ending is started again by its finished().
        if (!thread->isRunning())
            thread->start(QThread::LowPriority);
    } else if (thread->isRunning() && !thread->isInterruptionRequested()) {
        thread->requestInterruption();
        thread->quit();
    }
}
