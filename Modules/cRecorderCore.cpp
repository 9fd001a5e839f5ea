#include "Modules/cRecorderCore.h"

#include "Archive/cCounterRestore.h"
#include "Archive/cSteelMeasureFile.h"
#include "Channels/ChannelOptions.h"
#include "Channels/Tablo.h"
#include "Channels/analogOutput.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cRelay.h"
#include "Channels/cSteel.h"
#include "Core/cWorkerThread.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "Drivers/cClockTimer.h"
#include "Drivers/worker.h"
#include "LookupTable/cRegistersMap.h"
#include "Modules/cDevice.h"
#include "Modules/cModuleComplement.h"
#include "Modules/parserObject.h"

#include <QThread>

#include <algorithm>

namespace {

// Deletes the objects of a registry list under its mutex and empties it.
template <typename T> void deleteAll(QList<T*>& list)
{
    QList<T*> taken;
    {
        cRankedLocker locker(&mutexOf(list));
        taken.swap(list);
    }
    qDeleteAll(taken);
}

} // namespace

cRecorderCore::cRecorderCore(QObject* parent)
    : QObject(parent)
{
    // The channel floors reach the archive's files through these.
    cSteel::setMeasurementStore(&cSteelMeasureFile::storeMeasurement);
    cChannelsSettingsFile::setCounterLoader(&cCounterRestore::settingsLoader);
}

cRecorderCore::~cRecorderCore()
{
    shutdown();
}

void cRecorderCore::startBus(const QString& port)
{
    auto bus = std::make_unique<worker>(nullptr, port);
    // Connected before the thread runs: run() reports a failed opening first.
    connect(bus.get(), &worker::ModbusConnectionError, this, &cRecorderCore::busConnectionError);
    m_bus = std::make_unique<cWorkerThread>(std::move(bus));
    connect(m_bus->thread(), &QThread::started, busWorker(), &worker::run);
    m_bus->start(QThread::NormalPriority);
}

void cRecorderCore::startParser()
{
    // Its loop also ends on the thread's interruption request, which
    // stopThread makes at shutdown.
    m_parser = std::make_unique<cWorkerThread>(std::make_unique<parserObject>());
    connect(m_parser->thread(), &QThread::started, parser(), &parserObject::run);
    if (worker* bus = busWorker())
        connect(bus, &worker::transReply, parser(), &parserObject::getTransFromWorkerSlot,
            Qt::DirectConnection);
    m_parser->start(QThread::NormalPriority);
}

worker* cRecorderCore::busWorker() const
{
    return m_bus ? m_bus->worker<worker>() : nullptr;
}

parserObject* cRecorderCore::parser() const
{
    return m_parser ? m_parser->worker<parserObject>() : nullptr;
}

void cRecorderCore::createModules()
{
    m_ownsRegistry = true;
    slotTypes.clear();
    // The parser thread already runs and reads the list.
    cRankedLocker locker(&mListDev);
    for (int i = 0; i < slotCount; ++i) {
        auto* device = new cDevice();
        device->setSlot(static_cast<unsigned char>(i + 1));
        if (worker* bus = busWorker())
            connect(
                device, &cDevice::updateParam, bus, &worker::addTransInQueue, Qt::DirectConnection);
        listDevice.append(device);
        slotTypes.append(0);
    }
    m_detection = new cClockTimer(this);
    connect(m_detection, &cClockTimer::timeout, this, &cRecorderCore::updateDevicesComplect);
    // A module found hands out its objects at once rather than at the next
    // detection tick; before detection starts (the channels do not exist
    // yet) the first tick does it.
    for (cDevice* device : listDevice)
        connect(device, &cDevice::moduleTypeAdopted, this, [this] {
            if (m_detection && m_detection->isActive())
                updateDevicesComplect();
        });
    // Every slot is asked at once; the watchdog asks again only after its
    // period of silence.
    m_searchStartedMs = cClock::currentMonotonicMSecs();
    cModuleComplement::setSearching(true);
    for (cDevice* device : listDevice)
        device->probe();
}

void cRecorderCore::createRelays()
{
    m_ownsRegistry = true;
    RelayControlOffset = cRegistersMap::getOffsetByName(QStringLiteral("RelayControl"));
    cRankedLocker locker(&mListRelay);
    for (int i = 0; i < relayCount; ++i)
        listRelays.append(new cRelay(static_cast<unsigned char>(i), 0));
}

void cRecorderCore::createAnalogInputs()
{
    m_ownsRegistry = true;
    cRankedLocker locker(&mListAnalogIn);
    for (int i = 0; i < analogInCount; ++i) {
        auto* input = new ChannelOptions();
        input->setNumber(i + 1);
        input->setSlotChannel(i % 4);
        // Requests are queued in the emitting thread.
        if (busWorker())
            connect(input, &ChannelOptions::sendToWorker, busWorker(), &worker::addTransInQueue,
                Qt::DirectConnection);
        listAnalogIn.append(input);
        input->setListMutex(&mListAnalogIn);
    }
}

