#include "CommunicatePC/FtpTransferWatch.h"

#include "Drivers/cClock.h"
#include "Drivers/cClockTimer.h"

#include <QSslSocket>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

FtpTransferWatch::FtpTransferWatch(QSslSocket* socket, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_timer(new cClockTimer(this))
{
    // Before encryption bytesWritten counts what went to the system; after,
    // it counts plain bytes taken in for encryption, and what went out is
    // encryptedBytesWritten.
    connect(socket, &QIODevice::bytesWritten, this, [this](qint64 n) {
        if (m_socket->mode() == QSslSocket::UnencryptedMode)
            m_sent += n;
    });
    connect(socket, &QSslSocket::encryptedBytesWritten, this, [this](qint64 n) { m_sent += n; });
    m_timer->setInterval(FtpTransferPace::sampleMs);
    connect(m_timer, &cClockTimer::timeout, this, &FtpTransferWatch::check);
}

void FtpTransferWatch::start()
{
    m_pace = FtpTransferPace(cClock::currentMonotonicMSecs());
    // The first look once the buffers between have filled, then every
    // sample: a young transfer is judged as early as its pace shows.
    m_timer->start(int(FtpTransferPace::fillMs));
}

qint64 FtpTransferWatch::taken() const
{
    int unacknowledged = 0;
    const qintptr fd = m_socket->socketDescriptor();
    if (fd < 0 || ::ioctl(int(fd), SIOCOUTQ, &unacknowledged) != 0)
        unacknowledged = 0;
    return m_sent - unacknowledged;
}

void FtpTransferWatch::check()
{
    if (m_ended)
        return;
    if (m_timer->interval() != FtpTransferPace::sampleMs)
        m_timer->start(FtpTransferPace::sampleMs);
    const qint64 now = cClock::currentMonotonicMSecs();
    m_pace.sample(now, taken());
    m_crawling = m_pace.crawling(now);
    if (m_pace.stalled(now)) {
        m_ended = true;
        m_timer->stop();
        emit stalled();
    }
}

void FtpTransferWatch::resetConnection(QSslSocket* socket)
{
    const qintptr fd = socket->socketDescriptor();
    if (fd >= 0) {
        const linger reset { 1, 0 };
        ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    socket->abort();
}
