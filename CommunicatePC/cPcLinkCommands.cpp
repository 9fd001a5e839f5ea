/*
 * Carries out what a connected PC asks for. handle takes a decoded message, dispatch finds the
 * handler by its tag, and the handler reads the items by position. The usual path is to check the
 * items, change the shared lists or systemOptions under their mutex, release it, write the
 * settings file and signal the views. While the settings are held, messages wait in m_held and run
 * later in order of arrival. The marker archive is the one exchange that spans several messages:
 * m_receivingArchive, m_archive and m_archiveTooLarge serve the way in, m_offset the way out.
 */
#include "CommunicatePC/cPcLinkCommands.h"
#include "Core/cLogCategories.h"

#include "Archive/cArchiveCodec.h"
#include "Archive/cArchiveFileWork.h"
#include "Channels/ChannelOptions.h"
#include "Channels/Ustavka.h"
#include "Channels/analogOutput.h"
#include "Channels/cChannelLists.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cListChanges.h"
#include "Channels/cMathChannel.h"
#include "Channels/cMb_channel.h"
#include "Channels/cParrentChannel.h"
#include "Channels/cRelay.h"
#include "Channels/cSpanFit.h"
#include "Channels/cSteel.h"
#include "Channels/cSteelTechRules.h"
#include "CommunicatePC/cNetworkConfig.h"
#include "CommunicatePC/cPcLinkCodec.h"
#include "CommunicatePC/cPcLinkMessages.h"
#include "Core/Edition.h"
#include "Core/cLineSettingsRules.h"
#include "Core/cLogger.h"
#include "Core/registry.h"
#include "Drivers/cBacklight.h"
#include "Drivers/cClock.h"
#include "Drivers/cClockSetter.h"
#include "Drivers/cCommandRunner.h"
#include "Drivers/cPlatformPaths.h"
#include "Settings/cAppOptionsFile.h"
#include "Settings/cAppRecords.h"
#include "Settings/cAtomicWriter.h"
#include "Settings/cChannelRecords.h"
#include "Settings/cChannelsSettingsFile.h"
#include "Settings/cFileManager.h"
#include "Settings/cMetkaArchiveFile.h"
#include "Settings/cMetkaOptionsFile.h"
#include "Settings/cModbusChannelRecord.h"
#include "Settings/cSettingsHold.h"
#include "Settings/cSteelRecords.h"
#include "Settings/cSteelSettingsFile.h"
#include "Settings/cSystemOptionsFile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QThreadPool>

#include <cmath>

