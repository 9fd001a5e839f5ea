/*
 * Splits the receive buffer into typed messages by reading a length-prefixed tag and then the
 * payload items that the table lists for that tag. next() drives it: find() picks the table row,
 * readItem() reads one item per kind letter, and the QDataStream status carries the outcome back
 * up. Running out of bytes means wait, while a corrupt status means refuse. Bytes leave m_pending
 * once an attempt ends with status Ok, so an incomplete message is parsed again from its first
 * byte after the next append().
 */
#include "CommunicatePC/cPcLinkFramer.h"

#include "CommunicatePC/cPcLinkCodec.h"

#include <QBuffer>
#include <QDataStream>
#include <QDateTime>

#include <iterator>

namespace {

// find() takes the first row that matches as a prefix, so a tag that begins with another row's tag
// has to stand before that row.
const cPcLinkFramer::Entry entries[] = {
    { "SlotTypes", "" },
    { "PrepareCurrentArchiveFile", "" },
    { "PrepareLogFile", "" },
    { "DateTimeSet", "D" },
    { "DateTimeIndexes", "ii" },
    { "AddChannel", "i" },
    { "DeleteChannel", "ii" },
    { "ImportChannelOptions", "B" },
    { "ChannelSettings", "iiS" },
    { "SteelSettings", "iS" },
    { "ResetCounter", "i" },
    { "RelaySettings", "ii" },
    { "AddUstavka", "" },
    { "DeleteUstavka", "i" },
    { "UstavkaSettings", "iS" },
    { "AddGroup", "" },
    { "DeleteGroup", "i" },
    { "GroupSettings", "ibSBB" },
    { "GraphSettings", "ibibi" },
    { "Brightness", "i" },
    { "ExtModbusSettings", "ciih" },
    { "ExtModbusMasterSettings", "ii" },
    { "LockState", "b" },
    { "SetHostname", "S" },
    { "AddMnemo", "" },
    { "UpdateSteelArchiveList", "" },
    { "MetkaSettings", "B" },
    { "MetkaArchiveRequestServer", "" },
    { "MetkaArchiveServer", "" },
    { "MetkaArchiveRequestClient", "" },
    { "MetkaArchiveClient", "B" },
    { "MetkaArchiveComleted", "" },
};

// A byte array or string item's length, refused beyond the limit (the
// stream's status then says corrupt; a short stream says past end).
bool readLength(QDataStream& in, quint32* length)
{
    in >> *length;
    if (in.status() != QDataStream::Ok)
        return false;
    // 0xFFFFFFFF marks a null item and is let through for the caller to handle. An oversized
    // length is refused at once, so next() does not keep waiting and buffering for it: 4194304
    // passes, 4194305 does not.
    if (*length != 0xFFFFFFFFu && *length > cPcLinkFramer::maxItemBytes) {
        in.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    return true;
}

bool readBytes(QDataStream& in, QByteArray* bytes)
{
    quint32 length = 0;
    if (!readLength(in, &length))
        return false;
    if (length == 0xFFFFFFFFu) {
        *bytes = QByteArray();
        return true;
    }
    // Checked before resize(), so memory is taken only for bytes that have already arrived.
    if (in.device()->bytesAvailable() < qint64(length)) {
        in.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    bytes->resize(int(length));
    return in.readRawData(bytes->data(), int(length)) == int(length);
}

bool readString(QDataStream& in, QString* text)
{
    quint32 length = 0;
    if (!readLength(in, &length))
        return false;
    // Has to come before the parity test, since the null marker 0xFFFFFFFF is itself odd.
    if (length == 0xFFFFFFFFu) {
        *text = QString();
        return true;
    }
    if (length % 2 != 0) {
        in.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    if (in.device()->bytesAvailable() < qint64(length)) {
        in.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    QByteArray raw(int(length), Qt::Uninitialized);
    if (in.readRawData(raw.data(), int(length)) != int(length))
        return false;
    text->resize(int(length / 2));
    // The length counts bytes, two per UTF-16 unit, high byte first: length 2 with bytes 00 41
    // gives one character, 0x0041, "A".
    for (int i = 0; i < text->size(); ++i)
        (*text)[i] = QChar(ushort((uchar(raw.at(2 * i)) << 8) | uchar(raw.at(2 * i + 1))));
    return true;
}

bool readItem(QDataStream& in, char kind, QVariantList* items)
{
    switch (kind) {
    case 'i': {
        qint32 v = 0;
        in >> v;
        items->append(v);
        break;
    }
    case 'h': {
        qint16 v = 0;
        in >> v;
        items->append(int(v));
        break;
    }
    case 'c': {
        qint8 v = 0;
        in >> v;
        items->append(int(v));
        break;
    }
    case 'b': {
        bool v = false;
        in >> v;
        items->append(v);
        break;
    }
    case 'S': {
        QString v;
        if (!readString(in, &v))
            return false;
        items->append(v);
        break;
    }
    case 'B': {
        QByteArray v;
        if (!readBytes(in, &v))
            return false;
        items->append(v);
        break;
    }
    case 'D': {
        QDateTime v;
        in >> v;
        items->append(v);
        break;
    }
    default:
        return false;
    }
    // Fixed-size kinds append before this check, so after a failed read the list can end in a
    // value that never arrived; next() hands the list out only when the status is Ok.
    return in.status() == QDataStream::Ok;
}

} // namespace

const cPcLinkFramer::Entry* cPcLinkFramer::catalogue(int* count)
{
    *count = int(std::size(entries));
    return entries;
}

// A received tag with extra bytes after the name, such as a terminating zero, still matches. The
// result points into the static table, so it stays valid.
const cPcLinkFramer::Entry* cPcLinkFramer::find(const QByteArray& received)
{
    for (const Entry& e : entries)
        if (received.startsWith(e.tag))
            return &e;
    return nullptr;
}

cPcLinkFramer::Status cPcLinkFramer::next(Mode mode, cPcLinkMessage* message)
{
    if (m_pending.isEmpty())
        return NeedMore;
    QBuffer buffer(&m_pending);
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    in.setVersion(cPcLinkCodec::streamVersion);
    in.startTransaction();

    cPcLinkMessage m;
    bool unknown = false;
    QByteArray first;
    if (readBytes(in, &first)) {
        if (mode == Mode::Handshake) {
            m.ok = first.startsWith("OK");
            // "OK", "SetDateTime" carries the new time.
            if (readBytes(in, &m.tag) && m.ok && m.tag.startsWith("SetDateTime"))
                readItem(in, 'D', &m.items);
        } else if (const Entry* e = find(first)) {
            m.tag = e->tag;
            // Stops at the first item that fails; the stream status then tells why. "Brightness"
            // takes 4 + 10 + 4 = 18 bytes, so with 16 received the integer read runs past the end
            // and the result is NeedMore.
            for (const char* kind = e->items; *kind && readItem(in, *kind, &m.items); ++kind) { }
        } else {
            // The payload layout of an unknown tag is not known, so just the tag is consumed and
            // the remaining bytes need not begin at a message.
            unknown = true;
        }
    }

    const QDataStream::Status status = in.status();
    if (!in.commitTransaction() && status == QDataStream::ReadPastEnd)
        return NeedMore;
    // Taken before close(), which resets the position; the buffer is closed before m_pending,
    // which it reads from, is changed.
    const qint64 used = buffer.pos();
    buffer.close();
    // m_pending is left as it was, so calling next() again gives the same result until clear().
    if (status != QDataStream::Ok)
        return BadItem;
    m_pending.remove(0, int(used));
    if (unknown)
        return UnknownTag;
    *message = m;
    return Complete;
}
