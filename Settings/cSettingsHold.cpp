/*
 * Counts holds and writers under one mutex, with one condition variable that wakes writers waiting
 * for the holds to end and the holder waiting for the writers to leave.
 */
#include "Settings/cSettingsHold.h"

#include <chrono>

cSettingsHold* cSettingsHold::instance()
{
    static cSettingsHold hold;
    return &hold;
}

bool cSettingsHold::isHeld() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_holds > 0;
}

void cSettingsHold::hold()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_holds;
}

void cSettingsHold::waitForWriters()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_writers == 0; });
}

void cSettingsHold::release()
{
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_holds > 0)
            last = --m_holds == 0;
    }
    m_changed.notify_all();
    // Emitted after the mutex is freed: a directly connected slot that asks isHeld() would
    // otherwise lock it a second time and deadlock.
    if (last)
        emit released();
}

bool cSettingsHold::enterWriter(const std::function<bool()>& giveUp)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Woken by a release; the short wait lets giveUp be asked meanwhile.
    while (m_holds > 0) {
        if (giveUp && giveUp())
            return false;
        m_changed.wait_for(lock, std::chrono::milliseconds(50));
    }
    // Counted under the same lock as the check above, so no hold() slips in between.
    ++m_writers;
    return true;
}

void cSettingsHold::leaveWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_writers;
    }
    m_changed.notify_all();
}