namespace {

const QString failChannels = QStringLiteral("Ошибка записи в файл настроек");
const QString failApp = QStringLiteral("Ошибка записи в файл настроек приложения");
const QString failSystem = QStringLiteral("Ошибка записи в файл системных настроек");
const QString failSteel = QStringLiteral("Ошибка записи в файл настроек ");

void writeChannels()
{
    const QString path = cChannelsSettingsFile::path();
    cFileManager::reportWrite(cChannelsSettingsFile::write(path), failChannels + path);
}

// withPath changes just the failure text; the same file is written either way.
void writeApp(bool withPath)
{
    const QString path = cAppOptionsFile::path();
    cFileManager::reportWrite(cAppOptionsFile::write(path), withPath ? failApp + path : failApp);
}

// Takes mSysOpt itself, so the handlers close their own locked block before they call it.
void writeSystem()
{
    const QString path = QStringLiteral("./systemoptions.txt");
    int result;
    {
        // Held while the record is written out, so that no other thread changes a field halfway;
        // the result is reported after the release.
        cRankedLocker locker(&mSysOpt);
        result = cSystemOptionsFile::write(path, &systemOptions);
    }
    cFileManager::reportWrite(result, failSystem + path);
}

void writeSteel()
{
    const QString path = cSteelSettingsFile::path();
    cFileManager::reportWrite(cSteelSettingsFile::write(path), failSteel + path);
}

bool steelEdition()
{
    // The edition is returned as a copy and the mutex released, so callers go on to take the list
    // mutexes without holding this one.
    cRankedLocker locker(&mSysOpt);
    return editions::isSteel(systemOptions.TypeRavelstock);
}

// listRelays changes only in the GUI thread, where the commands run.
bool steelRecordsAcceptable(const QJsonObject& steel, const QJsonObject& tech)
{
    return cSteelTechRules::acceptableInput(steel, listRelays.size())
        && cSteelTechRules::acceptable(tech);
}

// A whole steel settings file from the PC: every input and technology record
// within the dialog's limits.
bool steelFileAcceptable(const QJsonObject& file)
{
    // A missing list reads as an empty array and is passed over. An entry that is not an object
    // becomes an empty one and has to pass the same test.
    for (const QJsonValue v : file.value(QLatin1String("Steels")).toArray())
        if (!cSteelTechRules::acceptableInput(v.toObject(), listRelays.size()))
            return false;
    for (const QJsonValue v : file.value(QLatin1String("Technologies")).toArray())
        if (!cSteelTechRules::acceptable(v.toObject()))
            return false;
    return true;
}

// A JSON text from the PC as an object. Text that is not a JSON object is
// refused: applied as an empty object it would reset the record's fields.
bool parseObject(const QByteArray& utf8, QJsonObject* object)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    // Both tests are needed: "[1]" parses without an error but holds an array. On failure the
    // caller's object stays as it was.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    *object = doc.object();
    return true;
}

} // namespace

cPcLinkCommands::cPcLinkCommands(QObject* parent)
    : QObject(parent)
{
}

// Clears the incoming archive alone; m_offset belongs to the outgoing one and is left as it is.
void cPcLinkCommands::reset()
{
    m_receivingArchive = false;
    m_archiveTooLarge = false;
    m_archive.clear();
}

