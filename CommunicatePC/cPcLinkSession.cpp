/*
 * Walks one PC through the handshake as a chain the PC itself drives: the tag it acknowledges
 * selects what is sent next, either another chunk of the same file or the first item of the
 * following step. Bytes enter through receive(), the framer cuts them into messages, and these go
 * to acknowledged() until the handshake is complete and to cPcLinkCommands afterwards. All files
 * share the one position m_offset, so only one file can be under way at a time. After end() the
 * session ignores input until begin() is called again.
 */
#include "CommunicatePC/cPcLinkSession.h"

#include "Archive/cArchiveCodec.h"
#include "CommunicatePC/cPcLinkCodec.h"
#include "CommunicatePC/cPcLinkCommands.h"
#include "Core/Edition.h"
#include "Core/cSystemOptions.h"
#include "Drivers/cBoardProfile.h"
#include "Drivers/cClock.h"
#include "Settings/cAppOptionsFile.h"
#include "Settings/cChannelsSettingsFile.h"
#include "Settings/cMetkaArchiveFile.h"
#include "Settings/cMetkaOptionsFile.h"
#include "Settings/cSteelSettingsFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

namespace {

bool steelEdition()
{
    // systemOptions is shared, so the type is read under mSysOpt, which is released again on
    // return.
    cRankedLocker locker(&mSysOpt);
    return editions::isSteel(systemOptions.TypeRavelstock);
}

} // namespace

cPcLinkSession::cPcLinkSession(QObject* parent)
    : QObject(parent)
    , m_commands(new cPcLinkCommands(this))
{
    connect(m_commands, &cPcLinkCommands::reply, this, &cPcLinkSession::send);
}

cPcLinkSession::~cPcLinkSession() = default;

void cPcLinkSession::begin()
{
    // end() leaves m_dropped set, so the flag has to be cleared after it, not before.
    end();
    m_dropped = false;
    emit send(cPcLinkCodec::words({ "Accept" }));
}

void cPcLinkSession::end()
{
    m_connected = false;
    // Besides ignoring later input, this stops a receive() loop that is still running when a
    // handler ends the session.
    m_dropped = true;
    m_acknowledged = false;
    m_framer.clear();
    m_systemOptions.clear();
    m_commands->reset();
}

void cPcLinkSession::receive(const QByteArray& bytes)
{
    if (m_dropped)
        return;
    m_framer.append(bytes);
    for (;;) {
        cPcLinkMessage message;
        // Chosen anew for each message: one read may hold the acknowledgement of "Comleted" and
        // the first command behind it, and the latter must already be framed as Connected.
        const auto mode
            = m_connected ? cPcLinkFramer::Mode::Connected : cPcLinkFramer::Mode::Handshake;
        const cPcLinkFramer::Status status = m_framer.next(mode, &message);
        if (status == cPcLinkFramer::NeedMore)
            return;
        if (status != cPcLinkFramer::Complete) {
            // Set before badInput() is emitted, so a slot that leads back into receive() finds the
            // session closed.
            m_dropped = true;
            m_framer.clear();
            emit badInput(status == cPcLinkFramer::UnknownTag ? QStringLiteral("unknown tag")
                                                              : QStringLiteral("bad item"));
            return;
        }
        if (m_connected)
            m_commands->handle(message);
        else if (message.ok)
            acknowledged(message);
        else
            emit send(cPcLinkCodec::errorFlag("AnswerReadIsNo", message.tag));
        // A handler may have ended the session (begin()/end() from a slot).
        if (m_dropped)
            return;
    }
}

