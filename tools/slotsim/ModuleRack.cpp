/*
 * Keeps the simulated modules by slot together with the scripted state that shapes their answers:
 * silence, delays, one-shot faults and the firmware loader. command() turns a text line into a
 * change of that state and returns a line starting with "ok" or "error". The bus side picks the
 * state up through take() for a register request and takeLoaderReply() for a loader frame, which
 * also use up what was meant for one reply. m_lock guards all of it, because the bus thread works
 * on it while commands may change it.
 */
#include "ModuleRack.h"

#include <QStringList>

#include <cmath>

ModuleRack::ModuleRack()
{
    m_clock.start();
}

// Seconds since the rack was made. The modules get their times from this clock alone, in
// refresh(), startMeasurement() and afterWrite().
double ModuleRack::now() const
{
    return double(m_clock.nsecsElapsed()) / 1e9;
}

// Replaces a module already in the slot. The new one answers even if the slot was silent, but a
// delay set for the slot stays. Error may be null.
bool ModuleRack::plug(int slot, const QString& type, QString* error)
{
    const int code = SlotModule::typeFromText(type);
    if (slot < 1 || slot > slotCount || code == 0) {
        if (error)
            *error = slot < 1 || slot > slotCount
                ? QStringLiteral("no slot %1").arg(slot)
                : QStringLiteral("unknown module type %1").arg(type);
        return false;
    }
    QMutexLocker lock(&m_lock);
    m_modules[slot - 1] = std::make_unique<SlotModule>(slot, code);
    // Fills the registers before the first request can read them.
    m_modules[slot - 1]->refresh(now());
    m_silent[slot - 1] = false;
    return true;
}

// Gives null for an empty slot or a number out of range. The caller must hold m_lock for as long
// as it uses the pointer, since plugging or unplugging destroys the module.
SlotModule* ModuleRack::module(int slot)
{
    return slot >= 1 && slot <= slotCount ? m_modules[slot - 1].get() : nullptr;
}

// Slot 0 in a fault means any slot, as parseSlot() returns it for "*". A fault set for slot 3
// stays pending while other slots answer.
bool ModuleRack::takeFault(Fault& f, int slot)
{
    if (!f.pending || (f.slot != 0 && f.slot != slot))
        return false;
    f.pending = false;
    return true;
}

ModuleRack::Reply ModuleRack::take(int slot)
{
    QMutexLocker lock(&m_lock);
    Reply r;
    // Returns before any fault is touched, so an empty or silent slot does not use up a fault
    // waiting for the next reply.
    if (!module(slot) || m_silent[slot - 1])
        return r;
    r.answer = true;
    r.delayMs = m_delayMs[slot - 1];
    if (takeFault(m_exception, slot))
        r.exception = m_exception.code;
    r.leadingFF = takeFault(m_ff, slot);
    r.badCrc = takeFault(m_badCrc, slot);
    // Adds to the standing delay: with a delay of 200 ms, a late fault of 500 ms makes this one
    // reply wait 700 ms.
    if (takeFault(m_late, slot))
        r.delayMs += m_late.ms;
    if (takeFault(m_split, slot))
        r.splitPauseMs = m_split.ms;
    return r;
}

void ModuleRack::countBadFrame(int slot)
{
    QMutexLocker lock(&m_lock);
    if (SlotModule* m = module(slot))
        m->countFrame(false);
}

void ModuleRack::enterLoader(int slot)
{
    QMutexLocker lock(&m_lock);
    m_loaderSlot = slot;
    m_loaderFrames = 0;
}

int ModuleRack::loaderSlot() const
{
    QMutexLocker lock(&m_lock);
    return m_loaderSlot;
}

// Silence goes before refusals and refusals before a split, so a split set together with refusals
// waits for the first frame that is accepted.
ModuleRack::LoaderReply ModuleRack::takeLoaderReply(const QByteArray& frame)
{
    QMutexLocker lock(&m_lock);
    LoaderReply r;
    // Counts each frame received, also those left unanswered or refused.
    ++m_loaderFrames;
    if (m_loaderSilent) {
        r.answer = false;
        return r;
    }
    if (m_loaderNaks > 0) {
        --m_loaderNaks;
        r.bytes = "E";
        return r;
    }
    if (m_loaderSplitMs > 0) {
        r.splitPauseMs = m_loaderSplitMs;
        m_loaderSplitMs = 0;
    }
    // Reached only by accepted frames: a refused or unanswered last record leaves the loader
    // running, so the sender can repeat it.
    if (frame.size() > 4 && quint8(frame[4]) == 1)
        m_loaderSlot = 0; // end-of-file record: the new firmware starts
    return r;
}