void cPcLinkCommands::handle(const cPcLinkMessage& message)
{
    // m_held is tested as well as the hold: after a release the replay is still queued, and a
    // message run at once would overtake the older ones.
    if (m_held.isEmpty() && !cSettingsHold::instance()->isHeld()) {
        dispatch(message);
        return;
    }
    // When the queue is full the newest message is lost and those already waiting keep their
    // order.
    if (m_held.size() >= maxHeldMessages) {
        qCWarning(lcPcLink) << "PC link: held message dropped" << message.tag;
        return;
    }
    m_held.append(message);
    // Unique, so that many held messages still cause one replay; queued, so that the replay runs
    // from the event loop after the code that released the hold has returned.
    connect(cSettingsHold::instance(), &cSettingsHold::released, this, &cPcLinkCommands::replayHeld,
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
}

void cPcLinkCommands::replayHeld()
{
    if (cSettingsHold::instance()->isHeld())
        return; // held again meanwhile: the next release replays
    // Disconnected before the replay; the next message that has to wait connects again.
    disconnect(
        cSettingsHold::instance(), &cSettingsHold::released, this, &cPcLinkCommands::replayHeld);
    const QList<cPcLinkMessage> held = std::move(m_held);
    // The member list is emptied before the loop, so nothing a handler sets off can change the
    // list being walked.
    m_held.clear();
    for (const cPcLinkMessage& message : held)
        dispatch(message);
}

const QHash<QByteArray, cPcLinkCommands::Handler>& cPcLinkCommands::handlers()
{
    using C = cPcLinkCommands;
    using I = const Items&;
    // Built once, on the first call, and shared by all objects of the class, which is why the
    // handlers capture nothing and are given the object. The tags are matched byte for byte with
    // what the PC sends, so their spelling, "MetkaArchiveComleted" included, is part of the
    // protocol.
    static const QHash<QByteArray, Handler> table {
        { "SlotTypes",
            [](C& c, I) {
                // One byte for each slot, in the order of slotTypes.
                QByteArray bytes;
                for (int type : qAsConst(slotTypes))
                    bytes.append(char(type));
                emit c.reply(cPcLinkMessages::slotTypes(bytes));
            } },
        { "PrepareCurrentArchiveFile", [](C& c, I) { c.prepareCurrentArchiveFile(); } },
        { "PrepareLogFile", [](C& c, I) { c.prepareLogFile(); } },
        { "DateTimeSet", [](C& c, I items) { c.setClock(items.value(0).toDateTime()); } },
        { "DateTimeIndexes", [](C& c, I items) { c.dateTimeIndexes(items); } },
        { "AddChannel", [](C& c, I items) { c.addChannel(items); } },
        { "DeleteChannel", [](C& c, I items) { c.deleteChannel(items); } },
        { "ImportChannelOptions", [](C& c, I items) { c.importChannelOptions(items); } },
        { "ChannelSettings", [](C& c, I items) { c.channelSettings(items); } },
        { "SteelSettings", [](C& c, I items) { c.steelSettings(items); } },
        { "ResetCounter", [](C& c, I items) { c.resetCounter(items); } },
        { "RelaySettings", [](C& c, I items) { c.relaySettings(items); } },
        { "AddUstavka", [](C& c, I) { c.addUstavka(); } },
        { "DeleteUstavka", [](C& c, I items) { c.deleteUstavka(items); } },
        { "UstavkaSettings", [](C& c, I items) { c.ustavkaSettings(items); } },
        { "AddGroup", [](C& c, I) { c.addGroup(); } },
        { "DeleteGroup", [](C& c, I items) { c.deleteGroup(items); } },
        { "GroupSettings", [](C& c, I items) { c.groupSettings(items); } },
        { "GraphSettings", [](C& c, I items) { c.graphSettings(items); } },
        { "Brightness", [](C& c, I items) { c.brightness(items); } },
        { "ExtModbusSettings", [](C& c, I items) { c.extModbusSettings(items); } },
        { "ExtModbusMasterSettings", [](C& c, I items) { c.extModbusMasterSettings(items); } },
        { "LockState", [](C& c, I items) { c.lockState(items); } },
        { "SetHostname", [](C& c, I items) { c.setHostname(items); } },
        { "AddMnemo", [](C& c, I) { c.addMnemo(); } },
        { "MetkaSettings", [](C& c, I items) { c.metkaSettings(items); } },
        { "MetkaArchiveRequestServer", [](C& c, I) { c.metkaArchiveServer(true); } },
        { "MetkaArchiveServer", [](C& c, I) { c.metkaArchiveServer(false); } },
        { "MetkaArchiveRequestClient",
            [](C& c, I) {
                // Drops what an unfinished transfer left behind. It has to come before the flag is
                // set, since reset clears that too.
                c.reset();
                c.m_receivingArchive = true;
                emit c.reply(cPcLinkCodec::words({ "MetkaArchiveRequestClient" }));
            } },
        { "MetkaArchiveClient", [](C& c, I items) { c.metkaArchiveClient(items); } },
        { "MetkaArchiveComleted", [](C& c, I) { c.metkaArchiveCompleted(); } },
        // "UpdateSteelArchiveList" has no effect.
    };
    return table;
}

void cPcLinkCommands::dispatch(const cPcLinkMessage& message)
{
    // An unknown tag gives an empty handler, and the message is passed over without an answer.
    // Handlers read items with value(), which yields an invalid variant past the end, so a missing
    // item arrives as 0, false or empty text and has to be caught by the handler's own checks.
    if (const Handler handler = handlers().value(message.tag))
        handler(*this, message.items);
}

// The copies run on the thread pool, off the GUI thread.
void cPcLinkCommands::prepareCurrentArchiveFile()
{
    // The time is taken once, so that both paths name the same hour even when the hour turns
    // between these lines.
    const QDateTime now = cClock::currentDateTime();
    const QString hourName = cArchiveCodec::hourName(now);
    const QString current = cArchiveCodec::currentHourPath(now);
    const QString finished = cArchiveCodec::finishedHourPath(cArchiveCodec::baseFolder(), hourName);
    // Joined with what "data/" holds of the hour: an earlier run of it there
    // is kept, not replaced.
    QThreadPool::globalInstance()->start(
        [current, finished] { cArchiveFileWork::copyRunningHour(current, finished); });
}

void cPcLinkCommands::prepareLogFile()
{
    const QString target = cPlatformPaths::archiveFolder() + QStringLiteral("Log.txt");
    // The path is captured by value because the job may run after this function has returned.
    QThreadPool::globalInstance()->start([target] {
        // QFile::copy does not overwrite, so with the old copy in place the PC would go on getting
        // the previous log.
        QFile::remove(target);
        QFile::copy(QStringLiteral("./Log.txt"), target);
    });
}

void cPcLinkCommands::setClock(const QDateTime& moment)
{
    // One setter per request, so a second request never waits for the first.
    auto* setter = new cClockSetter(this);
    // A setter at work outlives this call and removes itself through finished. One whose set
    // returns false is deleted right below.
    connect(setter, &cClockSetter::finished, setter, &QObject::deleteLater);
    if (!setter->set(moment))
        delete setter;
}

void cPcLinkCommands::dateTimeIndexes(const Items& items)
{
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.TimeFormatIndex = items.value(0).toInt();
        systemOptions.DateFormatIndex = items.value(1).toInt();
    }
    writeSystem();
}

