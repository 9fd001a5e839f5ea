#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>

// Which discovery datagrams the PC link answers, and when. Only the PC
// program's request is answered, never one that comes from the answer port
// (another recorder's answer, or a forged sender that would make the
// recorder answer itself or a neighbour for ever) nor from one of the
// recorder's own addresses, and answers are bounded per address and in
// total, so no datagram can start a loop or a flood.
//
// The total is shared in turns: a request that the total holds back waits
// (up to waitMs) and, when a place frees, the waiting address answered
// longest ago (or never) goes first. So a crowd that asks many times a
// second takes the answers a PC does not need, and a PC that has not been
// answered for a while is answered within a second, however fast the crowd
// asks. Pure logic; the caller's clock.
class cPcDiscovery
{
public:
    // Answers within one second, per address and over all addresses; and
    // over all within a quarter of it, so that the places free through the
    // second and a request held back waits a quarter second, not a second.
    static constexpr int answersPerAddress = 4;
    static constexpr int answersInTotal = 32;
    static constexpr int windowMs = 1000;
    static constexpr int answersInBurst = 8;
    static constexpr int burstMs = 250;
    // A request held back is answered within this or dropped.
    static constexpr int waitMs = 1000;
    // Addresses remembered (answer times, the last answer, a waiting
    // request), at most this many; one not answered for rememberMs and not
    // waiting is forgotten, and then counts as never answered.
    static constexpr int maxAddresses = 256;
    static constexpr int rememberMs = 10000;
    // Datagrams taken in one pass of the socket, so that a flood leaves the
    // thread's other work its turn. A datagram longer than maxRequestBytes is
    // no request, whatever it begins with: the socket reads one byte more
    // than that, so that a longer one shows as longer.
    static constexpr int datagramsPerPass = 64;
    static constexpr int maxRequestBytes = 64;

    explicit cPcDiscovery(quint16 answerPort)
        : m_answerPort(answerPort)
    {
    }

    // The PC program's request: "Ask Ravelstock IP" (line ends and zeros
    // after it are let through), at most maxRequestBytes in all.
    static bool isRequest(const QByteArray& datagram);
    // True for an address of the recorder itself.
    static bool isOwnAddress(const QHostAddress& address, const QList<QHostAddress>& own);

    // A request from sender and its port (the caller checks the address):
    // false when it is not to be answered (the answer port, the address at
    // its own bound with its answers and waiting requests, no room to
    // remember it); else it waits for its turn. The waiting requests of an
    // address are answered one by one, and wait from its latest.
    bool offer(const QHostAddress& sender, quint16 senderPort, qint64 nowMs);
    // The address whose turn it is now, counted as answered; a null address
    // when none waits or the total is reached.
    QHostAddress takeTurn(qint64 nowMs);
    // Milliseconds from nowMs until takeTurn may give an address; -1 while
    // no request waits.
    qint64 nextTurnIn(qint64 nowMs);

    int remembered() const { return m_peers.size(); }

private:
    struct Peer
    {
        QList<qint64> answers; // within the window
        qint64 lastAnswer = 0;
        bool answered = false;
        int waiting = 0; // requests
        qint64 waitingSince = 0;
        quint64 order = 0; // arrival of the first waiting request: earlier first
    };
    // Peer a goes before peer b.
    static bool before(const Peer& a, const Peer& b);
    void trim(Peer& peer, qint64 nowMs) const;
    void trimTotal(qint64 nowMs);
    // The milliseconds until the total and the burst allow one more answer.
    qint64 placeIn(qint64 nowMs) const;
    // Room for one more address; false when every place is needed.
    bool makeRoom(qint64 nowMs);

    quint16 m_answerPort;
    QHash<QHostAddress, Peer> m_peers;
    // The answer times of the current window, over all addresses.
    QList<qint64> m_all;
    quint64 m_arrivals = 0;
};
