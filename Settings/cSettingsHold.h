#pragma once

#include <QObject>

#include <condition_variable>
#include <functional>
#include <mutex>

// Keeps the network's settings writers (the PC link, the Modbus slave) away
// from the settings files while the menu replaces or deletes them (reset to
// defaults, deleting the settings, saving as defaults). The menu's nested
// event loop would otherwise serve those writers in the middle of the work.
//
// The menu calls hold() in the GUI thread before its work, then, off the GUI
// thread, waitForWriters() (writers already under way may need the GUI
// thread to finish), and release() in the GUI thread when the action is
// over, where released() is emitted. A writer in a thread of its own enters
// with a Writer and waits while a hold lasts; a writer in the GUI thread
// asks isHeld() and defers its work until released().
class cSettingsHold : public QObject
{
    Q_OBJECT
public:
    static cSettingsHold* instance();

    bool isHeld() const;

    // Blocks new writers at once.
    void hold();
    // Returns when no writer is left inside. Not on the GUI thread.
    void waitForWriters();
    // Ends one hold; released() follows when none is left.
    void release();

    // False (not entered) when giveUp() turns true while waiting.
    bool enterWriter(const std::function<bool()>& giveUp);
    void leaveWriter();

    class Writer
    {
    public:
        explicit Writer(const std::function<bool()>& giveUp)
            : m_entered(instance()->enterWriter(giveUp))
        {
        }
        ~Writer()
        {
            if (m_entered)
                instance()->leaveWriter();
        }
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;
        bool entered() const { return m_entered; }

    private:
        bool m_entered;
    };

signals:
    void released();

private:
    cSettingsHold() = default;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_holds = 0;
    int m_writers = 0;
};