void cPcLinkCommands::addChannel(const Items& items)
{
    const int kind = items.value(0).toInt();
    // The PC can add channels of these two kinds; a request for another kind ends here, with
    // nothing written.
    if (kind != TypeModbus && kind != TypeMath)
        return;
    if (!cListChanges::addChannel(InputTypes(kind)))
        return;
    writeApp(true);
    emit updateVisual();
}

void cPcLinkCommands::deleteChannel(const Items& items)
{
    const int kind = items.value(0).toInt();
    const int index = items.value(1).toInt();
    // A message without items reads as kind 0 and index 0, and is stopped by the kind.
    if (kind == 0 || index < 0)
        return;
    if (kind == TypeModbus || kind == TypeMath)
        cListChanges::removeChannel(InputTypes(kind), index);
    writeApp(false);
    emit updateVisual();
}

void cPcLinkCommands::importChannelOptions(const Items& items)
{
    const QByteArray text = items.value(0).toByteArray();
    QJsonObject object;
    if (!parseObject(text, &object))
        return;
    // The same tag carries a different file in the steel edition, with its own checks, path and
    // lists.
    if (steelEdition()) {
        if (!steelFileAcceptable(object))
            return;
        const QString path = cSteelSettingsFile::path();
        // The file is written first and the lists are then read from it, so memory follows what is
        // stored. When the write fails, the lists keep their old values.
        if (cFileManager::reportWrite(cFileManager::writeFile(object, path), failSteel + path)
            != cFileManager::Written)
            return;
        cSteelSettingsFile::read(path);
        // Taken after the read, for the sending alone. List entries may be null, hence the test in
        // the loop.
        cRankedLocker locker(&mListSteel);
        for (cSteel* steel : qAsConst(listSteel))
            if (steel && steel->IsEnable())
                steel->sendSteelConfig();
        return;
    }
    const QString path = cChannelsSettingsFile::path();
    if (cFileManager::reportWrite(cFileManager::writeFile(object, path), failChannels + path)
        != cFileManager::Written)
        return;
    cChannelsSettingsFile::read(path);
    {
        // The block releases this mutex before mListFreq is taken, so the two are not held
        // together.
        cRankedLocker locker(&mListAnalogIn);
        for (ChannelOptions* input : qAsConst(listAnalogIn))
            if (input && input->enabled)
                input->sendChannelSettings();
    }
    cRankedLocker locker(&mListFreq);
    for (cFreqChannel* input : qAsConst(listFreq))
        if (input && input->enabled)
            input->sendFreqSettings();
}

