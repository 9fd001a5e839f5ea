/*
 * Connects a plain client socket to a listener in the same thread and keeps both ends.
 */
#include "support/LoopbackChannel.h"

#include <QSslSocket>

bool LoopbackChannel::open(qint64 clientBuffer, int clientReceiveBuffer)
{
    // Port 0 lets the system choose a free port, which serverPort() then gives.
    if (!listener.listen(QHostAddress::LocalHost, 0))
        return false;
    client.setReadBufferSize(clientBuffer);
    if (clientReceiveBuffer > 0) {
        // Bound first, so that the buffer holds from the connect on.
        if (!client.bind(QHostAddress::LocalHost))
            return false;
        // Needs the descriptor that bind() created; before that there is no system socket to set.
        client.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, clientReceiveBuffer);
    }
    client.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    if (!listener.waitForNewConnection(10000))
        return false;
    socket = qobject_cast<QSslSocket*>(listener.nextPendingConnection());
    return socket != nullptr;
}
