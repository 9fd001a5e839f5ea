#include "CommunicatePC/FtpControlConnection.h"

#include "CommunicatePC/DataConnection.h"
#include "CommunicatePC/FtpListCommand.h"
#include "CommunicatePC/FtpRetrCommand.h"
#include "CommunicatePC/FtpStorCommand.h"
#include "CommunicatePC/SslServer.h"
#include "Access/cExpertAccess.h"
#include "Access/cLoginBackoff.h"
#include "Access/cPeerAdmission.h"
#include "CommunicatePC/FtpServerEngine.h"
#include "Core/cLogger.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTimer>

namespace {

const QString fileUnavailable = QStringLiteral("550 Requested action not taken; file unavailable.");
const QString actionOkay = QStringLiteral("250 Requested file action okay, completed.");
const QString commandOkay = QStringLiteral("200 Command okay.");
const QString notImplemented = QStringLiteral("502 Command not implemented.");
const QString pending = QStringLiteral("350 Requested file action pending further information.");
const QString syntaxError = QStringLiteral("501 Syntax error in parameters or arguments.");

} // namespace

FtpControlConnection::FtpControlConnection(QObject* parent, QSslSocket* socket,
    const QString& rootPath, const QString& userName, const QString& password, bool readOnly,
    const FtpTlsCredentials& tls)
    : QObject(parent)
    , socket(socket)
    , currentDirectory(QStringLiteral("/"))
    , userName(userName)
    , password(password)
    , rootPath(rootPath)
    , readOnly(readOnly)
    , tls(tls)
    , idleTimer(new QTimer(this))
    , loginTimer(new QTimer(this))
{
    idleTimer->setSingleShot(true);
    connect(idleTimer, &QTimer::timeout, this, &FtpControlConnection::idleTimeout);
    loginTimer->setSingleShot(true);
    connect(loginTimer, &QTimer::timeout, this, &FtpControlConnection::loginTimeout);
    socket->setParent(this);
    // Bounded, so that a client without line ends cannot fill the memory.
    socket->setReadBufferSize(2 * maxLineLength);
    connect(socket, &QIODevice::readyRead, this, &FtpControlConnection::acceptNewData);
    connect(socket, &QAbstractSocket::disconnected, this, &QObject::deleteLater);
    dataConnection = new DataConnection(this, tls);
    dataConnection->setPeerAddress(socket->peerAddress());
    reply(QStringLiteral("220 Welcome to QFtpServer."));
}

FtpControlConnection::~FtpControlConnection()
{
    // The running command replies from its destructor; this object is no
    // longer there to pass that on.
    closing = true;
    delete dataConnection;
}

void FtpControlConnection::setIdleTimeout(int ms)
{
    idleTimer->setInterval(ms);
    idleTimer->start();
}

void FtpControlConnection::setLoginTimeout(int ms)
{
    if (isLoggedIn)
        return;
    loginTimer->setInterval(ms);
    loginTimer->start();
}

void FtpControlConnection::setAdmission(cPeerAdmission* admission, quint64 id)
{
    places = admission;
    placeId = id;
}

bool FtpControlConnection::isTransferring() const
{
    return dataConnection->isTransferring();
}

void FtpControlConnection::makeRoom()
{
    places = nullptr;
    // No goodbye: a client that does not read must not keep the socket.
    socket->abort();
    deleteLater();
}

void FtpControlConnection::active()
{
    if (idleTimer->interval() > 0)
        idleTimer->start();
    if (places)
        places->touch(placeId);
}

void FtpControlConnection::loginTimeout()
{
    // Time to log in is the same whatever the client sends meanwhile; a
    // check under way or a held attempt ends with the connection (a wrong
    // password is counted all the same).
    if (isLoggedIn)
        return;
    reply(QStringLiteral("421 Timeout."));
    socket->disconnectFromHost();
}

void FtpControlConnection::idleTimeout()
{
    // A long download keeps its control connection silent.
    if (dataConnection->isTransferring() || holding || checking) {
        idleTimer->start();
        return;
    }
    reply(QStringLiteral("421 Timeout."));
    socket->disconnectFromHost();
}

void FtpControlConnection::acceptNewData()
{
    if (holding || checking)
        return;
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() >= maxLineLength) {
            reply(QStringLiteral("500 Command line too long."));
            socket->disconnectFromHost();
        }
        return;
    }
    QByteArray line = socket->readLine();
    if (line.size() > maxLineLength + 2) {
        reply(QStringLiteral("500 Command line too long."));
        socket->disconnectFromHost();
        return;
    }
    const int nul = line.indexOf('\0');
    if (nul >= 0)
        line.truncate(nul);
    processCommand(QString::fromUtf8(line).trimmed());
    QTimer::singleShot(0, this, &FtpControlConnection::acceptNewData);
}

