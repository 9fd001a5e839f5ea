#pragma once

#include <QByteArray>
#include <QObject>

// The PC link server. For now no listener is opened (no PC can connect), so
// writeSocketTCP has nobody to write to; the external communication subsystem
// adds the TCP and UDP listeners and the messages.
class remoteControlServer : public QObject
{
    Q_OBJECT
public:
    explicit remoteControlServer(QObject* parent = nullptr);

    // Writes the bytes unchanged to the connected PC; nothing without a PC.
    void writeSocketTCP(QByteArray& data);
    bool isConnected() const { return false; }

signals:
    void updateVisual();
    void updateChannelVisual();
    void needModbusReinit();
};
