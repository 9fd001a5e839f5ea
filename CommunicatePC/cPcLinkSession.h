#pragma once

#include "CommunicatePC/cPcLinkFramer.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class cPcLinkCommands;

// The PC link of one connected PC, without the socket: the handshake that
// uploads the settings files chunk by chunk, then the catalogue messages
// (cPcLinkCommands). Bytes from the PC go in through receive(); everything
// for the PC comes out of send(). GUI thread.
//
// cPcLinkSession: the handshake (files chunk by chunk, one chunk per
// acknowledgement, "WorkTime", "DateTime", "Comleted"), then hands messages to
// cPcLinkCommands; out through send().
class cPcLinkSession : public QObject
{
    Q_OBJECT
public:
    explicit cPcLinkSession(QObject* parent = nullptr);
    ~cPcLinkSession() override;

    static QString factoryParamsPath() { return QStringLiteral("./factoryparams.txt"); }
    static QString systemOptionsPath() { return QStringLiteral("./systemoptions.txt"); }

    // A new PC: the previous one's state is dropped and "Accept" is sent.
    void begin();
    // The PC went away.
    void end();
    void receive(const QByteArray& bytes);
    // True from the PC's acknowledgement of "Comleted" until end() or begin().
    bool isConnected() const { return m_connected; }
    // True once the PC has acknowledged an item since begin(): it is walking
    // its handshake, not merely connected.
    bool hasAcknowledged() const { return m_acknowledged; }
    // Acknowledgements received over the session's life: a change shows the
    // handshake moving on.
    quint64 acknowledgements() const { return m_acknowledgements; }
    cPcLinkCommands* commands() const { return m_commands; }

signals:
    void send(const QByteArray& bytes);
    // The PC acknowledged "Comleted": the mnemonic pictures may follow.
    void completed();
    // The PC sent what this link cannot read (an unknown tag, an oversized or
    // malformed item): the connection is to be dropped.
    void badInput(const QString& why);

private:
    void acknowledged(const cPcLinkMessage& message);
    // First chunk of a file, or the next one; false when the file has no more.
    void sendFirst(const QByteArray& tag, const QString& path);
    bool sendMore(const QByteArray& tag, const QString& path);
    void sendChunk(const QByteArray& tag, const QString& path, bool fresh);
    void sendWorkTime();

    cPcLinkFramer m_framer;
    cPcLinkCommands* m_commands;
    bool m_connected = false;
    bool m_dropped = false;
    bool m_acknowledged = false;
    quint64 m_acknowledgements = 0;
    qint32 m_offset = 0;
    QByteArray m_systemOptions; // the copy of the system options the PC gets
};
