#pragma once

#include "Channels/cSteel.h"

#include <QByteArray>
#include <QJsonObject>
#include <QVector>

// The PC link's messages made of what the recorder's own parts report: the
// archive's records, the module complement, the steel inputs and a saved
// channel record. The parts below the link hand over their data (by signal or
// as a return value); the messages are built here, with cPcLinkCodec.
class cPcLinkMessages
{
public:
    cPcLinkMessages() = delete;

    // "Values": the record time and the compressed block of one archive tick.
    static QByteArray values(qint32 time, const QByteArray& block);
    // "SlotTypes": the module types of slots 1 to 6, one byte each.
    static QByteArray slotTypes(const QByteArray& types);
    // "SteelValues": the tag, then per input phase (int32), status (int8),
    // melt number (int16) and six doubles (temperature, cold junction, EMF,
    // oxidation, aluminium, carbon). 676 bytes for twelve inputs.
    static QByteArray steelValues(const QVector<cSteel::State>& inputs);
    // A saved channel record: `before` (messages that go first, e.g.
    // "ResetCounter"), then tag, kind code, index and the compact JSON text.
    static QByteArray channelSettings(
        const QByteArray& before, const char* tag, int kind, int index, const QJsonObject& record);
};
