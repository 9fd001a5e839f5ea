#include "CommunicatePC/remoteControlServer.h"

remoteControlServer::remoteControlServer(QObject* parent)
    : QObject(parent)
{
}

void remoteControlServer::writeSocketTCP(QByteArray& data)
{
    if (!isConnected())
        return;
    Q_UNUSED(data)
}
