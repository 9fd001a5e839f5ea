#pragma once

#include <QObject>
#include <QString>

// The read-only FTP server of the archive folder. For now it keeps its
// settings and does not listen; the external communication subsystem adds the
// listener with explicit TLS.
class FtpServer : public QObject
{
    Q_OBJECT
public:
    FtpServer(QObject* parent, QString rootFolder, int port, QString user, QString password,
        bool readOnly, bool onlyOneIpAllowed);

    QString rootFolder() const { return m_root; }
    int port() const { return m_port; }
    bool isReadOnly() const { return m_readOnly; }
    bool isListening() const { return false; }
    bool onlyOneIpAllowed() const { return m_onlyOneIp; }

private:
    QString m_root;
    int m_port;
    bool m_readOnly;
    bool m_onlyOneIp;
};
