/*
 * Builds the menu messages for the remote side and sends them. Each builder gives a tag and its
 * values to cPcLinkCodec and returns the bytes without sending them; send() passes finished bytes
 * first to an optional tap and then to remoteServer. The tap is the one piece of state kept here.
 */
#include "CommunicatePC/cMenuMessages.h"

#include "CommunicatePC/remoteControlServer.h"
#include "Core/GroupChannels.h"
#include "Core/registry.h"

#include "CommunicatePC/cPcLinkCodec.h"

namespace {

template <typename... Values> QByteArray message(const char* tag, const Values&... values)
{
    return cPcLinkCodec::message(tag, values...);
}

} // namespace

QByteArray cMenuMessages::addUstavka()
{
    return message("AddUstavka");
}

QByteArray cMenuMessages::addGroup()
{
    return message("AddGroup");
}

QByteArray cMenuMessages::addMnemo()
{
    return message("AddMnemo");
}

QByteArray cMenuMessages::addChannel(qint32 kind)
{
    return message("AddChannel", kind);
}

QByteArray cMenuMessages::relaySettings(qint32 index, bool type)
{
    return message("RelaySettings", index, type);
}

QByteArray cMenuMessages::lockState(bool locked)
{
    return message("LockState", locked);
}

QByteArray cMenuMessages::brightness(qint32 value)
{
    return message("Brightness", value);
}

QByteArray cMenuMessages::graphSettings(
    qint32 xrange, bool arrows, qint32 display, bool autoscale, qint32 groupChangeCycle)
{
    return message("GraphSettings", xrange, arrows, display, autoscale, groupChangeCycle);
}

QByteArray cMenuMessages::dateTimeIndexes(qint32 timeFormat, qint32 dateFormat)
{
    return message("DateTimeIndexes", timeFormat, dateFormat);
}

QByteArray cMenuMessages::extModbusMasterSettings(qint32 baudrate, qint32 parity)
{
    return message("ExtModbusMasterSettings", baudrate, parity);
}

QByteArray cMenuMessages::metkaSettings(bool fileRead, const QByteArray& fileContent)
{
    // A file that was not read gives the bare tag, while an empty file that was read still gives a
    // content argument, so the two cases stay distinct.
    if (!fileRead)
        return message("MetkaSettings");
    return message("MetkaSettings", fileContent);
}

QByteArray cMenuMessages::metkaArchiveRequestServer()
{
    return message("MetkaArchiveRequestServer");
}

QByteArray cMenuMessages::extModbusSettings(
    qint8 address, qint32 baudrate, qint32 parity, qint16 port)
{
    return message("ExtModbusSettings", address, baudrate, parity, port);
}

QByteArray cMenuMessages::setHostname(const QString& hostname)
{
    return message("SetHostname", hostname);
}

QByteArray cMenuMessages::groupSettings(qint32 position, const GroupChannels& group)
{
    QByteArray kinds;
    QByteArray indexes;
    // Both arrays get exactly placeCount bytes, one per place, so position k means the same place
    // in each. A place missing from the group becomes TypeNone with index -1, and -1 & 0xFF is
    // sent as the byte 255.
    for (int k = 0; k < GroupChannels::placeCount; ++k) {
        const QPair<InputTypes, int> place = group.channels.value(k, qMakePair(TypeNone, -1));
        kinds.append(char(place.first & 0xFF));
        indexes.append(char(place.second & 0xFF));
    }
    return message("GroupSettings", position, group.enabled, group.name, kinds, indexes);
}

QByteArray cMenuMessages::deleteGroup(qint32 position)
{
    return message("DeleteGroup", position);
}

namespace {

std::function<void(const QByteArray&)>& tapFunction()
{
    // Made on first use, so a tap can be set even while other static objects are still being
    // constructed.
    static std::function<void(const QByteArray&)> tap;
    return tap;
}

} // namespace

void cMenuMessages::setTap(std::function<void(const QByteArray&)> tap)
{
    // An empty function switches the tap off, since send() tests it before calling.
    tapFunction() = std::move(tap);
}

void cMenuMessages::send(QByteArray message)
{
    // The tap sees the message even when there is no remoteServer; without one the message goes no
    // further.
    if (tapFunction())
        tapFunction()(message);
    if (remoteServer)
        remoteServer->writeSocketTCP(message);
}
