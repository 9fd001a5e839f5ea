#pragma once

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "Core/Edition.h"
#include "Core/InputTypes.h"
#include "Core/cRankedMutex.h"

// One network interface as stored and applied.
struct networkSettings
{
    qint32 type = 1; // 0 DHCP, 1 static address
    QString name;
    QString address;
    QString mask;
    QString gateway;
    QString hostname;
};

// Modbus slave line (RS-485 RTU and TCP port).
struct modbusSlaveSettings
{
    qint32 Baudrate = 9600;
    qint32 Parity = 0; // 0 none, 1 odd, 2 even
    quint8 Addr = 17;
    quint16 Port = 502;
    // Bounds of the TCP slave: at most this many masters at once, and a
    // master that sends nothing for this many seconds is closed.
    qint32 MaxClients = 32;
    qint32 IdleTimeout = 120;
};

// Modbus master line (RS-485).
struct modbusMasterSettings
{
    qint32 Baudrate = 9600;
    qint32 Parity = 0;
};

// The device-wide settings record; one live instance, the global systemOptions.
// Threads other than the GUI thread hold mSysOpt while they touch fields, and
// GUI-thread writers hold it while writing.
//
// cSystemOptions: the settings record; operator= copies only the display,
// format, factory, Modbus and FTP fields (the menu's working copy relies on
// it). storeBrightness keeps the percentage within 10..100; the backlight
// itself is written by Drivers/cBacklight.
//
// cSystemOptions numbering members: getChannelIdentifierFromChannelList,
// getComboIndexFromChannelIndex. Fixed blocks (analog 24, frequency 36, outputs
// 24, Modbus 6 while the RS-485 role is 2, computed 8), so positions never
// shift; the picker texts and the live channel of a place are
// Channels/cChannelNumbering's.
class cSystemOptions
{
public:
    cSystemOptions();
    cSystemOptions(const cSystemOptions& other) = default;
    // Takes the display, format, factory, Modbus and FTP fields only; the lock,
    // the group cycle, the device mode, the network records, the baud list, the
    // start time and the palettes stay as they are in the target.
    cSystemOptions& operator=(cSystemOptions other);
    ~cSystemOptions() = default;

    // Stores a brightness in percent (0: the stored one) in Brightness, kept
    // within 10..100, and returns it.
    int storeBrightness(int percent);

    // Graph mode (bits 0-1) and tile style (Display >> 2) of the main screen.
    int graphMode() const { return Display & 3; }
    int tileStyle() const { return Display >> 2; }

    // The flat channel numbering of the channel pickers. Positions are fixed
    // blocks: 0 none, 1-24 analog inputs, 25-60 frequency/discrete inputs,
    // 61-84 analog outputs, 85-90 Modbus channels, 91-98 computed channels;
    // the list without outputs drops the output block (Modbus 61-66, computed
    // 67-74). The Modbus block is used only while TypeModbusRTU is 2.
    // Position to (kind, index); (TypeNone, -1) for no channel.
    QPair<InputTypes, int> getChannelIdentifierFromChannelList(
        int position, bool withoutOutputs) const;
    // (kind, index) to position; 0 when the channel has no place in that list.
    int getComboIndexFromChannelIndex(int index, InputTypes kind, bool withoutOutputs) const;
    int getComboIndexFromChannelIndex(QPair<InputTypes, int> channel, bool withoutOutputs) const;

    qint32 Display = 0;
    bool Arrows = false;
    qint32 XRange = 300;
    bool Autoscale = false;
    qint32 Brightness = 80;
    qint32 DateFormatIndex = 0;
    qint32 TimeFormatIndex = 0;
    qint32 SN = 1;
    QDate manufactureDate;
    bool ChannelSettingsLock = false;
    qint32 GroupChangeCycle = 0;
    qint32 deviceMode = 0; // 1 while the menu shows diagnostics; never stored
    qint32 TypeRavelstock = EditionStandard; // an Edition: 0 standard, 1 steel
    modbusSlaveSettings Modbus;
    modbusMasterSettings ModbusMaster;
    qint32 TypeModbusRTU = 0; // RS-485 role: 0 off, 1 RTU slave, 2 RTU master
    networkSettings ethernet0;
    networkSettings ethernet1;
    QList<qint32> baudRates;
    QString ftpUser;
    QString ftpPassword;
    QDateTime startTime;
    QList<QColor> channelColors;
    QList<QColor> channelColorsLight;

    // The fixed blocks of the channel numbering.
    static constexpr int analogBlock = 24;
    static constexpr int freqBlock = 36;
    static constexpr int outputBlock = 24;
    static constexpr int modbusBlock = 6;
    static constexpr int mathBlock = 8;

    static constexpr int minBrightness = 10;
    static constexpr int maxBrightness = 100;
};

// The live record, and the mutex threads other than the GUI thread hold while
// they touch it (and GUI-thread writers while they write).
extern cSystemOptions systemOptions;
extern cRankedMutex mSysOpt;
