/*
 * Builds byte arrays for the PC link and prepares the system options for leaving the recorder.
 * Each builder sets the stream version itself, because a QDataStream otherwise uses the version of
 * the Qt library and the PC would read other bytes.
 */
#include "CommunicatePC/cPcLinkCodec.h"

#include "Settings/cFileManager.h"

#include <QJsonDocument>
#include <QJsonObject>

QByteArray cPcLinkCodec::words(std::initializer_list<const char*> texts)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(streamVersion);
    for (const char* text : texts)
        s << text;
    return out;
}

QByteArray cPcLinkCodec::errorFlag(const char* reason, const QByteArray& tag)
{
    QByteArray out = words({ "ErrorFlag", reason });
    // Without Append the stream would start at the front again and overwrite the two words.
    QDataStream s(&out, QIODevice::WriteOnly | QIODevice::Append);
    s.setVersion(streamVersion);
    s << tag;
    return out;
}

QByteArray cPcLinkCodec::chunk(QIODevice& device, const QByteArray& tag, bool fresh, qint32* offset)
{
    if (fresh)
        *offset = 0;
    // The position lives with the caller, so the device may be opened anew for the next chunk.
    device.seek(*offset);
    const QByteArray line = device.readLine(200);
    *offset = qint32(device.pos());
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(streamVersion);
    s << tag << line;
    return out;
}

QByteArray cPcLinkCodec::systemOptionsForPc(const QString& path)
{
    QJsonDocument doc;
    const int result = cFileManager::readFile(&doc, path);
    if (result == cFileManager::Missing || result == cFileManager::NotAccessible)
        return QByteArray();
    if (result != cFileManager::ReadOk || !doc.isObject())
        return QByteArray("");
    QJsonObject o = doc.object();
    // A record without the field does not gain one.
    if (o.contains(QLatin1String("ftpPassword")))
        o.insert(QStringLiteral("ftpPassword"), QString());
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
