#pragma once

#include <QByteArray>
#include <QVariantList>

// One message received from the PC.
struct cPcLinkMessage
{
    // Connected: the catalogue tag the received tag begins with. Handshake:
    // the acknowledged tag as received.
    QByteArray tag;
    // Handshake only: the first item began with "OK".
    bool ok = false;
    // The payload items in catalogue order (qint32, qint16, qint8 as int;
    // bool; QString; QByteArray; QDateTime).
    QVariantList items;
};

// Cuts the bytes the PC sends into whole messages. The stream has no lengths
// of its own, so a message is read item by item inside a QDataStream
// transaction: a message cut off by the end of the received bytes is rolled
// back and read again once the rest has arrived; several messages in one
// segment are read one after another. No sockets here.
//
// cPcLinkFramer: cuts received bytes into whole messages inside a QDataStream
// transaction: a message split over segments waits for its rest, merged ones
// are read one by one. The catalogue table (tag, item kinds) lives here. Byte
// array and string items above 4 MiB, odd string lengths and unknown tags are
// refused (the session then drops the PC).
class cPcLinkFramer
{
public:
    enum class Mode { Handshake, Connected };
    enum Status {
        Complete, // *message holds the next message
        NeedMore, // nothing whole yet; the bytes are kept
        UnknownTag, // connected: a tag the catalogue does not know
        BadItem, // a byte array or string longer than maxItemBytes, or a
                 // string of an odd byte length
    };

    // A byte array or string item longer than this is refused: the largest
    // the PC sends is a whole settings file.
    static constexpr quint32 maxItemBytes = 4 * 1024 * 1024;

    void append(const QByteArray& bytes) { m_pending.append(bytes); }
    Status next(Mode mode, cPcLinkMessage* message);
    int pendingBytes() const { return m_pending.size(); }
    void clear() { m_pending.clear(); }

    // The catalogue of the connected state in the order of its prefix tests,
    // with the payload item kinds of each tag: 'i' i32, 'h' i16, 'c' i8,
    // 'b' bool, 'S' string, 'B' byte array, 'D' date-time.
    struct Entry
    {
        const char* tag;
        const char* items;
    };
    static const Entry* catalogue(int* count);
    // The entry whose tag the received tag begins with, or null.
    static const Entry* find(const QByteArray& received);

private:
    QByteArray m_pending;
};