void cPcLinkCommands::channelSettings(const Items& items)
{
    const int kind = items.value(0).toInt();
    const int index = items.value(1).toInt();
    QJsonObject record;
    // The record comes as a QString, while the JSON parser wants UTF-8.
    if (!parseObject(items.value(2).toString().toUtf8(), &record))
        return;
    if (kind == 0 || index < 0)
        return;
    // The channel's list mutex is held while the record is applied: the
    // Modbus slave and the views read the same fields from their threads.
    switch (kind) {
    case TypeAnalog:
        cChannelLists::modifyAs<ChannelOptions>(TypeAnalog, index,
            [&](ChannelOptions& c) { cChannelRecords::unpackAnalogIn(c, record); });
        break;
    case TypeMath: {
        // A formula the keyboard could not type is refused with the whole
        // record, and the PC is told.
        const QString formula = record.value(QLatin1String("MathString")).toString();
        // Set inside the lambda and read after it, so the answer to the PC is sent once modifyAs
        // has returned.
        bool refused = false;
        cChannelLists::modifyAs<cMathChannel>(TypeMath, index, [&](cMathChannel& c) {
            // The formula is tried before the other fields, so a refused one leaves them
            // unchanged. A record without "MathString" skips the trial and just updates the rest.
            refused = record.contains(QLatin1String("MathString")) && !c.SetMathEquation(formula);
            if (!refused)
                cAppRecords::unpackMathChannel(c, record);
        });
        if (refused) {
            emit reply(cPcLinkCodec::errorFlag("WrongFormula", "ChannelSettings"));
            // Leaves before the file is written and the views are signalled, as nothing has
            // changed.
            return;
        }
        break;
    }
    case TypeFreq:
        cChannelLists::modifyAs<cFreqChannel>(
            TypeFreq, index, [&](cFreqChannel& c) { cChannelRecords::unpackFreq(c, record); });
        break;
    case TypeModbus:
        cChannelLists::modifyAs<cMb_channel>(
            TypeModbus, index, [&](cMb_channel& c) { cModbusChannelRecord::unpack(c, record); });
        break;
    case TypeAnalogOut:
        cChannelLists::modifyAs<analogOutput>(TypeAnalogOut, index,
            [&](analogOutput& c) { cChannelRecords::unpackAnalogOut(c, record); });
        break;
    default:
        break;
    }
    // The settings are split over two files: analog inputs, frequency inputs and analog outputs
    // are in the channels file, Modbus and maths channels in the application file.
    if (kind == TypeAnalog || kind == TypeFreq || kind == TypeAnalogOut)
        writeChannels();
    else
        writeApp(false);
    emit updateChannelVisual();
}

void cPcLinkCommands::steelSettings(const Items& items)
{
    const int index = items.value(0).toInt();
    QJsonObject object;
    if (!parseObject(items.value(1).toString().toUtf8(), &object))
        return;
    // The text holds two objects, "Steel" for the input and "Tech" for its technology. A missing
    // one reads as empty and goes through the same limits.
    const QJsonObject steelRecord = object.value(QLatin1String("Steel")).toObject();
    const QJsonObject techRecord = object.value(QLatin1String("Tech")).toObject();
    // The same limits as the panel's dialog: a record the dialog could not
    // have saved is refused whole.
    if (!steelRecordsAcceptable(steelRecord, techRecord))
        return;
    {
        // One lock spans the index test, both unpackings and the sending, so the list cannot
        // change between them. It ends before the file is written.
        cRankedLocker locker(&mListSteel);
        if (index < 0 || index >= listSteel.size() || !listSteel.at(index))
            return;
        if (!cSteelRecords::unpackSteelSettings(index, steelRecord))
            return;
        cSteel* steel = listSteel.at(index);
        // The technology is looked up after the input record is unpacked, so if that record picks
        // another one, the technology values go to the new choice.
        if (!steel->technology
            || !cSteelRecords::unpackSteelTechnologies(steel->technology->NumTech, techRecord))
            return;
        steel->sendSteelConfig();
    }
    writeSteel();
}