void FtpControlConnection::reply(const QString& replyCode)
{
    if (closing)
        return;
    socket->write((replyCode + QStringLiteral("\r\n")).toUtf8());
}

void FtpControlConnection::disconnectFromHost()
{
    if (!closing)
        socket->disconnectFromHost();
}

void FtpControlConnection::parseCommand(
    const QString& entireCommand, QString* command, QString* commandParameters)
{
    const int pos = entireCommand.indexOf(QLatin1Char(' '));
    if (pos < 0) {
        *command = entireCommand.trimmed().toUpper();
        return;
    }
    *command = entireCommand.left(pos).trimmed().toUpper();
    *commandParameters = entireCommand.mid(pos + 1).trimmed();
}

bool FtpControlConnection::verifyAuthentication(const QString& command)
{
    if (isLoggedIn)
        return true;
    static const QStringList needLogin { "PWD", "CWD", "TYPE", "PORT", "PASV", "LIST", "RETR",
        "REST", "NLST", "SIZE", "SYST", "PROT", "CDUP", "OPTS", "PBSZ", "NOOP", "STOR", "MKD",
        "RMD", "DELE", "RNFR", "RNTO", "APPE" };
    if (needLogin.contains(command)) {
        reply(QStringLiteral("530 You must log in first."));
        return false;
    }
    return true;
}

bool FtpControlConnection::verifyWritePermission(const QString& command)
{
    if (!readOnly)
        return true;
    static const QStringList writing { "STOR", "MKD", "RMD", "DELE", "RNFR", "RNTO", "APPE" };
    if (writing.contains(command)) {
        reply(QStringLiteral("550 Can't do that in read-only mode."));
        return false;
    }
    return true;
}

bool FtpControlConnection::verifyEncryption(const QString& command)
{
    // The account never travels in clear text.
    if ((command == QLatin1String("USER") || command == QLatin1String("PASS"))
        && !socket->isEncrypted()) {
        reply(QStringLiteral("530 Log in over TLS: send AUTH TLS first."));
        return false;
    }
    return true;
}

void FtpControlConnection::processCommand(const QString& entireCommand)
{
    QString command;
    QString commandParameters;
    parseCommand(entireCommand, &command, &commandParameters);

    if (!verifyAuthentication(command) || !verifyWritePermission(command)
        || !verifyEncryption(command))
        return;
    // A PASS is activity only once it logs in (passChecked).
    if (command != QLatin1String("PASS"))
        active();

    const QString upperParameters = commandParameters.toUpper();
    if (command == QLatin1String("USER")) {
        reply(QStringLiteral("331 User name OK, need password."));
    } else if (command == QLatin1String("PASS")) {
        pass(commandParameters);
    } else if (command == QLatin1String("QUIT")) {
        quit();
    } else if (command == QLatin1String("AUTH") && upperParameters == QLatin1String("TLS")) {
        auth();
    } else if (command == QLatin1String("FEAT")) {
        feat();
    } else if (command == QLatin1String("PWD")) {
        reply(QStringLiteral("257 \"%1\"").arg(currentDirectory));
    } else if (command == QLatin1String("CWD")) {
        cwd(commandParameters);
    } else if (command == QLatin1String("TYPE")) {
        reply(commandOkay);
    } else if (command == QLatin1String("PORT")) {
        port(commandParameters);
    } else if (command == QLatin1String("PASV")) {
        pasv();
    } else if (command == QLatin1String("LIST")) {
        list(toSafeLocalPath(toListedClientPath(stripFlagL(commandParameters))), false);
    } else if (command == QLatin1String("RETR")) {
        retr(toSafeLocalPath(toListedClientPath(commandParameters)));
    } else if (command == QLatin1String("REST")) {
        qint64 offset = 0;
        reply(restOffset(commandParameters, &offset) ? pending : syntaxError);
    } else if (command == QLatin1String("NLST")) {
        list(toSafeLocalPath(toListedClientPath(stripFlagL(commandParameters))), true);
    } else if (command == QLatin1String("SIZE")) {
        size(toSafeLocalPath(toListedClientPath(commandParameters)));
    } else if (command == QLatin1String("SYST")) {
        reply(QStringLiteral("215 UNIX"));
    } else if (command == QLatin1String("PROT")) {
        prot(upperParameters);
    } else if (command == QLatin1String("CDUP")) {
        cdup();
    } else if (command == QLatin1String("OPTS") && upperParameters == QLatin1String("UTF8 ON")) {
        reply(commandOkay);
    } else if (command == QLatin1String("PBSZ") && upperParameters == QLatin1String("0")) {
        reply(commandOkay);
    } else if (command == QLatin1String("NOOP")) {
        reply(commandOkay);
    } else if (command == QLatin1String("STOR")) {
        stor(toSafeLocalPath(commandParameters), false);
    } else if (command == QLatin1String("MKD")) {
        mkd(toSafeLocalPath(commandParameters));
    } else if (command == QLatin1String("RMD")) {
        rmd(toSafeLocalPath(commandParameters));
    } else if (command == QLatin1String("DELE")) {
        dele(toSafeLocalPath(commandParameters));
    } else if (command == QLatin1String("RNFR")) {
        reply(pending);
    } else if (command == QLatin1String("RNTO")) {
        rnto(toSafeLocalPath(commandParameters));
    } else if (command == QLatin1String("APPE")) {
        stor(toSafeLocalPath(commandParameters), true);
    } else {
        reply(notImplemented);
    }
    lastProcessedCommand = entireCommand;
}

