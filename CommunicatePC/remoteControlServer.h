#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

#include "CommunicatePC/cPcDiscovery.h"

class QFile;
class cClockTimer;
class QTcpServer;
class QTcpSocket;
class QUdpSocket;
class cPcLinkSession;

// The link to the configuration program on a PC: one PC at a time on TCP
// (1000), discovery datagrams on UDP (1001), and the mnemonic pictures pushed
// over a short-lived TCP port of their own after the handshake. The protocol
// itself (handshake, message catalogue) is cPcLinkSession; this class holds
// the sockets. GUI thread.
//
// The PC program's protocol has no login, so a peer is checked by its
// address: only a peer on a network the recorder is itself attached to (or
// the machine itself) is served; others are closed at once or not answered.
//
// remoteControlServer (remoteServer): TCP 1000, UDP 1001 and the discovery
// answer port 1001 by default, all three constructor arguments (tests pass 0
// and their own answer port). One PC; a second gets "Connect_to " + address and
// is closed; a newcomer replaces a PC still in its handshake once that one
// has gone 5 s without an acknowledgement, or at once while it has
// acknowledged nothing and its address finished no handshake in the last 10
// minutes (one address at most once a second, once in 10 s after its
// connection held the place and acknowledged nothing). Peers are checked
// by address (isLocalPeer): the machine itself or a subnet of one of its
// interfaces; others are closed at once and their datagrams not answered (the
// protocol has no login). Discovery answers only the PC program's request,
// never the answer port nor the recorder's own addresses, a bounded number a
// second shared in turns (cPcDiscovery: a request held back is answered when
// its turn comes, on a timer), and takes a bounded batch of datagrams per turn
// of the event loop. A port that cannot be opened (another program holds it)
// is logged once and tried again every portRetryMs until it opens. After
// "Comleted" (standard edition) the first
// diagram's picture "./mnemoDiagramm/<name>.jpg" (resolved, kept inside that
// folder) is announced and served on an ephemeral port to the PC's address
// only, 128 KiB kept queued.
class remoteControlServer : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 defaultTcpPort = 1000;
    static constexpr quint16 defaultUdpPort = 1001;
    static constexpr qint64 pushBlockBytes = 131072;
    // A TCP listen or UDP bind that failed is tried again this often.
    static constexpr int portRetryMs = 5000;

    // Ports 0 let the system choose (tests); discovery answers go to
    // answerPort of the sender.
    explicit remoteControlServer(QObject* parent = nullptr, quint16 tcpPort = defaultTcpPort,
        quint16 udpPort = defaultUdpPort, quint16 answerPort = defaultUdpPort);
    ~remoteControlServer() override;

    // Writes the bytes unchanged to the PC once its handshake is complete;
    // nothing otherwise. Callers build whole messages (cPcLinkCodec::message).
    // A PC that does not read is bounded: while more than maxQueuedBytes wait
    // to be sent, "Values" messages are dropped, and a PC that stays so for
    // stallTimeoutMs is closed. An answer of the link itself that finds more
    // than maxQueuedBytes waiting closes the PC at once.
    void writeSocketTCP(QByteArray& data);

    static constexpr qint64 defaultMaxQueuedBytes = 256 * 1024;
    static constexpr int defaultStallTimeoutMs = 60000;
    // A connection in its handshake that sends nothing for this long is closed;
    // a refused newcomer is given this long to take its answer.
    static constexpr int handshakeIdleMs = 60000;
    static constexpr int refusedLingerMs = 5000;
    static constexpr int maxRefused = 8;
    // A newcomer may replace a PC in its handshake once that PC has gone
    // handshakeFairMs without an acknowledgement (at once while it has
    // acknowledged nothing, unless its address finished a handshake within
    // trustedPcMs: a PC known to speak the link keeps the place from its
    // connection on, as a crowd never earns). One address takes the place
    // at most once in takeOverIntervalMs, and once in idleTakerWaitMs after
    // its connection held it and acknowledged nothing; the addresses are
    // remembered for that long, at most this many.
    static constexpr int handshakeFairMs = 5000;
    static constexpr int takeOverIntervalMs = 1000;
    static constexpr int idleTakerWaitMs = 10000;
    static constexpr int trustedPcMs = 10 * 60 * 1000;
    static constexpr int maxTakeOverAddresses = 256;
    // The milliseconds the two rules count with (tests move them).
    void setClock(std::function<qint64()> msNow) { m_msNow = std::move(msNow); }
    void setSendLimits(qint64 maxQueuedBytes, int stallTimeoutMs);
    qint64 queuedBytes() const;
    qint64 droppedValues() const { return m_droppedValues; }
    int refusedPending() const { return m_refusing; }
    bool isConnected() const;

    quint16 tcpPort() const;
    quint16 udpPort() const;
    // The interface whose first address discovery answers ("eth0").
    void setDiscoveryInterface(const QString& name) { m_interface = name; }
    cPcLinkSession* session() const { return m_session; }

    // Starts the push of a picture named by a diagram's file-name field; an
    // empty name takes the next entry of the queue.
    void transMnemoFile(QString name);
    // The picture of a diagram's file-name field, kept inside the picture folder.
    static QString mnemoPicturePath(const QString& fileName);

    // "SN address": the serial number unsigned, one blank, the address; Latin-1.
    static QByteArray discoveryAnswer(qint32 serialNumber, const QHostAddress& address);
    // True for the machine itself and for an address in the subnet of one of
    // the entries (IPv4 addresses mapped into IPv6 count as IPv4).
    static bool isLocalPeer(const QHostAddress& peer, const QList<QNetworkAddressEntry>& entries);
    static bool isLocalPeer(const QHostAddress& peer);
    // An IPv4 address mapped into IPv6 as plain IPv4; others unchanged.
    static QHostAddress plain(const QHostAddress& address);