void cPcLinkCommands::resetCounter(const Items& items)
{
    cChannelLists::modifyAs<ChannelOptions>(
        TypeAnalog, items.value(0).toInt(), [](ChannelOptions& input) {
            // Worked on as a copy and put back, so the other fields of the counter keep their
            // values. The total and the current counter value are stored apart, so both are set to
            // zero.
            Counter counter = input.getCounter();
            counter.totalValue = 0;
            input.setCounter(counter);
            input.setCounterValue(0);
        });
}

void cPcLinkCommands::relaySettings(const Items& items)
{
    const int index = items.value(0).toInt();
    {
        cRankedLocker locker(&mListRelay);
        // Tested under the same lock as the use below, so the index cannot go stale in between.
        if (index < 0 || index >= listRelays.size() || !listRelays.at(index))
            return;
        // toInt reads a bool item as 0 or 1, so the message may carry either a bool or a number.
        listRelays.at(index)->inverse = items.value(1).toInt() != 0;
    }
    writeChannels();
}

void cPcLinkCommands::addUstavka()
{
    if (!cListChanges::addSetpoint())
        return;
    writeApp(true);
}

void cPcLinkCommands::deleteUstavka(const Items& items)
{
    const int index = items.value(0).toInt();
    // The negative index is ruled out first, so removeSetpoint is not called with one. When
    // nothing is removed, no file is written.
    if (index < 0 || !cListChanges::removeSetpoint(index))
        return;
    writeApp(true);
    emit updateVisual();
}

void cPcLinkCommands::ustavkaSettings(const Items& items)
{
    const int index = items.value(0).toInt();
    QJsonObject record;
    if (!parseObject(items.value(1).toString().toUtf8(), &record))
        return;
    {
        cRankedLocker locker(&mListUstvok);
        // The PC's index may refer to a list that has changed since it last read it; such a record
        // is ignored.
        if (index < 0 || index >= listUstavok.size())
            return;
        cAppRecords::unpackUstavka(index, record);
    }
    writeApp(true);
    emit updateVisual();
}

void cPcLinkCommands::addGroup()
{
    if (!cListChanges::addGroup())
        return;
    writeApp(false);
    emit updateVisual();
}

void cPcLinkCommands::deleteGroup(const Items& items)
{
    const int index = items.value(0).toInt();
    if (index < 0 || index >= listGroup.size())
        return;
    // The group leaves the list before it is passed to retireRecords, and nothing is deleted here.
    // The groups behind it move up one place: after group 2 is deleted, index 2 means the former
    // group 3.
    cChannelLists::retireRecords(QList<GroupChannels*> { listGroup.takeAt(index) });
    writeApp(false);
    emit updateVisual();
}

void cPcLinkCommands::groupSettings(const Items& items)
{
    const int index = items.value(0).toInt();
    if (index < 0 || index >= listGroup.size() || !listGroup.at(index))
        return;
    GroupChannels* group = listGroup.at(index);
    group->enabled = items.value(1).toBool();
    group->name = items.value(2).toString();
    const QByteArray kinds = items.value(3).toByteArray();
    const QByteArray indexes = items.value(4).toByteArray();
    // The two byte arrays run side by side, kind and index of the same place. The loop ends at the
    // shorter one, and the places beyond it keep their channels. uchar is needed because char may
    // be signed: the byte 0xC8 has to read as 200, not as -56.
    for (int m = 0; m < GroupChannels::placeCount && m < kinds.size() && m < indexes.size(); ++m)
        group->channels[m] = qMakePair(InputTypes(uchar(kinds.at(m))), int(uchar(indexes.at(m))));
    writeApp(false);
    emit updateVisual();
}

