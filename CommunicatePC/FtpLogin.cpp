#include "CommunicatePC/FtpLogin.h"

#include "Access/cExpertAccess.h"
#include "Access/cLoginBackoff.h"
#include "Core/cLogger.h"

#include <QByteArray>
#include <QHostAddress>

FtpLogin::FtpLogin(const QString& userName, const QString& password)
    : user(userName)
    , secret(password)
{
}

bool FtpLogin::acceptsUser(const QString& previousCommand, const QString& givenUser) const
{
    // An empty account opens no door.
    const bool accountSet = !user.isEmpty() && !secret.isEmpty();
    return accountSet && previousCommand == QLatin1String("USER") && sameSecret(givenUser, user);
}

bool FtpLogin::verifyPassword(const QString& givenPassword) const
{
    return cExpertAccess::verify(secret, givenPassword);
}

qint64 FtpLogin::holdForMs(cLoginBackoff* backoff, const QHostAddress& peer, bool peerChecking,
    bool newAttempt, qint64 peerCheckWaitMs)
{
    // Asking keeps the address in the queue for the next turn of all.
    qint64 held = backoff ? backoff->askTurn(peer, newAttempt) : 0;
    // Another connection of the address awaits its verdict; it may start a hold.
    if (held <= 0 && peerChecking)
        held = peerCheckWaitMs;
    // The turn of all addresses may have been taken meanwhile.
    if (held <= 0 && backoff && !backoff->beginCheck(peer))
        held = qMax<qint64>(peerCheckWaitMs, backoff->heldForMs(peer));
    return held;
}

bool FtpLogin::sameSecret(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    unsigned char diff = x.size() == y.size() ? 0 : 1;
    for (int i = 0; i < x.size(); ++i)
        diff |= static_cast<unsigned char>(x[i] ^ (i < y.size() ? y[i] : 0));
    return diff == 0;
}

void FtpLogin::noteWrongPassword(cLoginBackoff& backoff, const QHostAddress& peer)
{
    if (!backoff.failed(peer) || !myLogger)
        return;
    const int total = backoff.totalFailures();
    if (total <= 1)
        myLogger->addMess(QStringLiteral("FTP: неверный пароль, адрес ") + cLoginBackoff::key(peer),
            cLogger::KindInfo, cLogger::CategoryService);
    else
        myLogger->addMess(
            QStringLiteral("FTP: неверный пароль, %1 раз подряд, последний с адреса ").arg(total)
                + cLoginBackoff::key(peer),
            cLogger::KindInfo, cLogger::CategoryService);
}
