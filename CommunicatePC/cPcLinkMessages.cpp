/*
 * Builds outgoing messages as byte arrays that start with a tag, leaving the encoding to
 * cPcLinkCodec except for the steel inputs, which are streamed here item by item. The functions
 * keep no state between calls.
 */
#include "CommunicatePC/cPcLinkMessages.h"

#include "CommunicatePC/cPcLinkCodec.h"

#include <QDataStream>
#include <QIODevice>
#include <QJsonDocument>
#include <QString>

QByteArray cPcLinkMessages::values(qint32 time, const QByteArray& block)
{
    return cPcLinkCodec::message("Values", time, block);
}

QByteArray cPcLinkMessages::slotTypes(const QByteArray& types)
{
    return cPcLinkCodec::message("SlotTypes", types);
}

QByteArray cPcLinkMessages::steelValues(const QVector<cSteel::State>& inputs)
{
    QByteArray out = cPcLinkCodec::message("SteelValues");
    // Append keeps the tag already in the array; without it writing would start at the front.
    QDataStream stream(&out, QIODevice::WriteOnly | QIODevice::Append);
    stream.setVersion(cPcLinkCodec::streamVersion);
    for (const cSteel::State& s : inputs) {
        // Field order and widths are the wire format: 4 + 1 + 2 + 6 * 8 = 55 bytes per input.
        stream << qint32(s.phase) << qint8(s.steelStatus) << qint16(s.numSmelt);
        for (float v :
            { s.tempSquare, s.cjValue, s.primaryActivity, s.oxActivity, s.massAl, s.carbon })
            stream << double(v);
    }
    return out;
}

QByteArray cPcLinkMessages::channelSettings(
    const QByteArray& before, const char* tag, int kind, int index, const QJsonObject& record)
{
    const QString json = QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
    return before + cPcLinkCodec::message(tag, qint32(kind), qint32(index), json);
}
