#pragma once

#include <QMutex>
#include <QObject>

#include <atomic>

// The program's image of one relay output of a slot module: the state the
// program asks for and the state the module last reported. Relays are touched
// from the GUI thread, the parser thread (confirmations) and the Modbus slave
// threads, so every field is atomic and the two-field updates hold a lock of
// the relay's own (a leaf lock: nothing else is taken while it is held).
class cRelay : public QObject
{
    Q_OBJECT

public:
    explicit cRelay(unsigned char number = 0, unsigned char slot = 0, QObject* parent = nullptr);

    // Requests a state; ignored while the relay sits on no present module.
    void setState(bool state);
    // Records the state the module reports.
    void setConfirmedState(bool state);
    // Stores the presence flag and nothing else.
    void setEnable(bool on) { enable = on; }

    // The module bits of the requested and of the confirmed state (each the
    // state exclusive-or the inverse flag), read together.
    void moduleBits(bool* requested, bool* confirmed) const;

    std::atomic<bool> stateConfirmed { false };
    std::atomic<unsigned char> slot;
    std::atomic<unsigned char> number;
    std::atomic<bool> inverse { false };
    std::atomic<bool> requestedState { false };
    std::atomic<bool> confirmedState { false };
    std::atomic<bool> enable { false };

private:
    mutable QMutex m_lock;
};
