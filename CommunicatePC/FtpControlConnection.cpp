/*
 * Serves one FTP client over its control socket: reads a line, checks it against the login,
 * read-only and TLS rules, then runs its handler from a table. One line is handled per turn of the
 * event loop, and none while a password attempt is held or being checked. Commands that depend on
 * the one before (PASS on USER, RNTO on RNFR, a transfer on REST) find it in lastProcessedCommand.
 * Transfers go to the data connection, and their replies come back through this socket.
 */
#include "CommunicatePC/FtpControlConnection.h"

#include "Access/cLoginBackoff.h"
#include "Access/cPeerAdmission.h"
#include "Archive/cArchiveHourDevice.h"
#include "CommunicatePC/DataConnection.h"
#include "CommunicatePC/FtpCommandTable.h"
#include "CommunicatePC/FtpListCommand.h"
#include "CommunicatePC/FtpRetrCommand.h"
#include "CommunicatePC/FtpServerEngine.h"
#include "CommunicatePC/FtpStorCommand.h"
#include "CommunicatePC/SslServer.h"
#include "Drivers/cClockTimer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSslSocket>

#include <memory>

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
    , paths(rootPath)
    , login(userName, password)
    , readOnly(readOnly)
    , tls(tls)
    , idleTimer(new cClockTimer(this))
    , loginTimer(new cClockTimer(this))
{
    idleTimer->setSingleShot(true);
    connect(idleTimer, &cClockTimer::timeout, this, &FtpControlConnection::idleTimeout);
    loginTimer->setSingleShot(true);
    connect(loginTimer, &cClockTimer::timeout, this, &FtpControlConnection::loginTimeout);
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
    // Deleted here while the members still exist, since the reply of a dying command ends in
    // reply(), which reads closing.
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

bool FtpControlConnection::isCrawling() const
{
    return dataConnection->isCrawling();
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
        // The timer is single-shot: without this the connection would have no idle limit until its
        // next command.
        idleTimer->start();
        return;
    }
    reply(QStringLiteral("421 Timeout."));
    socket->disconnectFromHost();
}

void FtpControlConnection::acceptNewData()
{
    // Input stays in the socket while a PASS is pending. Whoever settles the attempt queues this
    // method again, because readyRead does not repeat for bytes that have already arrived.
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
    // readLine() keeps the line end, hence 2 more bytes for CR and LF. The read buffer holds twice
    // maxLineLength, so a complete line can still be too long here.
    if (line.size() > maxLineLength + 2) {
        reply(QStringLiteral("500 Command line too long."));
        socket->disconnectFromHost();
        return;
    }
    const int nul = line.indexOf('\0');
    if (nul >= 0)
        line.truncate(nul);
    processCommand(QString::fromUtf8(line).trimmed());
    // Further lines may already wait in the buffer with no new readyRead to come. Queued rather
    // than looped, so that other events get their turn between two lines.
    QMetaObject::invokeMethod(this, &FtpControlConnection::acceptNewData, Qt::QueuedConnection);
}

// Also the slot for the replies of data commands, which can still arrive while the destructor
// deletes them; closing then keeps the socket untouched.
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

// Splits at the first space, so a file name may contain more of them: "retr a b.txt" gives RETR
// and "a b.txt". Without a space commandParameters is left alone, so callers must pass an empty
// string.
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
    if (isLoggedIn || !FtpCommandTable::needsLogin(command))
        return true;
    reply(QStringLiteral("530 You must log in first."));
    return false;
}

bool FtpControlConnection::verifyWritePermission(const QString& command)
{
    if (!readOnly || !FtpCommandTable::writes(command))
        return true;
    reply(QStringLiteral("550 Can't do that in read-only mode."));
    return false;
}

// isEncrypted() turns true only when the handshake is done, so AUTH alone does not open the way
// for USER.
bool FtpControlConnection::verifyEncryption(const QString& command)
{
    if (!FtpCommandTable::needsEncryption(command) || socket->isEncrypted())
        return true;
    reply(QStringLiteral("530 Log in over TLS: send AUTH TLS first."));
    return false;
}

