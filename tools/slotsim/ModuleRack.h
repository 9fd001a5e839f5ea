#pragma once

#include "SlotModule.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QString>

#include <memory>

// The six slots of the simulator with their modules, the scripted faults and
// the control commands. Shared by the bus thread and the control channel;
// every public function takes the rack's lock.
class ModuleRack
{
public:
    static constexpr int slotCount = 6;

    // What the bus thread does with one request for a slot.
    struct Reply
    {
        bool answer = false; // false: the module stays silent
        int exception = 0; // scripted exception code, 0 none
        bool leadingFF = false; // 0xFF in front, last CRC byte lost
        bool badCrc = false;
        int delayMs = 0;
        int splitPauseMs = 0; // >0: the last two bytes follow after this pause
    };

    ModuleRack();

    // TYPE is a name or a code; false for an unknown type or slot.
    bool plug(int slot, const QString& type, QString* error = nullptr);
    double now() const;

    // Bus thread: decides and fills the reply under the lock. serve() runs
    // with the module of the slot locked; it returns the libmodbus result.
    Reply take(int slot);
    template <typename F> void withModule(int slot, F serve)
    {
        QMutexLocker lock(&m_lock);
        if (slot >= 1 && slot <= slotCount && m_modules[slot - 1])
            serve(*m_modules[slot - 1]);
    }
    void countBadFrame(int slot);

    // The loader a write of "updateSoftware" starts: while a slot is in it,
    // the line carries 22-byte firmware frames instead of Modbus frames.
    struct LoaderReply
    {
        bool answer = true;
        QByteArray bytes = "OK";
        int splitPauseMs = 0; // >0: the second byte follows after this pause
    };
    void enterLoader(int slot);
    int loaderSlot() const;
    // Decides the reply to one frame; the end-of-file record's acceptance
    // leaves the loader (the module restarts).
    LoaderReply takeLoaderReply(const QByteArray& frame);

    // One control line; the answer is "ok ..." or "error ...". Sets *quit for "quit".
    QString command(const QString& line, bool* quit);

private:
    struct Fault
    {
        int slot = 0; // 0: the next reply of any slot
        bool pending = false;
    };
    struct ExceptionFault : Fault
    {
        int code = 4;
    };
    struct TimedFault : Fault
    {
        int ms = 0;
    };

    static bool takeFault(Fault& f, int slot);
    SlotModule* module(int slot);

    mutable QMutex m_lock;
    QElapsedTimer m_clock;
    std::unique_ptr<SlotModule> m_modules[slotCount];
    bool m_silent[slotCount] = {};
    int m_delayMs[slotCount] = {};
    Fault m_ff;
    Fault m_badCrc;
    ExceptionFault m_exception;
    TimedFault m_late; // one reply delayed
    TimedFault m_split; // one reply cut short and completed after a pause
    int m_loaderSlot = 0;
    int m_loaderFrames = 0;
    int m_loaderNaks = 0; // the next frames refused
    int m_loaderSplitMs = 0; // the next acceptance in two pieces
    bool m_loaderSilent = false;
};
