#pragma once

#include <QByteArray>
#include <QString>

class GroupChannels;

#include <functional>

// The messages the menu and its pages send to a connected PC when the operator changes
// something there: a version-16 data stream, the tag first, then the value.
//
// cMenuMessages (logic): the menu's PC messages ("AddUstavka",
// "AddGroup", "AddMnemo", "AddChannel", "RelaySettings", "LockState",
// "Brightness") and send through remoteServer->writeSocketTCP.
class cMenuMessages
{
public:
    static QByteArray addUstavka(); // "AddUstavka"
    static QByteArray addGroup(); // "AddGroup"
    static QByteArray addMnemo(); // "AddMnemo"
    static QByteArray addChannel(qint32 kind); // "AddChannel", kind 2 or 4
    static QByteArray relaySettings(qint32 index, bool type); // "RelaySettings"
    static QByteArray lockState(bool locked); // "LockState"
    static QByteArray brightness(qint32 value); // "Brightness"
    // The settings pages' messages.
    static QByteArray graphSettings(qint32 xrange, bool arrows, qint32 display, bool autoscale,
        qint32 groupChangeCycle); // "GraphSettings"
    static QByteArray dateTimeIndexes(qint32 timeFormat, qint32 dateFormat); // "DateTimeIndexes"
    static QByteArray extModbusMasterSettings(
        qint32 baudrate, qint32 parity); // "ExtModbusMasterSettings"
    // "MetkaSettings" with the bytes of the marker settings file; the tag
    // alone when the file could not be read.
    static QByteArray metkaSettings(bool fileRead, const QByteArray& fileContent);
    // "MetkaArchiveRequestServer", the tag alone: the marker list changed.
    static QByteArray metkaArchiveRequestServer();
    static QByteArray extModbusSettings(
        qint8 address, qint32 baudrate, qint32 parity, qint16 port); // "ExtModbusSettings"
    static QByteArray setHostname(const QString& hostname); // "SetHostname"
    // "GroupSettings": position, enabled, name, then the eight kinds and the
    // eight indexes as one byte each (low 8 bits; -1 goes as 0xFF).
    static QByteArray groupSettings(qint32 position, const GroupChannels& group);
    static QByteArray deleteGroup(qint32 position); // "DeleteGroup"

    // Hands the message to the PC link; nothing while there is none.
    static void send(QByteArray message);
    // Tests: every message sent is also handed to tap (empty: none).
    static void setTap(std::function<void(const QByteArray&)> tap);
};
