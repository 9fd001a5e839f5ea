/*
 * Defines the program's shared objects: the lists start empty, the service pointers null. A list
 * and its mutex are separate globals, tied together only by the two lookup functions here, one by
 * list kind and one by list address. The date and time formats are filled once the main window is
 * built, and the format functions fall back to a default until then.
 */
#include "Core/registry.h"

#include "Core/cLogger.h"

#include <cstdlib>

QList<cDevice*> listDevice;
QList<int> slotTypes;
QList<cRelay*> listRelays;
QList<ChannelOptions*> listAnalogIn;
QList<cFreqChannel*> listFreq;
QList<analogOutput*> listAnalogOut;
QList<cMathChannel*> listMath;
QList<cMb_channel*> listMbChannels;
QList<Ustavka*> listUstavok;
QList<GroupChannels*> listGroup;
QList<Mnemoschema*> listMnemoChemas;
QList<Metka*> listUserField;
QList<cSteel*> listSteel;
QList<Tablo*> listTablo;
QStringList datestrings;
QStringList timestrings;

// The rank, not the order of these lines, decides which mutex may be taken while another is held.
cRankedMutex mListDev("mListDev", LockRank::Devices);
cRankedMutex mListRelay("mListRelay", LockRank::Relays);
cRankedMutex mListAnalogIn("mListAnalogIn", LockRank::AnalogIn);
cRankedMutex mListFreq("mListFreq", LockRank::Freq);
cRankedMutex mListAnalogOut("mListAnalogOut", LockRank::AnalogOut);
cRankedMutex mListMath("mListMath", LockRank::Math);
cRankedMutex mListModbus("mListModbus", LockRank::Modbus);
cRankedMutex mListUstvok("mListUstvok", LockRank::Setpoints);
cRankedMutex mListMnemoChemas("mListMnemoChemas", LockRank::Mnemo);
cRankedMutex mListSteel("mListSteel", LockRank::Steel);
cRankedMutex mSysOpt("mSysOpt", LockRank::SystemOptions);
cRankedMutex mQTr("mQTr", LockRank::Leaf);
cRankedMutex mListMetka("mListMetka", LockRank::Markers);
cRankedMutex mutex_archive("mutex_archive", LockRank::Archive);

cLogger* myLogger = nullptr;
cExpertAccess* expertAccess = nullptr;
remoteControlServer* remoteServer = nullptr;
ext_modbus_master* modbusMaster = nullptr;
cIpController* ethernet = nullptr;

// Constructed during static initialization, so the constructor must not depend on globals of other
// source files being ready.
cSystemOptions systemOptions;
quint16 RelayControlOffset = 0;
typeSteelTech steelTech[steelTechCount] = {};

cRankedMutex* channelListMutex(ChannelListKind list)
{
    switch (list) {
    case ChannelListKind::AnalogIn:
        return &mListAnalogIn;
    case ChannelListKind::Freq:
        return &mListFreq;
    case ChannelListKind::AnalogOut:
        return &mListAnalogOut;
    // Both kinds share one mutex, so code holding it for one must not lock it again for the other.
    case ChannelListKind::Steel:
    case ChannelListKind::Tablo:
        return &mListSteel;
    // Yields null, which cRankedLocker accepts and then locks nothing.
    case ChannelListKind::None:
        break;
    }
    return nullptr;
}

// Finds the mutex by the list's address, not its contents, so a copy of a registry list is not
// recognized. The untyped pointer lets lists of different element types share one table.
cRankedMutex& registryMutexOf(const void* list)
{
    struct Pair
    {
        const void* list;
        cRankedMutex* mutex;
    };
    // A new guarded list needs a row here, or mutexOf() on it ends the program. listGroup and
    // listUserField have no mutex and so no row.
    static const Pair pairs[] = { { &listDevice, &mListDev }, { &listRelays, &mListRelay },
        { &listAnalogIn, &mListAnalogIn }, { &listFreq, &mListFreq },
        { &listAnalogOut, &mListAnalogOut }, { &listMath, &mListMath },
        { &listMbChannels, &mListModbus }, { &listUstavok, &mListUstvok },
        { &listMnemoChemas, &mListMnemoChemas }, { &listSteel, &mListSteel },
        { &listTablo, &mListSteel } };
    for (const Pair& p : pairs) {
        if (p.list == list)
            return *p.mutex;
    }
    qFatal("registryMutexOf: not a guarded registry list");
    // Makes it plain to the compiler that control never leaves here without a reference to return.
    std::abort();
}

// The order of the entries is the meaning of the stored indexes, so inserting one in the middle
// would change the format of existing settings: date index 4 is dd/MM/yyyy.
void fillDateTimeFormats()
{
    // Built once per main window; a second window must not double the lists.
    datestrings.clear();
    timestrings.clear();
    datestrings << QStringLiteral("dd.MM.yyyy") << QStringLiteral("MM.dd.yyyy")
                << QStringLiteral("MM-dd-yyyy") << QStringLiteral("dd-MM-yyyy")
                << QStringLiteral("dd/MM/yyyy") << QStringLiteral("MM/dd/yyyy")
                << QStringLiteral("yyyy-MM-dd");
    timestrings << QStringLiteral("hh:mm:ss") << QStringLiteral("hh.mm.ss")
                << QStringLiteral("hh,mm,ss");
}

QString dateFormat(int index)
{
    // This check must come first: first() below is evaluated even when the index is valid, and it
    // requires a non-empty list.
    if (datestrings.isEmpty())
        return QStringLiteral("dd.MM.yyyy");
    return datestrings.value(index, datestrings.first());
}

QString timeFormat(int index)
{
    if (timestrings.isEmpty())
        return QStringLiteral("hh:mm:ss");
    return timestrings.value(index, timestrings.first());
}

// The caller must not hold mSysOpt, which is not recursive, nor a mutex of a higher rank. With
// both indexes 0 the text is hh:mm:ss, a line break, then dd.MM.yyyy.
QString clockText(const QDateTime& moment)
{
    int timeIndex;
    int dateIndex;
    {
        // The lock covers just the two reads, so both indexes belong to the same state and the
        // formatting runs without it.
        cRankedLocker lock(&mSysOpt);
        timeIndex = systemOptions.TimeFormatIndex;
        dateIndex = systemOptions.DateFormatIndex;
    }
    return moment.toString(timeFormat(timeIndex) + QLatin1Char('\n') + dateFormat(dateIndex));
}
