/*
 * Shares one timer among the receivers held in m_users: holding the first starts it, dropping the
 * last stops it. The instance is made on first use as a child of the application object, and
 * theTick reads null again once it is deleted.
 */
#include "Grafika/cValueTick.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

QPointer<cValueTick> theTick;

} // namespace

cValueTick::cValueTick(QObject* parent)
    : QObject(parent)
{
    m_timer.setInterval(periodMs);
    connect(&m_timer, &cClockTimer::timeout, this, &cValueTick::tick);
}

cValueTick* cValueTick::instance()
{
    if (!theTick) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return nullptr;
        theTick = new cValueTick(app);
    }
    return theTick;
}

void cValueTick::hold(QObject* receiver)
{
    if (m_users.contains(receiver))
        return;
    m_users.append(receiver);
    connect(receiver, &QObject::destroyed, this, [this, receiver] { drop(receiver); });
    if (!m_timer.isActive())
        m_timer.start();
}

void cValueTick::drop(QObject* receiver)
{
    // Ends every connection from the tick to the receiver, however often it subscribed, since
    // hold() lists it only once.
    disconnect(this, nullptr, receiver, nullptr);
    disconnect(receiver, &QObject::destroyed, this, nullptr);
    m_users.removeAll(receiver);
    if (m_users.isEmpty())
        m_timer.stop();
}

void cValueTick::release(QObject* receiver)
{
    if (theTick)
        theTick->drop(receiver);
}

int cValueTick::users()
{
    return theTick ? theTick->m_users.size() : 0;
}

bool cValueTick::isActive()
{
    return theTick && theTick->m_timer.isActive();
}
