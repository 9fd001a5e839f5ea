#include "CommunicatePC/FtpServer.h"

FtpServer::FtpServer(QObject* parent, QString rootFolder, int port, QString user, QString password,
    bool readOnly, bool onlyOneIpAllowed)
    : QObject(parent)
    , m_root(std::move(rootFolder))
    , m_port(port)
    , m_readOnly(readOnly)
    , m_onlyOneIp(onlyOneIpAllowed)
{
    // The account is checked by the listener, which is not there yet.
    Q_UNUSED(user)
    Q_UNUSED(password)
}
