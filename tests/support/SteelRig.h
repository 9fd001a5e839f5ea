#pragma once

#include "Channels/cSteel.h"
#include "LookupTable/Transaction.h"

#include <QList>
#include <QVector>

#include <memory>

// A steel input on a module image kept by the test: every request the input
// sends is recorded and, on answer(), served from the image as a STEEL module
// would (reads copied out, writes stored and echoed), the replies handed to
// parserSteel under mListSteel like the parser thread does. tick() is one
// 200 ms tick without the timer; the input's own timers are stopped.
//
//     SteelRig rig(1);                 // input 1, technology "Group 2"
//     rig.enable(2, 2);                // slot 2, module channel 2
//     rig.setStatus(2); rig.tickAndAnswer();
class SteelRig
{
public:
    explicit SteelRig(int technology = 1);
    ~SteelRig();

    void enable(int slot, int channel);
    // One tick; answer() afterwards serves what it asked.
    void tick();
    // Serves every request not yet answered (rewrites included); false
    // answers nothing and only marks them served.
    int answer(bool reply = true);
    void tickAndAnswer()
    {
        tick();
        answer();
    }
    // The simulator's measurement: results and the curves of a probe at the
    // plateau 1580 + 10 slot + 5 channel, points from 140 on missing.
    void loadSimulatorResult(int status);

    QString reg(const QString& suffix) const;
    void setStatus(int status);
    void setFloat(const QString& suffix, float v);
    void setWord(const QString& suffix, quint16 v);
    float floatOf(const QString& suffix) const;
    quint16 wordOf(const QString& suffix) const;
    // Raw bytes of a register of the image.
    QByteArray bytesOf(const QString& suffix) const;
    void setBytes(const QString& suffix, const QByteArray& bytes);

    // A reply of the image for a read of suffix (count 0: the register's size).
    Transaction readReply(const QString& suffix, int count = 0) const;
    void deliver(Transaction reply);

    // Requests sent, and the names of their registers (suffix only).
    QList<Transaction> requests;
    QStringList names() const;
    QStringList namesSince(int first) const;
    QList<Transaction> writesTo(const QString& suffix) const;

    std::unique_ptr<cSteel> steel;
    int served = 0;
    int slot = 2;

private:
    QVector<quint16> m_regs;
};
