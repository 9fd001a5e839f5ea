#include "Modules/parserObject.h"
#include "Core/cLogCategories.h"

#include "Channels/ChannelOptions.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cRelay.h"
#include "Channels/cSteel.h"
#include "Core/ModuleKind.h"
#include "Core/registry.h"
#include "LookupTable/Transaction.h"
#include "LookupTable/cRegistersMap.h"
#include "Modules/cDevice.h"

#include <QDebug>
#include <QThread>
#include <QWaitCondition>

namespace {

// Index of the first object of the list on that slot and position, -1 when
// none; the caller holds the list's mutex.
template <typename T> int indexOnSlot(const QList<T*>& list, int slot, int position)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i)->slot == slot && list.at(i)->slotChannel == position)
            return i;
    }
    return -1;
}

// Hands a channel reply to the first channel of the list on the reply's slot
// and that position, holding the list's mutex; nothing when none carries it.
template <typename T>
void deliverToChannel(QList<T*>& list, cRankedMutex& mutex, Transaction& tr, int position)
{
    cRankedLocker locker(&mutex);
    const int i = indexOnSlot(list, tr.slot, position);
    if (i >= 0)
        list.at(i)->parserChannel(tr);
}

} // namespace

int getIndexAnalogBySlotAndCh(int slot, int ch)
{
    cRankedLocker locker(&mListAnalogIn);
    return indexOnSlot(listAnalogIn, slot, ch);
}

int getIndexRelayBySlotAndCh(int slot)
{
    for (int i = 0; i < listRelays.size(); ++i) {
        if (listRelays.at(i)->slot == slot && listRelays.at(i)->number == 0)
            return i;
    }
    return -1;
}

QList<Transaction> queueTransaction;

namespace {
// Signalled under mQTr when a reply joins the queue or the loop must end.
QWaitCondition queueChanged;
// The longest idle wait: an interruption request of the thread wakes nobody
// (the shutdown calls finish(), which does). Replies come in bursts every
// 500 ms; a shorter wait woke the thread between them for nothing.
constexpr unsigned long idleWaitMs = 1000;
} // namespace

parserObject::parserObject(QObject* parent)
    : QObject(parent)
{
}

bool parserObject::IsEmptyQueue() const
{
    cRankedLocker locker(&mQTr);
    return queueTransaction.isEmpty();
}

void parserObject::getTransFromWorkerSlot(Transaction& tr)
{
    cRankedLocker locker(&mQTr);
    if (queueTransaction.size() > 100)
        qCDebug(lcModules) << "parserQueue is over 100!!!";
    queueTransaction.append(tr);
    queueChanged.wakeAll();
}

void parserObject::run()
{
    // The flag is not cleared here: a finish() that came before the thread got
    // going must still end the loop. An interruption request of the thread
    // ends it as well. While the queue is empty the loop sleeps on it.
    QThread* self = QThread::currentThread();
    while (!stop && !self->isInterruptionRequested()) {
        bool have = false;
        Transaction tr;
        {
            cRankedLocker locker(&mQTr);
            if (queueTransaction.isEmpty() && !stop)
                locker.wait(queueChanged, idleWaitMs);
            if (!queueTransaction.isEmpty()) {
                tr = queueTransaction.takeFirst();
                have = true;
            }
        }
        ++m_turns;
        // One reply per turn.
        if (have)
            handleReply(tr);
    }
}

void parserObject::finish()
{
    cRankedLocker locker(&mQTr);
    stop = true;
    queueChanged.wakeAll();
}

int parserObject::channelPosition(const QString& name)
{
    if (!name.startsWith(QLatin1String("chan")) || name.size() < 5)
        return -1;
    const QChar digit = name.at(4);
    return digit.isDigit() ? digit.digitValue() : -1;
}

void parserObject::ParserSteelChannel(const Transaction& tr, int ch)
{
    cRankedLocker locker(&mListSteel);
    for (cSteel* steel : listSteel) {
        if (steel->moduleSlot == tr.slot && steel->moduleChannel == ch) {
            Transaction copy(tr);
            steel->parserSteel(copy);
            return;
        }
    }
}

void parserObject::handleReply(Transaction& tr)
{
    if (tr.slot == 0 || tr.slot > 6)
        return;
    cDevice* device = nullptr;
    {
        cRankedLocker locker(&mListDev);
        if (tr.slot <= listDevice.size()) {
            device = listDevice.at(tr.slot - 1);
            device->markPresent();
        }
    }
    const QString name = cRegistersMap::getNameByOffset(tr.offset);
    if (name.startsWith(QLatin1String("chan"))) {
        const int position = channelPosition(name);
        if (!device || position < 0)
            return;
        // Read without mListDev: the type only picks the list to look in.
        switch (moduleKinds::info(device->deviceType).list) {
        case ChannelListKind::AnalogIn:
            deliverToChannel(listAnalogIn, mListAnalogIn, tr, position);
            break;
        case ChannelListKind::Steel:
            ParserSteelChannel(tr, position);
            break;
        case ChannelListKind::Freq:
            deliverToChannel(listFreq, mListFreq, tr, position);
            break;
        default:
            // Analog-output and display-board registers are not read back.
            break;
        }
    } else if (!name.isEmpty() && device) {
        cRankedLocker locker(&mListDev);
        device->parseDeviceParam(tr);
    }
}