void cPcLinkCommands::graphSettings(const Items& items)
{
    const int span = items.value(0).toInt();
    const int display = items.value(2).toInt();
    const int cycle = items.value(4).toInt();
    // The ranges the graph settings page allows.
    if (span < 180 || span > 86400 || display < 0 || display > 7 || cycle < 0 || cycle > 3600)
        return;
    bool master;
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.XRange = span;
        systemOptions.Arrows = items.value(1).toBool();
        systemOptions.Display = display;
        systemOptions.Autoscale = items.value(3).toBool();
        systemOptions.GroupChangeCycle = cycle;
        // Copied out under the lock because fit below runs without it.
        master = systemOptions.TypeModbusRTU == 2;
    }

    // When fit returns false, the channel and application files are left alone; the system options
    // are written in both cases.
    if (cSpanFit::fit(span, master)) {
        writeChannels();
        writeApp(false);
    }
    writeSystem();
    emit updateVisual();
}

void cPcLinkCommands::brightness(const Items& items)
{
    {
        cRankedLocker locker(&mSysOpt);
        // update is given systemOptions itself, not a copy, so it has to run under the mutex.
        cBacklight::update(systemOptions, items.value(0).toInt());
    }
    writeSystem();
}

void cPcLinkCommands::extModbusSettings(const Items& items)
{
    // The address comes as a signed byte and the port as a signed 16-bit
    // number; both are read back unsigned, as the page sent them.
    const int address = quint8(items.value(0).toInt());
    const int baud = items.value(1).toInt();
    const int parity = items.value(2).toInt();
    // A port above 32767 arrives negative: 50200 travels as -15336, and the cast gives 50200
    // again. In the same way the address 200 travels as -56.
    const int port = quint16(items.value(3).toInt());
    // An empty fault text means that the line is accepted. The test comes before the lock, so a
    // refused line changes nothing.
    if (!cLineSettingsRules::slaveLineFault(address, baud, parity, port).isEmpty())
        return;
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.Modbus.Addr = quint8(address);
        systemOptions.Modbus.Baudrate = baud;
        systemOptions.Modbus.Parity = parity;
        systemOptions.Modbus.Port = quint16(port);
    }
    writeSystem();
    // Emitted after the mutex is released, so whoever reopens the line can read the new values
    // under it.
    emit needModbusReinit();
}

void cPcLinkCommands::extModbusMasterSettings(const Items& items)
{
    // Filled aside and assigned as a whole, so a refused line leaves the stored one untouched.
    modbusMasterSettings line;
    line.Baudrate = items.value(0).toInt();
    line.Parity = items.value(1).toInt();
    if (!cLineSettingsRules::isMasterLine(line))
        return;
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.ModbusMaster = line;
    }
    writeSystem();
    emit needModbusReinit();
}

void cPcLinkCommands::lockState(const Items& items)
{
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.ChannelSettingsLock = items.value(0).toBool();
    }
    writeSystem();
}

void cPcLinkCommands::setHostname(const Items& items)
{
    const QString name = items.value(0).toString();
    // Checked before both uses, since the name is stored and also becomes an argument of a system
    // tool.
    if (!cNetworkConfig::isHostname(name))
        return;
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.ethernet0.hostname = name;
    }
    // Started without waiting, so the name is saved whether or not the tool succeeds.
    cCommandRunner::runAsync(QStringLiteral("hostname"), { name }, this);
    writeSystem();
}

