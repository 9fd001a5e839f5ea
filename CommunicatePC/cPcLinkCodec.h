#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QString>

// The PC link's item encodings (QDataStream version 16, big-endian, doubles).
// A message has no length and no delimiter: its first item is the tag, and the
// tag says which items follow. The recorder writes its tags and fixed words as
// C strings (length counting a trailing zero byte, the bytes, the zero).
//
// cPcLinkCodec (static): item encodings (QDataStream version 16), the one
// message builder for every sender (cPcLinkCodec::message("AddChannel",
// qint32(2)): the tag as a C string, then the items in their exact types), the
// failure answers, the file chunk (readLine(200)) and systemOptionsForPc, the
// system options file with an empty "ftpPassword" (the only form in which that
// file leaves the recorder; USB export of it to the PC should use it too).
class cPcLinkCodec
{
public:
    cPcLinkCodec() = delete;

    static constexpr int streamVersion = 16;

    // One whole message for writeSocketTCP: the tag as a C string, then each
    // payload item in its QDataStream form. Pass the exact item types of the
    // message (qint32, qint16, qint8, bool, QString, QByteArray, double, ...).
    template <typename... Items> static QByteArray message(const char* tag, const Items&... items)
    {
        QByteArray out;
        QDataStream s(&out, QIODevice::WriteOnly);
        s.setVersion(streamVersion);
        s << tag;
        ((s << items), ...);
        return out;
    }

    // Fixed words written one after another ("ErrorFlag", "NoOpenReadFile").
    static QByteArray words(std::initializer_list<const char*> texts);
    // A failure answer: "ErrorFlag", the reason ("NoOpenReadFile",
    // "AnswerReadIsNo"), then the tag as a byte array.
    static QByteArray errorFlag(const char* reason, const QByteArray& tag);

    // One chunk of a file: the tag as a byte array, then one line of at most
    // 199 bytes (QIODevice::readLine(200)) read from *offset (0 when fresh),
    // empty at the end. *offset becomes the position after the line.
    static QByteArray chunk(QIODevice& device, const QByteArray& tag, bool fresh, qint32* offset);
    // True while a chunk from offset would not be empty.
    static bool hasMore(qint64 size, qint32 offset) { return offset < size; }

    // The system options file as the PC may see it: the FTP password is left
    // empty, everything else is the stored record. A null array when the file
    // cannot be read; an empty one when it holds no JSON object, since the
    // secret could not be taken out of it.
    static QByteArray systemOptionsForPc(const QString& path);
};