QString FtpControlConnection::toClientPath(const QString& fileName) const
{
    QString path = fileName;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!path.startsWith(QLatin1Char('/')))
        path = currentDirectory + QLatin1Char('/') + path;
    QStringList parts;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (part != QLatin1String(".")) {
            parts.append(part);
        }
    }
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

QString FtpControlConnection::toListedClientPath(const QString& fileName) const
{
    QStringList parts = toClientPath(fileName).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString local = QDir::cleanPath(rootPath);
    for (QString& part : parts) {
        if (part.startsWith(QLatin1Char(' '))
            && !QFileInfo::exists(local + QLatin1Char('/') + part)) {
            int blanks = 0;
            while (blanks < part.size() && part.at(blanks) == QLatin1Char(' '))
                ++blanks;
            const QString name = part.mid(blanks);
            if (!name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
                && QFileInfo::exists(local + QLatin1Char('/') + name))
                part = name;
        }
        local += QLatin1Char('/') + part;
    }
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

QString FtpControlConnection::toLocalPath(const QString& fileName) const
{
    return QDir::cleanPath(rootPath + QLatin1Char('/') + toClientPath(fileName));
}

QString FtpControlConnection::toSafeLocalPath(const QString& fileName) const
{
    const QString local = toLocalPath(fileName);
    const QString root = QFileInfo(rootPath).canonicalFilePath();
    if (root.isEmpty())
        return QString();
    // The nearest existing place on the way, with every link followed.
    QString probe = local;
    QString resolved = QFileInfo(probe).canonicalFilePath();
    while (resolved.isEmpty()) {
        const QString parent = QFileInfo(probe).absolutePath();
        if (parent == probe)
            return QString();
        probe = parent;
        resolved = QFileInfo(probe).canonicalFilePath();
    }
    if (resolved != root && !resolved.startsWith(root + QLatin1Char('/')))
        return QString();
    // A dangling link inside the root must not let a write create its target.
    if (probe != local && QFileInfo(local).isSymLink())
        return QString();
    return local;
}

bool FtpControlConnection::sameSecret(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    unsigned char diff = x.size() == y.size() ? 0 : 1;
    for (int i = 0; i < x.size(); ++i)
        diff |= static_cast<unsigned char>(x[i] ^ (i < y.size() ? y[i] : 0));
    return diff == 0;
}

void FtpControlConnection::pass(const QString& givenPassword)
{
    QString command;
    QString givenUser;
    parseCommand(lastProcessedCommand, &command, &givenUser);
    checkPass(command, givenUser, givenPassword, true);
}

void FtpControlConnection::checkPass(
    const QString& command, const QString& givenUser, const QString& givenPassword, bool newAttempt)
{
    const QHostAddress peer = socket->peerAddress();
    auto* server = qobject_cast<FtpServerEngine*>(parent());
    // Asking keeps the address in the queue for the next turn of all.
    qint64 held = backoff ? backoff->askTurn(peer, newAttempt) : 0;
    // Another connection of the address awaits its verdict; it may start a hold.
    if (held <= 0 && server && server->isChecking(peer))
        held = peerCheckWaitMs;
    // The turn of all addresses may have been taken meanwhile.
    if (held <= 0 && backoff && !backoff->beginCheck(peer))
        held = qMax<qint64>(peerCheckWaitMs, backoff->heldForMs(peer));
    if (held > 0) {
        // The attempt waits; fresh connections of the address wait alike.
        holding = true;
        heldCommand = command;
        heldUser = givenUser;
        heldPassword = givenPassword;
        noteWaiting();
        QTimer::singleShot(
            int(qMin<qint64>(held, turnAskMs)), this, &FtpControlConnection::retryHeldPass);
        return;
    }
    // An empty account opens no door.
    const bool accountSet = !userName.isEmpty() && !password.isEmpty();
    if (!accountSet || command != QLatin1String("USER") || !sameSecret(givenUser, userName)) {
        if (backoff)
            backoff->endCheck();
        loginFailed();
        return;
    }
    if (!server) {
        if (backoff)
            backoff->endCheck();
        passChecked(cExpertAccess::verify(password, givenPassword));
        return;
    }
    // Hashing runs on the server's checker; no line is read meanwhile.
    checking = true;
    noteWaiting();
    server->checkPassword(this, peer, givenPassword);
}

void FtpControlConnection::noteWaiting()
{
    if (places)
        places->setWaiting(placeId, holding || checking);
}

void FtpControlConnection::passChecked(bool matched)
{
    const bool wasChecking = checking;
    checking = false;
    noteWaiting();
    if (matched) {
        if (backoff)
            backoff->succeeded(socket->peerAddress());
        reply(QStringLiteral("230 You are logged in."));
        isLoggedIn = true;
        loginTimer->stop();
        if (places)
            places->setLoggedIn(placeId);
        active();
    } else {
        loginFailed();
    }
    if (wasChecking)
        QTimer::singleShot(0, this, &FtpControlConnection::acceptNewData);
}

void FtpControlConnection::loginFailed()
{
    if (backoff)
        noteWrongPassword(*backoff, socket->peerAddress());
    reply(QStringLiteral("530 User name or password was incorrect."));
}

void FtpControlConnection::noteWrongPassword(cLoginBackoff& backoff, const QHostAddress& peer)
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

void FtpControlConnection::retryHeldPass()
{
    holding = false;
    checkPass(heldCommand, heldUser, heldPassword, false);
    noteWaiting();
    if (!holding && !checking)
        QTimer::singleShot(0, this, &FtpControlConnection::acceptNewData);
}

void FtpControlConnection::auth()
{
    reply(QStringLiteral("234 Initializing SSL connection."));
    if (socket->mode() != QSslSocket::UnencryptedMode)
        return;
    // Lines sent in clear behind AUTH TLS must not pass as protected ones.
    socket->readAll();
    SslServer::setLocalCertificateAndPrivateKey(socket, tls);
    socket->startServerEncryption();
}

void FtpControlConnection::prot(const QString& protectionLevel)
{
    if (protectionLevel == QLatin1String("C")) {
        encryptDataConnection = false;
    } else if (protectionLevel == QLatin1String("P")) {
        encryptDataConnection = true;
    } else {
        reply(notImplemented);
        return;
    }
    reply(commandOkay);
}

void FtpControlConnection::feat()
{
    // Login needs TLS here, so TLS is announced: clients such as lftp take
    // a feature list without AUTH as "no TLS on this server".
    socket->write("211-Features:\r\n AUTH TLS\r\n PBSZ\r\n PROT\r\n UTF8\r\n211 End\r\n");
}

void FtpControlConnection::cwd(const QString& dir)
{
    const QString clientPath = toListedClientPath(dir);
    const QString local = toSafeLocalPath(clientPath);
    if (!local.isEmpty() && QFileInfo(local).isDir()) {
        currentDirectory = clientPath;
        reply(actionOkay);
    } else {
        reply(fileUnavailable);
    }
}

void FtpControlConnection::cdup()
{
    if (currentDirectory == QLatin1String("/"))
        reply(actionOkay);
    else
        cwd(QStringLiteral(".."));
}

void FtpControlConnection::port(const QString& addressAndPort)
{
    static const QRegularExpression exp(QStringLiteral("\\s*(\\d+,\\d+,\\d+,\\d+),(\\d+),(\\d+)"));
    const QRegularExpressionMatch m = exp.match(addressAndPort);
    if (!m.hasMatch()) {
        reply(notImplemented);
        return;
    }
    // Six numbers of one byte each; a larger one would wrap into another
    // address or port.
    int bytes[6];
    const QStringList numbers
        = m.captured(1).split(QLatin1Char(',')) + QStringList { m.captured(2), m.captured(3) };
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        bytes[i] = numbers.at(i).toInt(&ok);
        if (!ok || bytes[i] > 255) {
            reply(syntaxError);
            return;
        }
    }
    const QString host = m.captured(1).replace(QLatin1Char(','), QLatin1Char('.'));
    const int port = bytes[4] * 256 + bytes[5];
    // Data goes only to the client's own address (no third-party transfers).
    const QHostAddress target(host);
    if (target.isNull()
        || !target.isEqual(socket->peerAddress(), QHostAddress::ConvertV4MappedToIPv4)) {
        reply(notImplemented);
        return;
    }
    dataConnection->scheduleConnectToHost(host, port, encryptDataConnection);
    reply(commandOkay);
}