// The lambdas capture nothing and get the connection as an argument, so one table, built on the
// first call, serves all connections. LIST, NLST, RETR and SIZE pass their path through
// toListedClientPath() first; the writing commands go straight to toSafeLocalPath().
const QHash<QString, FtpControlConnection::Handler>& FtpControlConnection::handlers()
{
    using C = FtpControlConnection;
    using P = const QString&;
    static const QHash<QString, Handler> table {
        { "USER", [](C& c, P) { c.reply(QStringLiteral("331 User name OK, need password.")); } },
        { "PASS", [](C& c, P p) { c.pass(p); } },
        { "QUIT", [](C& c, P) { c.quit(); } },
        { "AUTH", [](C& c, P) { c.auth(); } },
        { "FEAT", [](C& c, P) { c.feat(); } },
        { "PWD",
            [](C& c, P) {
                c.reply(QStringLiteral("257 \"%1\"").arg(c.paths.currentDirectory()));
            } },
        { "CWD", [](C& c, P p) { c.cwd(p); } },
        { "TYPE", [](C& c, P) { c.reply(commandOkay); } },
        { "PORT", [](C& c, P p) { c.port(p); } },
        { "PASV", [](C& c, P) { c.pasv(); } },
        { "LIST",
            [](C& c, P p) {
                c.list(c.toSafeLocalPath(c.toListedClientPath(stripFlagL(p))), false);
            } },
        { "RETR", [](C& c, P p) { c.retr(c.toSafeLocalPath(c.toListedClientPath(p))); } },
        { "REST",
            [](C& c, P p) {
                qint64 offset = 0;
                c.reply(restOffset(p, &offset) ? pending : syntaxError);
            } },
        { "NLST",
            [](C& c, P p) {
                c.list(c.toSafeLocalPath(c.toListedClientPath(stripFlagL(p))), true);
            } },
        { "SIZE", [](C& c, P p) { c.size(c.toSafeLocalPath(c.toListedClientPath(p))); } },
        { "SYST", [](C& c, P) { c.reply(QStringLiteral("215 UNIX")); } },
        { "PROT", [](C& c, P p) { c.prot(p.toUpper()); } },
        { "CDUP", [](C& c, P) { c.cdup(); } },
        { "OPTS", [](C& c, P) { c.reply(commandOkay); } },
        { "PBSZ", [](C& c, P) { c.reply(commandOkay); } },
        { "NOOP", [](C& c, P) { c.reply(commandOkay); } },
        { "STOR", [](C& c, P p) { c.stor(c.toSafeLocalPath(p), false); } },
        { "MKD", [](C& c, P p) { c.mkd(c.toSafeLocalPath(p)); } },
        { "RMD", [](C& c, P p) { c.rmd(c.toSafeLocalPath(p)); } },
        { "DELE", [](C& c, P p) { c.dele(c.toSafeLocalPath(p)); } },
        { "RNFR", [](C& c, P) { c.reply(pending); } },
        { "RNTO", [](C& c, P p) { c.rnto(c.toSafeLocalPath(p)); } },
        { "APPE", [](C& c, P p) { c.stor(c.toSafeLocalPath(p), true); } },
    };
    return table;
}

void FtpControlConnection::processCommand(const QString& entireCommand)
{
    QString command;
    QString commandParameters;
    parseCommand(entireCommand, &command, &commandParameters);

    // A line refused here counts neither as activity nor as the previous command, so
    // lastProcessedCommand still holds the older one.
    if (!verifyAuthentication(command) || !verifyWritePermission(command)
        || !verifyEncryption(command))
        return;
    // A PASS is activity only once it logs in (passChecked).
    if (command != QLatin1String("PASS"))
        active();

    // An unknown command gives an empty handler. It and a known command with a parameter it does
    // not take, such as OPTS UTF8 OFF, both end in 502. The handler gets the parameters in their
    // original case, which file names need.
    const Handler handler = handlers().value(command);
    if (handler && FtpCommandTable::takesParameters(command, commandParameters.toUpper()))
        handler(*this, commandParameters);
    else
        reply(notImplemented);
    // Must come last: during the handler it still holds the line before. A line answered with 502
    // is stored too, so it breaks a pair such as RNFR and RNTO.
    lastProcessedCommand = entireCommand;
}

// USER was answered with 331 without a look at the name, which is taken only now from the line
// before. If that line was another command, its name and parameters go to the check just the same.
void FtpControlConnection::pass(const QString& givenPassword)
{
    QString command;
    QString givenUser;
    parseCommand(lastProcessedCommand, &command, &givenUser);
    checkPass(command, givenUser, givenPassword, true);
}

