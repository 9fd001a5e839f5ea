/*
 * Defines the one program-wide instance of each list, mutex, service pointer and value that
 * registry.h declares, plus a few helpers. Nothing here takes a lock: channelListMutex only names
 * the mutex, and the caller locks it around its own list access. The format helpers can be called
 * before fillDateTimeFormats has run, since they fall back to a fixed format.
 */
#include "registry.h"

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

QMutex mListDev;
QMutex mListRelay;
QMutex mListAnalogIn;
QMutex mListFreq;
QMutex mListAnalogOut;
QMutex mListMath;
QMutex mListModbus;
QMutex mListUstvok;
QMutex mListMnemoChemas;
QMutex mListSteel;
QMutex mSysOpt;
QMutex mQTr;
QMutex mListMetka;
QMutex mutex_archive;

cLogger* myLogger = nullptr;
cExpertAccess* expertAccess = nullptr;
remoteControlServer* remoteServer = nullptr;
ext_modbus_master* modbusMaster = nullptr;
cIpController* ethernet = nullptr;

cSystemOptions systemOptions;
quint16 RelayControlOffset = 0;
typeSteelTech steelTech[steelTechCount] = {};

QMutex* channelListMutex(ChannelListKind list)
{
    switch (list) {
    case ChannelListKind::AnalogIn:
        return &mListAnalogIn;
    case ChannelListKind::Freq:
        return &mListFreq;
    case ChannelListKind::AnalogOut:
        return &mListAnalogOut;
    // Both kinds share one mutex. It is not recursive, so code that holds it for Steel must not
    // lock it again for Tablo.
    case ChannelListKind::Steel:
    case ChannelListKind::Tablo:
        return &mListSteel;
    case ChannelListKind::None:
        break;
    }
    return nullptr;
}

void fillDateTimeFormats()
{
    // Built once per main window; a second window must not double the lists.
    datestrings.clear();
    timestrings.clear();
    // The position is the index, so index 6 gives yyyy-MM-dd; reordering changes what an index
    // yields.
    datestrings << QStringLiteral("dd.MM.yyyy") << QStringLiteral("MM.dd.yyyy")
                << QStringLiteral("MM-dd-yyyy") << QStringLiteral("dd-MM-yyyy")
                << QStringLiteral("dd/MM/yyyy") << QStringLiteral("MM/dd/yyyy")
                << QStringLiteral("yyyy-MM-dd");
    timestrings << QStringLiteral("hh:mm:ss") << QStringLiteral("hh.mm.ss")
                << QStringLiteral("hh,mm,ss");
}

QString dateFormat(int index)
{
    // Must come first: the fallback argument below calls first() even for a valid index, and
    // first() needs a non-empty list.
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