static bool parseSlot(const QString& text, int* slot, bool allowAny)
{
    if (allowAny && text == QLatin1String("*")) {
        *slot = 0;
        return true;
    }
    bool ok = false;
    *slot = text.toInt(&ok);
    return ok && *slot >= 1 && *slot <= ModuleRack::slotCount;
}

// Words are separated by any white space and compared with case. The commands before the
// populated-slot check work whether or not a module is plugged.
QString ModuleRack::command(const QString& line, bool* quit)
{
    const QStringList w = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    *quit = false;
    if (w.isEmpty())
        return QStringLiteral("error empty command");
    const QString cmd = w[0];
    const QString usage = QStringLiteral("error usage: ");
    int slot = 0;

    if (cmd == QLatin1String("ping"))
        return QStringLiteral("ok pong");
    if (cmd == QLatin1String("quit")) {
        *quit = true;
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("plug")) {
        if (w.size() != 3 || !parseSlot(w[1], &slot, false))
            return usage + QStringLiteral("plug N TYPE");
        QString error;
        // plug() takes m_lock itself, so it is called without the lock held here.
        return plug(slot, w[2], &error) ? QStringLiteral("ok") : QStringLiteral("error ") + error;
    }
    // Faults of the next reply: of one slot, or of any slot without N (or "*").
    if (cmd == QLatin1String("ff") || cmd == QLatin1String("badcrc")
        || cmd == QLatin1String("exception")) {
        // Without a slot word the slot stays 0, so the fault hits the next reply of any slot.
        if (w.size() > 1 && !parseSlot(w[1], &slot, true))
            return usage + cmd + QStringLiteral(" [N|*]");
        // "exception" alone sends code 4 from whichever slot answers next; "exception 3 2" sends
        // code 2 from slot 3.
        int code = 4;
        if (cmd == QLatin1String("exception") && w.size() > 2) {
            bool ok = false;
            code = w[2].toInt(&ok);
            if (!ok || code < 1 || code > 255)
                return usage + QStringLiteral("exception [N|* [CODE]]");
        }
        QMutexLocker lock(&m_lock);
        Fault& f = cmd == QLatin1String("ff") ? m_ff
            : cmd == QLatin1String("badcrc")  ? m_badCrc
                                              : m_exception;
        f.slot = slot;
        f.pending = true;
        // The other two commands leave the code alone, so "ff" does not alter an exception still
        // pending.
        m_exception.code = cmd == QLatin1String("exception") ? code : m_exception.code;
        return QStringLiteral("ok");
    }
    // One reply of slot N (or any): "late" waits MS before it, "split" sends
    // it short of its last two bytes, which follow MS later.
    if (cmd == QLatin1String("late") || cmd == QLatin1String("split")) {
        bool ok = false;
        const int ms = w.size() == 3 ? w[2].toInt(&ok) : 0;
        if (w.size() != 3 || !parseSlot(w[1], &slot, true) || !ok || ms < 1 || ms > 60000)
            return usage + cmd + QStringLiteral(" N|* MS");
        QMutexLocker lock(&m_lock);
        TimedFault& f = cmd == QLatin1String("late") ? m_late : m_split;
        f.slot = slot;
        f.ms = ms;
        f.pending = true;
        return QStringLiteral("ok");
    }
    // The firmware loader: state, refusals, split acceptance, silence.
    if (cmd == QLatin1String("loader")) {
        QMutexLocker lock(&m_lock);
        const QString sub = w.size() > 1 ? w[1] : QString();
        bool ok = true;
        // The number defaults to 1, so "loader nak" refuses one frame.
        const int n = w.size() > 2 ? w[2].toInt(&ok) : 1;
        // Without a subcommand the reply gives the loader slot, 0 when there is none, and the
        // frames counted since it was entered.
        if (sub.isEmpty())
            return QStringLiteral("ok %1 %2").arg(m_loaderSlot).arg(m_loaderFrames);
        if (!ok || n < 1 || n > 60000 || w.size() > 3)
            return usage + QStringLiteral("loader [nak COUNT|split MS|silent|resume|off]");
        if (sub == QLatin1String("nak"))
            m_loaderNaks = n;
        else if (sub == QLatin1String("split"))
            m_loaderSplitMs = n;
        else if (sub == QLatin1String("silent") || sub == QLatin1String("resume"))
            m_loaderSilent = sub == QLatin1String("silent");
        else if (sub == QLatin1String("off"))
            m_loaderSlot = 0;
        else
            return usage + QStringLiteral("loader [nak COUNT|split MS|silent|resume|off]");
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("delay")) {
        bool ok = false;
        const int ms = w.size() == 3 ? w[2].toInt(&ok) : 0;
        // Unlike "late", this lasts for all later replies, and 0 is allowed to take the delay away
        // again.
        if (w.size() != 3 || !parseSlot(w[1], &slot, true) || !ok || ms < 0 || ms > 60000)
            return usage + QStringLiteral("delay N|* MS");
        QMutexLocker lock(&m_lock);
        for (int s = 1; s <= slotCount; ++s)
            if (slot == 0 || slot == s)
                m_delayMs[s - 1] = ms;
        return QStringLiteral("ok");
    }

    // The rest names one populated slot.
    if (w.size() < 2 || !parseSlot(w[1], &slot, false))
        return QStringLiteral("error unknown command or slot: %1").arg(line.simplified());
    // Held to the end of the method, so the bus thread cannot touch the module while a command
    // works on it.
    QMutexLocker lock(&m_lock);
    SlotModule* m = module(slot);
    // Comes before the test for an empty slot, so unplugging an empty slot also answers "ok".
    if (cmd == QLatin1String("unplug")) {
        m_modules[slot - 1].reset();
        return QStringLiteral("ok");
    }
    if (!m)
        return QStringLiteral("error slot %1 is empty").arg(slot);
    if (cmd == QLatin1String("silent") || cmd == QLatin1String("resume")) {
        m_silent[slot - 1] = cmd == QLatin1String("silent");
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("type"))
        return QStringLiteral("ok ") + SlotModule::typeName(m->type());
    if (cmd == QLatin1String("forget")) {
        bool ok = true;
        const int channel = w.size() > 2 ? w[2].toInt(&ok) : -1;
        if (!ok || w.size() > 3)
            return usage + QStringLiteral("forget N [CHANNEL]");
        m->forgetSettings(channel);
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("value")) {
        bool okChannel = false, okValue = false;
        // okChannel stays false unless there are exactly four words, so the check below also
        // protects the later use of w[3].
        const int channel = w.size() == 4 ? w[2].toInt(&okChannel) : -1;
        if (!okChannel)
            return usage + QStringLiteral("value N CHANNEL VALUE|nan|auto");
        bool done;
        if (w[3] == QLatin1String("auto"))
            done = m->clearChannelValue(channel);
        else {
            const double v = w[3] == QLatin1String("nan") ? std::nan("") : w[3].toDouble(&okValue);
            if (!okValue && w[3] != QLatin1String("nan"))
                return usage + QStringLiteral("value N CHANNEL VALUE|nan|auto");
            done = m->setChannelValue(channel, v);
        }
        return done ? QStringLiteral("ok")
                    : QStringLiteral("error no channel %1 on slot %2").arg(channel).arg(slot);
    }
    if (cmd == QLatin1String("set")) {
        if (w.size() != 4)
            return usage + QStringLiteral("set N REGISTER VALUE|auto");
        const QString error = m->setRegister(w[2], w[3]);
        return error.isEmpty() ? QStringLiteral("ok") : QStringLiteral("error ") + error;
    }
    if (cmd == QLatin1String("get")) {
        if (w.size() != 3)
            return usage + QStringLiteral("get N REGISTER");
        // Brings the registers up to date first, as a read over the bus does, so both show values
        // of the present moment.
        m->refresh(now());
        QString error;
        const QString text = m->registerText(w[2], &error);
        return error.isEmpty() ? QStringLiteral("ok ") + text : QStringLiteral("error ") + error;
    }
    if (cmd == QLatin1String("measure")) {
        // The channel is required and starts as failed; status and seconds are optional and start
        // as good. "measure 2 1" therefore runs with status 3 and 0 seconds.
        bool ok1 = false, ok2 = true, ok3 = true;
        const int channel = w.size() > 2 ? w[2].toInt(&ok1) : -1;
        const int status = w.size() > 3 ? w[3].toInt(&ok2) : 3;
        const double seconds = w.size() > 4 ? w[4].toDouble(&ok3) : 0.0;
        if (!ok1 || !ok2 || !ok3 || w.size() > 5)
            return usage + QStringLiteral("measure N CHANNEL [STATUS [SECONDS]]");
        const QString error = m->startMeasurement(channel, status, seconds, now());
        return error.isEmpty() ? QStringLiteral("ok") : QStringLiteral("error ") + error;
    }
    return QStringLiteral("error unknown command: %1").arg(cmd);
}