// One attempt can pass through here several times: first from pass(), then from retryHeldPass()
// with newAttempt false, for as long as holdForMs() asks for a wait. Only then are the user name
// and the password checked.
void FtpControlConnection::checkPass(
    const QString& command, const QString& givenUser, const QString& givenPassword, bool newAttempt)
{
    const QHostAddress peer = socket->peerAddress();
    auto* server = qobject_cast<FtpServerEngine*>(parent());
    const qint64 held = FtpLogin::holdForMs(
        backoff, peer, server && server->isChecking(peer), newAttempt, peerCheckWaitMs);
    if (held > 0) {
        // The attempt waits; fresh connections of the address wait alike.
        holding = true;
        // Kept in members, because lastProcessedCommand will hold the PASS line itself when the
        // retry comes.
        heldCommand = command;
        heldUser = givenUser;
        heldPassword = givenPassword;
        noteWaiting();
        // A long wait is cut into steps of at most turnAskMs, and each step asks holdForMs() anew.
        // The cap also keeps the cast to int in range.
        cClockTimer::singleShot(
            int(qMin<qint64>(held, turnAskMs)), this, [this] { retryHeldPass(); });
        return;
    }
    if (!login.acceptsUser(command, givenUser)) {
        if (backoff)
            backoff->endCheck();
        loginFailed();
        return;
    }
    if (!server) {
        if (backoff)
            backoff->endCheck();
        passChecked(login.verifyPassword(givenPassword));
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
    // Remembered before the flag is cleared. Only a result of the server's checker has to restart
    // reading here; after a direct result acceptNewData() or retryHeldPass() queues the next read.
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
        QMetaObject::invokeMethod(this, &FtpControlConnection::acceptNewData, Qt::QueuedConnection);
}

void FtpControlConnection::loginFailed()
{
    if (backoff)
        FtpLogin::noteWrongPassword(*backoff, socket->peerAddress());
    reply(QStringLiteral("530 User name or password was incorrect."));
}

void FtpControlConnection::retryHeldPass()
{
    // Cleared before the check, which may set it again for another wait.
    holding = false;
    checkPass(heldCommand, heldUser, heldPassword, false);
    // A refused user name ends the hold without a report from checkPass(), so it is made here. If
    // the attempt is still pending, the next retry or passChecked() queues the read instead.
    noteWaiting();
    if (!holding && !checking)
        QMetaObject::invokeMethod(this, &FtpControlConnection::acceptNewData, Qt::QueuedConnection);
}

void FtpControlConnection::auth()
{
    // Written before encryption starts, so the client gets it in clear and then begins its
    // handshake.
    reply(QStringLiteral("234 Initializing SSL connection."));
    if (socket->mode() != QSslSocket::UnencryptedMode)
        return;
    // Lines sent in clear behind AUTH TLS must not pass as protected ones.
    socket->readAll();
    SslServer::setLocalCertificateAndPrivateKey(socket, tls);
    socket->startServerEncryption();
}

// Only sets the flag that the next PASV or PORT passes on; a channel prepared before keeps its
// protection. A level other than C and P gets 502 and changes nothing.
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
        paths.setCurrentDirectory(clientPath);
        reply(actionOkay);
    } else {
        reply(fileUnavailable);
    }
}

void FtpControlConnection::cdup()
{
    if (paths.currentDirectory() == QLatin1String("/"))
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
    // Port 50000 is sent as 195,80, since 195 * 256 + 80 = 50000.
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
    // Owns the command until the data connection accepts it and becomes its parent. It is refused
    // when no PASV or PORT has prepared a channel, or when an earlier command has used that
    // channel up.
    std::unique_ptr<FtpCommand> refused(ftpCommand);
    // Connected before the handover, because a passive channel that is already open starts the
    // command inside setFtpCommand(), and a reply sent there would be lost.
    connect(ftpCommand, &FtpCommand::reply, this, &FtpControlConnection::reply);
    if (dataConnection->setFtpCommand(ftpCommand)) {
        refused.release();
        return;
    }
    refused.reset();
    reply(QStringLiteral("425 Can't open data connection."));
}

// REST counts only when it is the command processed just before: REST 100 then RETR gives 100, but
// REST 100, PASV, RETR gives 0. Transfers must ask while their handler runs, before
// lastProcessedCommand changes.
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
    // toLongLong() alone would also take a sign, as in -5 or +5.
    for (const QChar c : parameters) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    }
    bool ok = false;
    *offset = parameters.toLongLong(&ok);
    // 9223372036854775807 is the largest offset; one more makes the conversion fail, and REST is
    // answered with 501.
    return ok;
}

// The flag is matched in either case, but the rest is cut from the original, so "-l Data" gives
// "Data" with its case kept. "-L" alone gives an empty name.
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
    // The size RETR sends, an archive hour waiting in part outside "data/" whole.
    const qint64 bytes = fileName.isEmpty() || QFileInfo(fileName).isDir()
        ? -1
        : cArchiveHourDevice::hourSize(fileName);
    if (bytes >= 0)
        reply(QStringLiteral("213 %1").arg(bytes));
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
    // rmdir() removes only an empty directory.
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
    // RNFR was answered with 350 without a look at its path, so a bad source shows only here. The
    // source goes through toSafeLocalPath() like the target.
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
        // destroyed comes from ~QObject, after the derived destructor has sent the final reply, so
        // that reply is written before the socket closes. A command still waiting for its channel
        // is not returned by ftpCommand() and does not delay the end.
        connect(running, &QObject::destroyed, this, &FtpControlConnection::disconnectFromHost);
        return;
    }
    // A client that logs in for each visit is not a crowd coming back. Its
    // place goes now; a transfer still running keeps it till its end.
    if (places && isLoggedIn) {
        places->remove(placeId, cPeerAdmission::Leaving::ByItself);
        places = nullptr;
    }
    socket->disconnectFromHost();
}