void FtpControlConnection::pasv()
{
    const int port = dataConnection->listen(encryptDataConnection);
    QHostAddress local = socket->localAddress();
    bool isV4 = false;
    const quint32 v4 = local.toIPv4Address(&isV4);
    if (isV4)
        local = QHostAddress(v4);
    reply(QStringLiteral("227 Entering Passive Mode (%1,%2,%3).")
              .arg(local.toString().replace(QLatin1Char('.'), QLatin1Char(',')))
              .arg(port / 256)
              .arg(port % 256));
}

void FtpControlConnection::list(const QString& dir, bool nameListOnly)
{
    startOrScheduleCommand(new FtpListCommand(this, dir, nameListOnly));
}

void FtpControlConnection::retr(const QString& fileName)
{
    startOrScheduleCommand(new FtpRetrCommand(this, fileName, seekTo()));
}

void FtpControlConnection::stor(const QString& fileName, bool appendMode)
{
    startOrScheduleCommand(new FtpStorCommand(this, fileName, appendMode, seekTo()));
}

void FtpControlConnection::startOrScheduleCommand(FtpCommand* ftpCommand)
{
    connect(ftpCommand, &FtpCommand::reply, this, &FtpControlConnection::reply);
    if (!dataConnection->setFtpCommand(ftpCommand)) {
        delete ftpCommand;
        reply(QStringLiteral("425 Can't open data connection."));
    }
}

