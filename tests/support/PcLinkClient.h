#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QDateTime>
#include <QTcpSocket>

#include <functional>

// The PC program's side of the PC link, written only on QDataStream and a
// socket (no code of the recorder's link): reads the recorder's items one by
// one while the test's event loop runs, and builds the PC's messages.
class PcLinkClient
{
public:
    PcLinkClient() = default;
    bool connectTo(quint16 port, int ms = 10000);
    QTcpSocket& socket() { return m_socket; }

    // Each read waits (running the event loop) until the item is whole; on a
    // time-out failed() is set and an empty value comes back.
    QByteArray bytes(int ms = 10000); // byte array item (or a C string with its zero)
    QByteArray text(int ms = 10000); // C-string item: the zero is checked and dropped
    QString string(int ms = 10000);
    qint64 int64(int ms = 10000);
    qint32 int32(int ms = 10000);
    qint16 int16(int ms = 10000);
    QDateTime dateTime(int ms = 10000);
    bool failed() const { return m_failed; }
    // Everything received and not read yet, after waiting ms for more.
    QByteArray rest(int ms);
    // True once the recorder has closed the connection.
    bool waitClosed(int ms = 10000);

    // Reads a file sent chunk by chunk with tag, acknowledging each chunk;
    // returns the chunk sizes in *sizes and the item that followed in *next.
    QByteArray receiveFile(const QByteArray& tag, QList<int>* sizes, QByteArray* next);

    // Connects and walks the handshake, acknowledging everything, until
    // "Comleted" and connected() (the recorder's side says so); false on a
    // surprise or a time-out.
    bool handshake(quint16 port, const std::function<bool()>& connected, int ms = 10000);

    void send(const QByteArray& bytes);
    // "OK" and the tag, both as byte arrays.
    void ack(const QByteArray& tag);

    // Messages in the PC's form: the tag as a byte array, then the items.
    template <typename... Items>
    static QByteArray message(const QByteArray& tag, const Items&... items)
    {
        QByteArray out;
        QDataStream s(&out, QIODevice::WriteOnly);
        s.setVersion(16);
        s << tag;
        ((s << items), ...);
        return out;
    }

private:
    bool wait(int bytes, int ms);
    QByteArray take(int n);

    QTcpSocket m_socket;
    QByteArray m_buffer;
    bool m_failed = false;
};
