#pragma once

#include <QByteArray>

// The messages the menu sends to a connected PC when the operator changes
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

    // Hands the message to the PC link; nothing while there is none.
    static void send(QByteArray message);
};
