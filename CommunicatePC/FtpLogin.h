#pragma once

#include <QString>

class QHostAddress;
class cLoginBackoff;

// The account of an FTP server and the rules of a login attempt: the USER
// line before PASS names the account's user, an account with an empty user
// or password never logs in, and a PASS waits while its address is held by
// the back-off or another connection of it is being checked.
class FtpLogin
{
public:
    FtpLogin(const QString& userName, const QString& password);

    QString userName() const { return user; }
    // The account's password verifier.
    QString password() const { return secret; }

    // Whether the line before PASS (command and its parameters) opens this
    // account, the password aside.
    bool acceptsUser(const QString& previousCommand, const QString& givenUser) const;
    // The password checked here, for a connection without a server's checker.
    bool verifyPassword(const QString& givenPassword) const;

    // How long a PASS must wait before it is checked, 0 when it may be now.
    // Asking keeps the address in the queue for the next turn of all; on 0
    // the address's check has begun (backoff->beginCheck). newAttempt: the
    // client's PASS itself, not a held one asking again.
    static qint64 holdForMs(cLoginBackoff* backoff, const QHostAddress& peer, bool peerChecking,
        bool newAttempt, qint64 peerCheckWaitMs);

    static bool sameSecret(const QString& a, const QString& b);
    // Counts a wrong password against the address (and in total) and logs
    // the burst's first one and each tenfold count.
    static void noteWrongPassword(cLoginBackoff& backoff, const QHostAddress& peer);

private:
    QString user;
    QString secret;
};