qint64 FtpControlConnection::seekTo() const
{
    QString command;
    QString parameters;
    parseCommand(lastProcessedCommand, &command, &parameters);
    if (command != QLatin1String("REST"))
        return 0;
    qint64 offset = 0;
    return restOffset(parameters, &offset) ? offset : 0;
}

bool FtpControlConnection::restOffset(const QString& parameters, qint64* offset)
{
    // Decimal digits only, and within 64 bits: anything else would start the
    // transfer somewhere the client did not ask for.
    if (parameters.isEmpty())
        return false;
    for (const QChar c : parameters) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    }
    bool ok = false;
    *offset = parameters.toLongLong(&ok);
    return ok;
}

QString FtpControlConnection::stripFlagL(const QString& fileName)
{
    const QString upper = fileName.toUpper();
    if (upper == QLatin1String("-L"))
        return QString();
    if (upper.startsWith(QLatin1String("-L ")))
        return fileName.mid(3);
    return fileName;
}

void FtpControlConnection::size(const QString& fileName)
{
    const QFileInfo fi(fileName);
    if (!fileName.isEmpty() && fi.exists() && !fi.isDir())
        reply(QStringLiteral("213 %1").arg(fi.size()));
    else
        reply(fileUnavailable);
}

void FtpControlConnection::mkd(const QString& dir)
{
    if (!dir.isEmpty() && QDir().mkdir(dir))
        reply(QStringLiteral("257 \"%1\" created.").arg(dir));
    else
        reply(fileUnavailable);
}

void FtpControlConnection::rmd(const QString& dir)
{
    if (!dir.isEmpty() && QDir().rmdir(dir))
        reply(actionOkay);
    else
        reply(fileUnavailable);
}

void FtpControlConnection::dele(const QString& fileName)
{
    if (!fileName.isEmpty() && QFile::remove(fileName))
        reply(actionOkay);
    else
        reply(fileUnavailable);
}

void FtpControlConnection::rnto(const QString& fileName)
{
    QString command;
    QString from;
    parseCommand(lastProcessedCommand, &command, &from);
    const QString source = toSafeLocalPath(from);
    if (command == QLatin1String("RNFR") && !source.isEmpty() && !fileName.isEmpty()
        && QDir().rename(source, fileName))
        reply(actionOkay);
    else
        reply(fileUnavailable);
}

void FtpControlConnection::quit()
{
    reply(QStringLiteral("221 Quitting..."));
    if (FtpCommand* running = dataConnection->ftpCommand()) {
        connect(running, &QObject::destroyed, this, &FtpControlConnection::disconnectFromHost);
    } else {
        socket->disconnectFromHost();
    }
}