signals:
    void updateVisual();
    void updateChannelVisual();
    void needModbusReinit();
    // The PC replaced the marker archive while the marker fields are open.
    void metkaArchiveReplaced();

public slots:
    void newConnection();
    void readSocketTcp();
    void disconnection();
    void errorProcessingTcp(QAbstractSocket::SocketError socketError);
    void closeSocketTCP();
    void readSocketUdp();
    void sendMnemoServerConnected();
    void refillSocketBuffer(qint64 bytes);
    // What the recorder's parts report, sent on to a connected PC (the main
    // window connects cArchivator::valuesRecorded and
    // cRecorderCore::slotTypesChanged): "Values" and "SlotTypes".
    void sendValues(qint32 time, const QByteArray& block);
    void sendSlotTypes(const QByteArray& types);

private:
    // Listens and binds where that is not done yet; a failure is tried
    // again on m_portTimer.
    void openPorts();
    // Logs a port that has not opened, and one that opened after that, once.
    void reportPorts();
    // Answers the waiting discovery requests whose turn has come.
    void answerWaiting();
    void refuse(QTcpSocket* socket);
    void dropSocket();
    void dropPush();
    void sessionCompleted();
    // The up interfaces' address entries, looked up at most once a second.
    const QList<QNetworkAddressEntry>& localEntries();
    // The PC in its handshake keeps the place against any newcomer.
    bool handshakeProtected();
    bool mayTakeOver(const QHostAddress& from);
    // The address may not take the place again for waitMs.
    void noteTaken(const QHostAddress& from, int waitMs);
    // The PC in its handshake leaves the place (closed or replaced).
    void noteGivenWay();
    void forgetOldTakers();
    bool isTrusted(const QHostAddress& pc);

    QTcpServer* m_server;
    QTcpSocket* m_socket = nullptr;
    QUdpSocket* m_udp;
    quint16 m_tcpPortWanted;
    quint16 m_udpPortWanted;
    quint16 m_answerPort;
    cClockTimer* m_portTimer;
    bool m_tcpClosed = false;
    bool m_udpClosed = false;
    // The event log has the port's failure (the log may come after the link).
    bool m_tcpLogged = false;
    bool m_udpLogged = false;
    QString m_interface = QStringLiteral("eth0");
    cPcLinkSession* m_session;

    QStringList m_mnemoQueue;
    QFile* m_pushFile = nullptr;
    QTcpServer* m_pushServer = nullptr;
    QPointer<QTcpSocket> m_pushSocket;
    QHostAddress m_pcAddress;

    cPcDiscovery m_discovery;
    cClockTimer* m_discoveryTimer;
    QList<QNetworkAddressEntry> m_localEntries;
    // Monotonic clock readings (cClock); -1 before the first.
    qint64 m_localEntriesAt = -1;
    qint64 m_discoveryStart = -1;

    cClockTimer* m_handshakeTimer;
    // Per address, the moment from which it may take the place again.
    QHash<QHostAddress, qint64> m_waitUntil;
    // Per address that finished a handshake, until when it is trusted.
    QHash<QHostAddress, qint64> m_trustedUntil;
    std::function<qint64()> m_msNow;
    // The PC's connection or its last acknowledgement in the handshake.
    qint64 m_lastProgress = 0;
    qint64 m_stalledSince = -1;
    qint64 m_maxQueued = defaultMaxQueuedBytes;
    int m_stallMs = defaultStallTimeoutMs;
    qint64 m_droppedValues = 0;
    int m_refusing = 0;
    bool m_closingStalled = false;
};
