#pragma once

// The program-wide registry: the lists of live objects with their mutexes, the
// pointers to the single service objects, the system options record, the steel
// technologies and the date/time formats. Every subsystem reaches the live
// objects through these names. Lock order: see ARCHITECTURE.md.

#include "Channels/typeSteelTech.h"
#include "Counter.h"
#include "GroupChannels.h"
#include "InputTypes.h"
#include "Mnemoschema.h"
#include "ModuleKind.h"
#include "cSystemOptions.h"

#include <QList>
#include <QMutex>
#include <QStringList>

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
class cLogger;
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

// Mutexes (plain, non-recursive).
extern QMutex mListDev; // listDevice and the modules' pause flags
extern QMutex mListRelay;
extern QMutex mListAnalogIn;
extern QMutex mListFreq;
extern QMutex mListAnalogOut;
extern QMutex mListMath;
extern QMutex mListModbus;
extern QMutex mListUstvok;
extern QMutex mListMnemoChemas;
extern QMutex mListSteel;
extern QMutex mSysOpt; // systemOptions
extern QMutex mQTr; // the parser's reply queue
extern QMutex mListMetka; // the marker settings file and marker archive
extern QMutex mutex_archive; // the archive file of the current hour

// The mutex of the list a module kind's channel objects come from; null for
// a kind without channel objects.
QMutex* channelListMutex(ChannelListKind list);

// Service objects, null until the main window creates them.
extern cLogger* myLogger;
extern cExpertAccess* expertAccess;
extern remoteControlServer* remoteServer;
extern ext_modbus_master* modbusMaster;
extern cIpController* ethernet;

// Values.
extern cSystemOptions systemOptions;
extern quint16 RelayControlOffset;
extern typeSteelTech steelTech[steelTechCount];

// Sets the lists to the seven date formats and the three time formats, indexed by
// DateFormatIndex and TimeFormatIndex.
void fillDateTimeFormats();
// The format for an index; the first entry for an index outside the list.
QString dateFormat(int index);
QString timeFormat(int index);
