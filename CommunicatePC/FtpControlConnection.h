#pragma once

#include "CommunicatePC/FtpLogin.h"
#include "CommunicatePC/FtpPathMapper.h"
#include "CommunicatePC/FtpTlsCredentials.h"

#include <QHash>
#include <QObject>
#include <QString>

class DataConnection;
class FtpCommand;
class QSslSocket;
class cClockTimer;
class cLoginBackoff;
class cPeerAdmission;

// One FTP client: reads command lines, runs each through the command table's
// login and read-only rules to its handler and answers every command that does
// not move file data; the data commands run on its DataConnection. Paths are
// mapped by FtpPathMapper, the account's rules are FtpLogin's.
//
// FtpControlConnection: command lines (at most 4096 bytes, a longer one ends
// the connection), the login's waits and timers, the replies. USER and PASS
// only after AUTH TLS has completed; clear-text bytes queued behind AUTH TLS
// are dropped. PORT only to the client's own address.
class FtpControlConnection : public QObject
{
    Q_OBJECT
public:
    FtpControlConnection(QObject* parent, QSslSocket* socket, const QString& rootPath,
        const QString& userName, const QString& password, bool readOnly,
        const FtpTlsCredentials& tls);
    ~FtpControlConnection() override;

    // Longest command line accepted; a longer one ends the connection.
    static constexpr int maxLineLength = 4096;
    // How often a PASS re-asks while another connection of its address is
    // being checked.
    static constexpr int peerCheckWaitMs = 50;
    // A held PASS asks again at least this often, so that it keeps its place
    // in the queue for the next turn of all addresses.
    static constexpr int turnAskMs = 500;

    // Client paths as FtpPathMapper maps them from the current directory.
    QString toLocalPath(const QString& fileName) const { return paths.toLocalPath(fileName); }
    QString toSafeLocalPath(const QString& fileName) const
    {
        return paths.toSafeLocalPath(fileName);
    }
    QString toClientPath(const QString& fileName) const { return paths.toClientPath(fileName); }
    QString toListedClientPath(const QString& fileName) const
    {
        return paths.toListedClientPath(fileName);
    }

    // The account's password verifier, and the answer of the server's check.
    QString accountPassword() const { return login.password(); }
    void passChecked(bool matched);

    // The server's wrong-password table (by peer address); not owned.
    void setBackoff(cLoginBackoff* table) { backoff = table; }
    // A connection without an accepted command or a running transfer for
    // this long is closed; a refused one (530, 550, a wrong password) is not
    // activity.
    void setIdleTimeout(int ms);
    // A connection not logged in this long after its greeting is closed.
    void setLoginTimeout(int ms);
    // The server's places; this connection's activity and login are told
    // to it under id. Not owned.
    void setAdmission(cPeerAdmission* places, quint64 id);
    bool isTransferring() const;
    // Its transfer moves too little to keep its place at the cap.
    bool isCrawling() const;
    // Its place went to a newcomer: closed at once.
    void makeRoom();

public slots:
    void acceptNewData();
    void reply(const QString& replyCode);
    void disconnectFromHost();

private:
    // A command's handler, given its parameters.
    using Handler = void (*)(FtpControlConnection&, const QString&);
    static const QHash<QString, Handler>& handlers();

    void processCommand(const QString& entireCommand);
    static void parseCommand(
        const QString& entireCommand, QString* command, QString* commandParameters);
    bool verifyAuthentication(const QString& command);
    bool verifyWritePermission(const QString& command);
    bool verifyEncryption(const QString& command);
    void startOrScheduleCommand(FtpCommand* ftpCommand);
    qint64 seekTo() const;
    // The offset of a REST: decimal digits that fit in 64 bits, else false.
    static bool restOffset(const QString& parameters, qint64* offset);
    static QString stripFlagL(const QString& fileName);

    void pass(const QString& password);
    // newAttempt: the client's PASS itself, not a held one asking again.
    void checkPass(const QString& command, const QString& givenUser, const QString& givenPassword,
        bool newAttempt);
    // Tells the places whether the password waits (held or being checked).
    void noteWaiting();
    void retryHeldPass();
    void loginFailed();
    void idleTimeout();
    void loginTimeout();
    // An accepted command: the idle clocks start again.
    void active();
    void auth();
    void prot(const QString& protectionLevel);
    void feat();
    void cwd(const QString& dir);
    void cdup();
    void port(const QString& addressAndPort);
    void pasv();
    void list(const QString& dir, bool nameListOnly);
    void retr(const QString& fileName);
    void stor(const QString& fileName, bool appendMode);
    void size(const QString& fileName);
    void mkd(const QString& dir);
    void rmd(const QString& dir);
    void dele(const QString& fileName);
    void rnto(const QString& fileName);
    void quit();

    QSslSocket* socket;
    FtpPathMapper paths;
    QString lastProcessedCommand;
    bool isLoggedIn = false;
    FtpLogin login;
    bool encryptDataConnection = false;
    DataConnection* dataConnection;
    bool readOnly;
    FtpTlsCredentials tls;
    bool closing = false;
    cLoginBackoff* backoff = nullptr;
    cClockTimer* idleTimer;
    cClockTimer* loginTimer;
    cPeerAdmission* places = nullptr;
    quint64 placeId = 0;
    // A PASS waiting out its address's back-off; no line is read meanwhile.
    bool holding = false;
    bool checking = false; // a check runs on the server's checker thread
    QString heldCommand;
    QString heldUser;
    QString heldPassword;
};