void cPcLinkSession::acknowledged(const cPcLinkMessage& message)
{
    m_acknowledged = true;
    ++m_acknowledgements;
    const QByteArray& tag = message.tag;
    // Tags are matched by their beginning. None of the names tested below is the beginning of
    // another, so the order of the branches does not decide the match.
    auto is = [&tag](const char* text) { return tag.startsWith(text); };
    const QString metkaOptions = cMetkaOptionsFile::path();
    const QString metkaArchive = cMetkaArchiveFile::path();

    if (is("Accept")) {
        emit send(cPcLinkCodec::words(
            { "BoardModel", cBoardProfile::current().boardModel.toLatin1().constData() }));
    } else if (is("BoardModel")) {
        sendFirst("FactoryParam", factoryParamsPath());
    } else if (is("FactoryParam")) {
        // The pattern of the file steps: sendMore() sends the next chunk and returns true while
        // the file has one; false means it is finished, and the next step starts.
        if (!sendMore("FactoryParam", factoryParamsPath()))
            sendFirst("SystemOptions", systemOptionsPath());
    } else if (is("SystemOptions")) {
        if (sendMore("SystemOptions", systemOptionsPath()))
            return;
        // The marker files are optional here: without options the archive is tried, and without
        // both the chain goes on to the work time.
        if (QFileInfo::exists(metkaOptions))
            sendFirst("MetkaOptions", metkaOptions);
        else if (QFileInfo::exists(metkaArchive))
            sendFirst("MetkaArchive", metkaArchive);
        else
            sendWorkTime();
    } else if (is("MetkaOptions")) {
        if (!sendMore("MetkaOptions", metkaOptions))
            sendFirst("MetkaArchive", metkaArchive);
    } else if (is("MetkaArchive")) {
        if (!sendMore("MetkaArchive", metkaArchive))
            sendWorkTime();
    } else if (is("WorkTime")) {
        emit send(cPcLinkCodec::message("DateTime", cClock::currentDateTime().toLocalTime()));
    } else if (is("DateTime")) {
        // The chain forks here. The steel edition sends one settings file and then "Comleted"; the
        // others send AppOptions, SavedCounters and ChannelsSettings before it.
        if (steelEdition())
            sendFirst("SteelOptions", cSteelSettingsFile::path());
        else
            sendFirst("AppOptions", cAppOptionsFile::path());
    } else if (is("AppOptions")) {
        if (!sendMore("AppOptions", cAppOptionsFile::path()))
            sendFirst("SavedCounters", cArchiveCodec::lastValuesPath());
    } else if (is("SavedCounters")) {
        if (!sendMore("SavedCounters", cArchiveCodec::lastValuesPath()))
            sendFirst("ChannelsSettings", cChannelsSettingsFile::path());
    } else if (is("ChannelsSettings")) {
        if (!sendMore("ChannelsSettings", cChannelsSettingsFile::path()))
            emit send(cPcLinkCodec::words({ "Comleted" }));
    } else if (is("SteelOptions")) {
        if (!sendMore("SteelOptions", cSteelSettingsFile::path()))
            emit send(cPcLinkCodec::words({ "Comleted" }));
    } else if (is("Comleted")) {
        // Set before completed() is emitted, so its slots already see the link as connected.
        m_connected = true;
        m_systemOptions.clear();
        emit completed();
    } else if (is("SetDateTime")) {
        if (!message.items.isEmpty())
            m_commands->setClock(message.items.first().toDateTime());
        emit send(cPcLinkCodec::words({ "SetDateTime" }));
    }
}

void cPcLinkSession::sendFirst(const QByteArray& tag, const QString& path)
{
    sendChunk(tag, path, true);
}

bool cPcLinkSession::sendMore(const QByteArray& tag, const QString& path)
{
    // The system options are measured by the copy being sent, since the file on disk still holds
    // the password and may differ in length.
    const qint64 size
        = path == systemOptionsPath() ? m_systemOptions.size() : QFileInfo(path).size();
    if (!cPcLinkCodec::hasMore(size, m_offset))
        return false;
    sendChunk(tag, path, false);
    return true;
}

void cPcLinkSession::sendChunk(const QByteArray& tag, const QString& path, bool fresh)
{
    if (path == systemOptionsPath()) {
        // One copy per handshake, without the FTP password.
        if (fresh)
            m_systemOptions = cPcLinkCodec::systemOptionsForPc(path);
        // Null when no copy could be made, and also after end() has cleared it.
        if (m_systemOptions.isNull()) {
            emit send(cPcLinkCodec::errorFlag("NoOpenReadFile", tag));
            return;
        }
        QBuffer buffer(&m_systemOptions);
        buffer.open(QIODevice::ReadOnly);
        // m_offset is handed over by pointer, and sendMore() compares it with the size at the next
        // acknowledgement.
        emit send(cPcLinkCodec::chunk(buffer, tag, fresh, &m_offset));
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        emit send(cPcLinkCodec::errorFlag("NoOpenReadFile", tag));
        return;
    }
    emit send(cPcLinkCodec::chunk(file, tag, fresh, &m_offset));
}

void cPcLinkSession::sendWorkTime()
{
    QDateTime start;
    {
        cRankedLocker locker(&mSysOpt);
        // Copied out so that the mutex is free again before send() runs the connected slots.
        start = systemOptions.startTime;
    }
    emit send(cPcLinkCodec::message("WorkTime", qint64(start.secsTo(cClock::currentDateTime()))));
}
