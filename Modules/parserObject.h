#pragma once

#include "LookupTable/Transaction.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>

// The parser's reply queue, first in, first out; guarded by mQTr.
extern QList<Transaction> queueTransaction;

// Index in listAnalogIn of the first input on that slot and position; -1
// when none. Takes mListAnalogIn.
int getIndexAnalogBySlotAndCh(int slot, int ch);
// Index in listRelays of the first relay of that slot with number 0; no lock.
int getIndexRelayBySlotAndCh(int slot);

// The reply parser: the bus worker hands every answered request to its queue
// (in the worker thread); the parser thread takes them in order and routes each
// by register name, under the mutex of the list that holds the receiver, to a
// channel of that slot and position or to the slot module object.
//
// parserObject (parser thread, created in MainWindow::Init): the reply queue
// queueTransaction under mQTr, filled in the worker thread; the loop sleeps on
// the queue's wait condition (at most 1 s, for the thread's interruption
// request), takes one reply per turn and routes it by register name.
// "chan<N>..." replies go, under the kind's list mutex, to the first object of
// that kind with the reply's slot and position: the module kind's
// ChannelListKind picks the list (one case line per list in
// parserObject::handleReply); all other named registers go to the module object
// under mListDev. "DataChan" values reach the handed inputs while the module
// object holds the kind's list mutex (after mListDev, which the parser holds).
// The loop ends on finish() or on the thread's interruption request
// (cRecorderCore::stopThread), which the shutdown joins before deleting the
// parser.
class parserObject : public QObject
{
    Q_OBJECT

public:
    explicit parserObject(QObject* parent = nullptr);

    bool IsEmptyQueue() const;
    void ParserSteelChannel(const Transaction& tr, int ch);
    // Routes one reply; the loop calls it for every reply it takes.
    void handleReply(Transaction& tr);
    // The position of a channel register ("chan2Data" gives 2); -1 when the
    // name names no channel register.
    static int channelPosition(const QString& name);
    // Turns of the loop so far; an idle parser turns a few times a second.
    int turns() const { return m_turns.load(); }

public slots:
    void getTransFromWorkerSlot(Transaction& tr);
    void run();
    // Thread-safe: the loop returns at its next turn.
    void finish();

private:
    std::atomic<bool> stop { false };
    std::atomic<int> m_turns { 0 };
};
