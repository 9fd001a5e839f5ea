#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>

// Which discovery datagrams the PC link answers. Only the PC program's
// request is answered, never one that comes from the answer port (another
// recorder's answer, or a forged sender that would make the recorder answer
// itself or a neighbour for ever) nor from one of the recorder's own
// addresses, and answers are bounded per address and in total, so no
// datagram can start a loop or a flood. Pure logic; the caller's clock.
class cPcDiscovery
{
public:
    // Answers within one second, per address and over all addresses (so at
    // most that many addresses are remembered).
    static constexpr int answersPerAddress = 4;
    static constexpr int answersInTotal = 32;
    static constexpr int windowMs = 1000;
    // Datagrams taken in one pass of the socket, so that a flood leaves the
    // thread's other work its turn; longer ones are no request.
    static constexpr int datagramsPerPass = 64;
    static constexpr int maxRequestBytes = 64;

    explicit cPcDiscovery(quint16 answerPort)
        : m_answerPort(answerPort)
    {
    }

    // The PC program's request: "Ask Ravelstock IP" (a line end or a
    // terminating zero after it is let through).
    static bool isRequest(const QByteArray& datagram);
    // True for an address of the recorder itself.
    static bool isOwnAddress(const QHostAddress& address, const QList<QHostAddress>& own);

    // Whether a request from sender and its port may be answered now, by
    // port and count (the caller checks the address); a true answer is
    // counted.
    bool admit(const QHostAddress& sender, quint16 senderPort, qint64 nowMs);

private:
    void forgetOld(qint64 nowMs);

    quint16 m_answerPort;
    // The answer times of the current window, per address and in total.
    QHash<QHostAddress, QList<qint64>> m_answered;
    QList<qint64> m_all;
};
