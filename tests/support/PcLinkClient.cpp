/*
 * Plays the PC end of the link over one socket and one buffer. The readers for typed items go
 * through wait(), which pulls socket data into m_buffer, and then take(), which removes exactly
 * the item's bytes from the front. Items carry no type on the wire, so the caller must ask for
 * them in the order they were sent. m_failed is set by a time-out or a malformed item and nothing
 * here clears it, so one check after several reads is enough.
 */
#include "support/PcLinkClient.h"

#include <QtEndian>
#include <QtTest>

bool PcLinkClient::connectTo(quint16 port, int ms)
{
    m_socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    return QTest::qWaitFor(
        [this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, ms);
}

bool PcLinkClient::wait(int bytes, int ms)
{
    const bool ok = QTest::qWaitFor(
        [this, bytes] {
            // Several items can arrive together; the surplus stays in m_buffer for the next read.
            m_buffer += m_socket.readAll();
            return m_buffer.size() >= bytes;
        },
        ms);
    if (!ok)
        m_failed = true;
    return ok;
}

QByteArray PcLinkClient::take(int n)
{
    const QByteArray out = m_buffer.left(n);
    m_buffer.remove(0, n);
    return out;
}

QByteArray PcLinkClient::bytes(int ms)
{
    if (!wait(4, ms))
        return {};
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    // QDataStream writes this length for a null byte array, and no body follows it.
    if (length == 0xFFFFFFFFu) {
        take(4);
        return QByteArray();
    }
    // The prefix is taken only once the body is there too, so a time-out leaves the item whole in
    // the buffer.
    if (!wait(4 + int(length), ms))
        return {};
    take(4);
    return take(int(length));
}

QByteArray PcLinkClient::text(int ms)
{
    QByteArray t = bytes(ms);
    // An empty item has no zero either and counts as a failure.
    if (!t.endsWith('\0')) {
        m_failed = true;
        return {};
    }
    t.chop(1);
    return t;
}

QString PcLinkClient::string(int ms)
{
    const QByteArray raw = bytes(ms);
    QDataStream in(raw);
    QString s;
    // The length counts bytes and each UTF-16 unit takes two: 6 bytes give 3 characters.
    s.resize(raw.size() / 2);
    for (int i = 0; i < s.size(); ++i) {
        quint16 unit = 0;
        in >> unit;
        s[i] = QChar(unit);
    }
    return s;
}

qint64 PcLinkClient::int64(int ms)
{
    if (!wait(8, ms))
        return 0;
    return qFromBigEndian<qint64>(take(8).constData());
}

qint32 PcLinkClient::int32(int ms)
{
    if (!wait(4, ms))
        return 0;
    return qFromBigEndian<qint32>(take(4).constData());
}

qint16 PcLinkClient::int16(int ms)
{
    if (!wait(2, ms))
        return 0;
    return qFromBigEndian<qint16>(take(2).constData());
}

QDateTime PcLinkClient::dateTime(int ms)
{
    // Julian day (i64), milliseconds of the day (u32), time spec (u8).
    if (!wait(13, ms))
        return {};
    const QByteArray raw = take(13);
    QDataStream in(raw);
    qint64 jd = 0;
    quint32 msecs = 0;
    quint8 spec = 0;
    in >> jd >> msecs >> spec;
    // Another time spec marks the failure, yet the date is still built and returned.
    if (spec != 0)
        m_failed = true;
    return QDateTime(QDate::fromJulianDay(jd), QTime::fromMSecsSinceStartOfDay(int(msecs)));
}

QByteArray PcLinkClient::rest(int ms)
{
    QTest::qWait(ms);
    m_buffer += m_socket.readAll();
    return take(m_buffer.size());
}

bool PcLinkClient::waitClosed(int ms)
{
    return QTest::qWaitFor(
        [this] {
            // Keeps what arrived before the close, so it can still be read afterwards.
            m_buffer += m_socket.readAll();
            return m_socket.state() == QAbstractSocket::UnconnectedState;
        },
        ms);
}

QByteArray PcLinkClient::receiveFile(const QByteArray& tag, QList<int>* sizes, QByteArray* next)
{
    QByteArray file;
    for (;;) {
        const QByteArray item = bytes();
        // After a time-out item is empty; the m_failed test ends the loop even if tag is empty
        // too.
        if (item != tag || m_failed) {
            *next = item;
            return file;
        }
        const QByteArray chunk = bytes();
        sizes->append(chunk.size());
        file += chunk;
        ack(tag);
    }
}

void PcLinkClient::send(const QByteArray& bytes)
{
    m_socket.write(bytes);
    m_socket.flush();
}

void PcLinkClient::ack(const QByteArray& tag)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(16);
    s << QByteArray("OK") << tag;
    send(out);
}

bool PcLinkClient::handshake(quint16 port, const std::function<bool()>& connected, int ms)
{
    if (!connectTo(port, ms) || text(ms) != "Accept")
        return false;
    ack("Accept");
    for (;;) {
        const QByteArray item = bytes(ms);
        if (failed())
            return false;
        // The recorder's tags are C strings, so the compared length includes the zero: 10 letters
        // and 1 make 11. The acknowledgement goes out without it.
        if (item == QByteArray("BoardModel", 11)) {
            text(ms);
            ack("BoardModel");
        } else if (item == QByteArray("WorkTime", 9)) {
            int64(ms);
            ack("WorkTime");
        } else if (item == QByteArray("DateTime", 9)) {
            dateTime(ms);
            ack("DateTime");
        } else if (item == QByteArray("ErrorFlag", 10)) {
            text(ms);
            // Here the second item is echoed as the tag, not "ErrorFlag".
            ack(bytes(ms));
        } else if (item == QByteArray("Comleted", 9)) {
            ack("Comleted");
            return QTest::qWaitFor(connected, ms);
        } else {
            bytes(ms);
            ack(item);
        }
    }
}
