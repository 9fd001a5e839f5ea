/*
 * Runs two child processes, socat for a pair of linked pseudo-terminals and mbserver on the far
 * one, and talks to mbserver over its standard input and output. start() must succeed before any
 * command. Requests are single text lines, and all answers come back through readLine(), so each
 * must be read in full before the next request. A start() that fails midway leaves its processes
 * to the destructor.
 */
#include "support/MbServer.h"
#include "support/ChildReports.h"
#include "support/Poll.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

namespace {
// endsAtEof: the program ends when its input does (mbserver); socat does not
// read it, and is asked to end at once.
void stopProcess(QProcess& p, bool endsAtEof)
{
    if (p.state() == QProcess::NotRunning)
        return;
    if (endsAtEof)
        p.closeWriteChannel();
    // Escalates from end of input to terminate to kill, waiting up to 2 s at each step, so a stuck
    // mbserver takes about 6 s at most and socat about 4 s.
    if (!endsAtEof || !p.waitForFinished(2000)) {
        p.terminate();
        if (!p.waitForFinished(2000)) {
            p.kill();
            p.waitForFinished(2000);
        }
    }
}
} // namespace

MbServer::MbServer(const QList<int>& slaves, int baud, bool pace)
    : m_slaves(slaves)
    , m_baud(baud)
    , m_pace(pace)
{
}

MbServer::~MbServer()
{
    // The server goes first, while its line still exists, and the reports are read only after it
    // has ended.
    stopProcess(m_server, true);
    stopProcess(m_socat, false);
    ChildReports::check(reportPrefix(), QStringLiteral("mbserver"));
}

QString MbServer::reportPrefix() const
{
    return m_dir.filePath(QStringLiteral("sanitizer"));
}

QString MbServer::devicePath() const
{
    return m_dir.filePath(QStringLiteral("recorder"));
}

bool MbServer::start(int timeoutMs)
{
    const QString program = QStringLiteral(RAVELSTOCK_MBSERVER);
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        m_error = QStringLiteral("mbserver not built");
        return false;
    }
    const QString far = m_dir.filePath(QStringLiteral("device"));
    m_socat.setProcessChannelMode(QProcess::MergedChannels);
    m_socat.start(QStringLiteral("socat"),
        { QStringLiteral("pty,raw,echo=0,link=%1").arg(devicePath()),
            QStringLiteral("pty,raw,echo=0,link=%1").arg(far) });
    if (!m_socat.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("socat did not start");
        return false;
    }
    const bool paired = Poll::until(
        [&] {
            // Also ends when socat exits, so a failure is noticed without waiting out the whole
            // time.
            return (QFileInfo::exists(devicePath()) && QFileInfo::exists(far))
                || m_socat.state() != QProcess::Running;
        },
        timeoutMs);
    // The poll succeeds on either outcome, so the state is checked again to tell a pair from a
    // dead socat.
    if (!paired || m_socat.state() != QProcess::Running) {
        m_error = QStringLiteral("socat made no pty pair");
        return false;
    }
    QStringList slaves;
    for (int s : m_slaves)
        slaves << QString::number(s);
    QStringList args { far, QStringLiteral("--baud"), QString::number(m_baud),
        QStringLiteral("--slaves"), slaves.join(QLatin1Char(',')) };
    if (m_pace)
        args << QStringLiteral("--pace");
    // Errors go to the test's own error output, which keeps standard output for answer lines
    // alone.
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.setProcessEnvironment(ChildReports::environment(reportPrefix()));
    m_server.start(program, args);
    // The server counts as started only when its first line is "ready", not merely when the
    // process runs.
    if (!m_server.waitForStarted(timeoutMs) || readLine(timeoutMs) != QLatin1String("ready")) {
        m_error = QStringLiteral("mbserver did not start");
        return false;
    }
    return true;
}

QString MbServer::readLine(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!m_server.canReadLine()) {
        // The limit covers the whole line, however many pieces it comes in: with 5000 ms allowed
        // and 1200 gone, the next wait gets 3800.
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0 || !m_server.waitForReadyRead(left))
            return QString();
    }
    return QString::fromUtf8(m_server.readLine()).trimmed();
}

QString MbServer::command(const QString& line, int timeoutMs)
{
    m_server.write(line.toUtf8() + '\n');
    m_server.waitForBytesWritten(timeoutMs);
    return readLine(timeoutMs);
}

bool MbServer::set(int slave, const QString& table, int addr, const QList<int>& values)
{
    // Slave 1, address 10 and values 5 and 6 give "set 1 <table> 10 5 6".
    QStringList parts { QStringLiteral("set"), QString::number(slave), table,
        QString::number(addr) };
    for (int v : values)
        parts << QString::number(v);
    return command(parts.join(QLatin1Char(' '))) == QLatin1String("ok");
}

QList<int> MbServer::get(int slave, const QString& table, int addr, int count)
{
    const QString answer
        = command(QStringLiteral("get %1 %2 %3 %4").arg(slave).arg(table).arg(addr).arg(count));
    QList<int> out;
    // A time-out gives an empty list and a word that is not a number gives 0, so callers should
    // check the size as well as the values.
    for (const QString& v : answer.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out << v.toInt();
    return out;
}

QVector<MbFrame> MbServer::frames()
{
    QVector<MbFrame> out;
    QString line = command(QStringLiteral("frames"));
    // An empty line, which is also what a time-out returns, ends the loop like "end" does; the
    // frames read until then are returned.
    while (!line.isEmpty() && line != QLatin1String("end")) {
        const QStringList p = line.split(QLatin1Char(' '));
        // "F 1 3 0 2 100 250 ok" becomes slave 1, function 3, address 0, count 2, times 100 and
        // 250, note "ok". Lines of another shape are skipped.
        if (p.size() >= 8 && p[0] == QLatin1String("F")) {
            MbFrame f;
            f.slave = p[1].toInt();
            f.func = p[2].toInt();
            f.addr = p[3].toInt();
            f.count = p[4].toInt();
            f.firstUs = p[5].toLongLong();
            f.endUs = p[6].toLongLong();
            f.note = p[7];
            out << f;
        }
        line = readLine(5000);
    }
    return out;
}
