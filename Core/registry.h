#pragma once

// The program-wide registry: the lists of live objects with their mutexes, the
// pointers to the single service objects, the system options record, the steel
// technologies and the date/time formats. Every subsystem reaches the live
// objects through these names. Lock order: see ARCHITECTURE.md.

#include "Core/Counter.h"
#include "Core/GroupChannels.h"
#include "Core/InputTypes.h"
#include "Core/Mnemoschema.h"
#include "Core/ModuleKind.h"
#include "Core/cRankedMutex.h"
#include "Core/cSystemOptions.h"
#include "Core/typeSteelTech.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

// registry.h/.cpp: the shared registry — the object lists (listDevice,
// listRelays, listAnalogIn, … listTablo), their ranked mutexes (see Lock order;
// mutexOf(list) pairs a list with its own), the service pointers (myLogger,
// expertAccess, remoteServer, modbusMaster, ethernet), systemOptions,
// RelayControlOffset, steelTech and the date/time format lists. Classes owned
// by other subsystems are only forward-declared there; include their own
// headers to use them.

class cDevice;
class cRelay;
class ChannelOptions;
class cFreqChannel;
class analogOutput;
class cMathChannel;
class cMb_channel;
class Ustavka;
class Metka;
class cSteel;
class Tablo;
class cExpertAccess;
class remoteControlServer;
class ext_modbus_master;
class cIpController;

// Limits of the fixed lists.
constexpr int slotCount = 6;
constexpr int relayCount = 48;
constexpr int analogInCount = 24;
constexpr int freqCount = 36;
constexpr int analogOutCount = 24;
constexpr int steelCount = 12;
constexpr int tabloCount = 12;

// Lists; the objects they point to live until the program ends.
extern QList<cDevice*> listDevice; // mListDev; index = slot - 1
extern QList<int> slotTypes; // GUI thread only; module type per slot, 0 unknown
extern QList<cRelay*> listRelays; // mListRelay
extern QList<ChannelOptions*> listAnalogIn; // mListAnalogIn
extern QList<cFreqChannel*> listFreq; // mListFreq
extern QList<analogOutput*> listAnalogOut; // mListAnalogOut
extern QList<cMathChannel*> listMath; // mListMath
extern QList<cMb_channel*> listMbChannels; // mListModbus
extern QList<Ustavka*> listUstavok; // mListUstvok
extern QList<GroupChannels*> listGroup; // GUI thread only
extern QList<Mnemoschema*> listMnemoChemas; // mListMnemoChemas
extern QList<Metka*> listUserField; // GUI thread only
extern QList<cSteel*> listSteel; // mListSteel
extern QList<Tablo*> listTablo; // elements changed under mListSteel
extern QStringList datestrings; // written while the main window is built
extern QStringList timestrings;

// Mutexes (plain, non-recursive), ranked in the lock order (cRankedMutex.h):
// take them with cRankedLocker.
extern cRankedMutex mListDev; // listDevice and the modules' pause flags
extern cRankedMutex mListRelay;
extern cRankedMutex mListAnalogIn;
extern cRankedMutex mListFreq;
extern cRankedMutex mListAnalogOut;
extern cRankedMutex mListMath;
extern cRankedMutex mListModbus;
extern cRankedMutex mListUstvok;
extern cRankedMutex mListMnemoChemas;
extern cRankedMutex mListSteel; // listSteel, listTablo's elements, steelTech
// mSysOpt (systemOptions): Core/cSystemOptions.h
extern cRankedMutex mQTr; // the parser's reply queue
extern cRankedMutex mListMetka; // the marker settings file and marker archive
extern cRankedMutex mutex_archive; // the archive file of the current hour

// The mutex of the list a module kind's channel objects come from; null for
// a kind without channel objects.
cRankedMutex* channelListMutex(ChannelListKind list);

// The mutex that guards a registry list (listTablo: mListSteel). Generic code
// that walks a list takes this one, so a list is never paired with another
// list's mutex; a list that is not in the registry ends the program.
cRankedMutex& registryMutexOf(const void* list);
template <typename T> cRankedMutex& mutexOf(const QList<T>& list)
{
    return registryMutexOf(&list);
}

// Service objects, null until the application root sets them (myLogger:
// Core/cLogger.h).
extern cExpertAccess* expertAccess;
extern remoteControlServer* remoteServer;
extern ext_modbus_master* modbusMaster;
extern cIpController* ethernet;

// Values (systemOptions: Core/cSystemOptions.h).
extern quint16 RelayControlOffset;
extern typeSteelTech steelTech[steelTechCount];

// Sets the lists to the seven date formats and the three time formats, indexed by
// DateFormatIndex and TimeFormatIndex.
void fillDateTimeFormats();
// The format for an index; the first entry for an index outside the list.
QString dateFormat(int index);
QString timeFormat(int index);
// The screens' clock: the moment's time above its date, in the formats of
// the system options (read under mSysOpt).
QString clockText(const QDateTime& moment);