void cRecorderCore::createFrequencyInputs()
{
    m_ownsRegistry = true;
    cRankedLocker locker(&mListFreq);
    for (int i = 0; i < freqCount; ++i) {
        auto* input = new cFreqChannel();
        input->setCurrentValue(0);
        input->setNumber(i + 1);
        input->setSlotChannel(i % 6);
        // Requests are queued in the emitting thread.
        if (busWorker())
            connect(input, &cFreqChannel::sendToWorker, busWorker(), &worker::addTransInQueue,
                Qt::DirectConnection);
        listFreq.append(input);
        input->setListMutex(&mListFreq);
    }
}

void cRecorderCore::createAnalogOutputs()
{
    m_ownsRegistry = true;
    cRankedLocker locker(&mListAnalogOut);
    for (int i = 0; i < analogOutCount; ++i) {
        auto* output = new analogOutput();
        output->setNumber(i + 1);
        output->setSlotChannel(i % 4);
        if (busWorker())
            connect(output, &analogOutput::sendToWorker, busWorker(), &worker::addTransInQueue,
                Qt::DirectConnection);
        listAnalogOut.append(output);
        output->setListMutex(&mListAnalogOut);
    }
}

void cRecorderCore::createSteel()
{
    m_ownsRegistry = true;
    std::copy(std::begin(defTech), std::end(defTech), std::begin(steelTech));
    cSteel::countSteel = 0;
    Tablo::countTablo = 0;
    cRankedLocker locker(&mListSteel);
    for (int i = 0; i < steelCount; ++i) {
        auto* steel = new cSteel();
        steel->moduleChannel = (i % 2) * 2;
        steel->technology = &steelTech[i];
        connect(steel, &cSteel::signalDevicesPause, this, &cRecorderCore::devicesPause);
        listSteel.append(steel);

        auto* tablo = new Tablo();
        tablo->boardChannel = i % 4;
        listTablo.append(tablo);

        // Requests are queued in the emitting thread.
        if (busWorker()) {
            connect(steel, &cSteel::sendTransToWorker, busWorker(), &worker::addTransInQueue,
                Qt::DirectConnection);
            connect(tablo, &Tablo::sendTransToWorker, busWorker(), &worker::addTransInQueue,
                Qt::DirectConnection);
        }
    }
}

void cRecorderCore::startDetection(int edition, int intervalMs)
{
    m_edition = edition;
    if (!m_detection)
        return;
    m_detection->start(intervalMs);
    // The modules that answered the start-up probes get their objects now,
    // before the first view is shown, not a period later.
    updateDevicesComplect();
}

void cRecorderCore::updateDevicesComplect()
{
    const QByteArray types = cModuleComplement::update(m_edition);
    if (!types.isEmpty())
        emit slotTypesChanged(types);
    if (!cModuleComplement::searching())
        return;
    // A slot still silent after its watchdog has asked it again holds no
    // module: the search is over.
    const bool allFound = slotTypes.size() == slotCount && !slotTypes.contains(0);
    const int interval = m_detection ? m_detection->interval() : 0;
    if (allFound
        || cClock::currentMonotonicMSecs() - m_searchStartedMs
            >= cDevice::scaled(cDevice::watchdogPeriod) + interval)
        cModuleComplement::setSearching(false);
}

void cRecorderCore::devicesPause(int num, bool f)
{
    cModuleComplement::pause(num, f);
}

void cRecorderCore::stopThread(QThread* thread)
{
    cWorkerThread::stopThread(thread);
}

void cRecorderCore::shutdown()
{
    if (m_detection)
        m_detection->stop();
    if (m_searchStartedMs >= 0) {
        m_searchStartedMs = -1;
        cModuleComplement::setSearching(false);
    }
    // Every thread ends before the object moved into it goes.
    if (worker* bus = busWorker())
        bus->finish();
    if (parserObject* p = parser())
        p->finish();
    if (m_bus)
        m_bus->stop();
    if (m_parser)
        m_parser->stop();
    m_parser.reset();
    {
        // Replies the stopped parser did not take belong to no one now.
        cRankedLocker locker(&mQTr);
        queueTransaction.clear();
    }
    m_bus.reset();

    if (!m_ownsRegistry)
        return;
    m_ownsRegistry = false;
    deleteAll(listDevice);
    slotTypes.clear();
    deleteAll(listAnalogIn);
    deleteAll(listFreq);
    deleteAll(listAnalogOut);
    {
        cRankedLocker locker(&mListSteel);
        qDeleteAll(listTablo);
        listTablo.clear();
    }
    deleteAll(listSteel);
    deleteAll(listRelays);
}
