#pragma once

#include "CommunicatePC/SslServer.h"

#include <QTcpSocket>

class QSslSocket;

// Both ends of a data channel on loopback: the recorder's (a socket from
// SslServer, in plain mode, not yet given to anyone; its parent the
// listener) and the client's. The client's socket holds at most
// clientBuffer bytes unread (0: no bound); a clientReceiveBuffer other than
// 0 sets its system's receive buffer from the connect on.
struct LoopbackChannel
{
    bool open(qint64 clientBuffer = 0, int clientReceiveBuffer = 0);

    SslServer listener { nullptr };
    QTcpSocket client;
    QSslSocket* socket = nullptr;
};