void cPcLinkCommands::addMnemo()
{
    // When no diagram was added, there is neither a file write nor a log entry.
    if (!cListChanges::addDiagram())
        return;
    writeApp(false);
    if (myLogger)
        myLogger->addMess(QStringLiteral("Меню > Добалена мнемосхема"), cLogger::KindInfo,
            cLogger::CategoryStructure);
}

void cPcLinkCommands::metkaSettings(const Items& items)
{
    QJsonObject object;
    if (!parseObject(items.value(0).toByteArray(), &object))
        return;
    const QString path = cMetkaOptionsFile::path();
    // Both marker files, the settings here and the archive in metkaArchiveCompleted, are written
    // under this mutex.
    cRankedLocker locker(&mListMetka);
    // The PC believes its settings stored unless told otherwise.
    if (cFileManager::reportWrite(cFileManager::writeFile(object, path), failApp)
        != cFileManager::Written)
        emit reply(cPcLinkCodec::errorFlag("NoOpenWriteFile", "MetkaSettings"));
}

// Sends the archive one chunk per request. "MetkaArchiveRequestServer" starts from the beginning,
// and each "MetkaArchiveServer" from the PC asks for the next piece. With two lines of 40 bytes,
// m_offset goes to 40 and then 80, and the third request is answered with "MetkaArchiveComleted".
void cPcLinkCommands::metkaArchiveServer(bool fresh)
{
    static const QByteArray tag("MetkaArchiveServer");
    const QString path = cMetkaArchiveFile::path();
    // A fresh start skips this test, because m_offset may still stand at the end of an earlier
    // transfer. An empty file therefore gives one empty chunk first, and the end is told on the
    // next request.
    if (!fresh && !cPcLinkCodec::hasMore(QFileInfo(path).size(), m_offset)) {
        emit reply(cPcLinkCodec::words({ "MetkaArchiveComleted" }));
        return;
    }
    // Opened again for each chunk, so no file stays open when the PC goes away in the middle.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        emit reply(cPcLinkCodec::errorFlag("NoOpenReadFile", tag));
        return;
    }
    emit reply(cPcLinkCodec::chunk(file, tag, fresh, &m_offset));
}

void cPcLinkCommands::metkaArchiveClient(const Items& items)
{
    const QByteArray chunk = items.value(0).toByteArray();
    if (m_receivingArchive) {
        // Tested before the append, so m_archive never grows past the limit.
        if (m_archive.size() + chunk.size() > maxMetkaArchiveBytes) {
            // Not stored: "MetkaArchiveComleted" then tells the PC so.
            reset();
            // Set after reset, which clears it. As reset also ends the receiving, the chunks that
            // still follow are dropped.
            m_archiveTooLarge = true;
        } else {
            m_archive.append(chunk);
        }
    }
    // Answered even when the chunk was dropped, so the PC can go on to its end message and learn
    // the result there.
    emit reply(cPcLinkCodec::words({ "MetkaArchiveClient" }));
}

void cPcLinkCommands::metkaArchiveCompleted()
{
    // After an overflow m_receivingArchive is already false, so the write below is skipped and
    // this value alone carries the failure on.
    bool written = !m_archiveTooLarge;
    const QString path = cMetkaArchiveFile::path();
    if (m_receivingArchive) {
        // The whole archive replaces the file at once, so a PC that goes away
        // in the middle leaves the previous archive whole.
        cRankedLocker locker(&mListMetka);
        written = cAtomicWriter::write(path, m_archive, cAtomicWriter::Backup::None);
    }
    if (!written)
        cFileManager::reportWrite(cFileManager::NotWritten, failApp + path);
    // Comes after the write, which needs m_archive, and before the answer, so that the next
    // transfer starts empty. The outcome is kept in the local variable.
    reset();
    // The PC believes its archive stored unless told otherwise.
    if (!written)
        emit reply(cPcLinkCodec::errorFlag("NoOpenWriteFile", "MetkaArchiveComleted"));
    else if (!listUserField.isEmpty())
        emit metkaArchiveReplaced();
}
