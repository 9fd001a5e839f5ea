/*
 * Runs socat and the slot-module simulator as child processes and talks to the simulator over a
 * local socket. start() brings them up in order: the pty pair, the simulator on one end of it, the
 * control connection, then a ping. Commands go over that socket one line at a time, while bus
 * traffic is read back from the frame log in the temporary folder. stop() takes everything down
 * and keeps what simulatorExitedCleanly() needs.
 */
#include "support/SimBus.h"
#include "support/ChildReports.h"
#include "support/Poll.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

#include <ctime>

SimBus::SimBus() = default;

SimBus::SimBus(const QStringList& slotSpecs, bool pace)
    : m_slots(slotSpecs)
    , m_pace(pace)
{
}

SimBus::~SimBus()
{
    // The members still exist here, so the temporary folder is there when stop() checks the
    // reports in it.
    stop();
}

void SimBus::addSlot(int slot, const QString& type)
{
    m_slots << QStringLiteral("%1=%2").arg(slot).arg(type);
}

QString SimBus::devicePath() const
{
    return m_dir.filePath(QStringLiteral("bus-recorder"));
}

qint64 SimBus::monotonicUs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Nanoseconds are cut to whole microseconds: 2 s and 1500 ns give 2000001.
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

bool SimBus::isRunning() const
{
    return m_sim.state() == QProcess::Running && m_socat.state() == QProcess::Running;
}

// On failure returns false with the reason in m_error. Processes already started keep running
// until stop() or the destructor.
bool SimBus::start(int timeoutMs)
{
    const QString simulator = QStringLiteral(RAVELSTOCK_SIMULATOR);
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    if (simulator.isEmpty() || !QFileInfo(simulator).isExecutable()) {
        m_error = QStringLiteral("slot-module simulator not built (%1)").arg(simulator);
        return false;
    }
    // Both polls below draw on this one clock, so time spent on the pty pair is taken off the wait
    // for the control socket.
    QElapsedTimer clock;
    clock.start();

    const QString modules = m_dir.filePath(QStringLiteral("bus-modules"));
    m_socat.setProcessChannelMode(QProcess::MergedChannels);
    m_socat.start(QStringLiteral("socat"),
        { QStringLiteral("pty,raw,echo=0,link=%1").arg(devicePath()),
            QStringLiteral("pty,raw,echo=0,link=%1").arg(modules) });
    if (!m_socat.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("socat did not start: %1").arg(m_socat.errorString());
        return false;
    }
    // The poll also ends when socat is no longer running, so its state has to be tested again
    // before the pair counts as made.
    const bool paired = Poll::until(
        [&] {
            return (QFileInfo::exists(devicePath()) && QFileInfo::exists(modules))
                || m_socat.state() != QProcess::Running;
        },
        timeoutMs - int(clock.elapsed()), 20);
    if (!paired || m_socat.state() != QProcess::Running) {
        m_error = QStringLiteral("socat made no pty pair: %1")
                      .arg(QString::fromLocal8Bit(m_socat.readAll()));
        return false;
    }

    const QString control = m_dir.filePath(QStringLiteral("control"));
    QStringList args { QStringLiteral("--device"), modules, QStringLiteral("--control"), control,
        QStringLiteral("--frame-log"), m_dir.filePath(QStringLiteral("frames.log")) };
    for (const QString& s : qAsConst(m_slots))
        args << QStringLiteral("--slot") << s;
    if (m_pace)
        args << QStringLiteral("--pace");
    args << m_extra;
    m_sim.setProcessChannelMode(QProcess::MergedChannels);
    // A process gets its environment when it starts, so this has to come before start(). stop()
    // checks for reports under the same prefix.
    m_sim.setProcessEnvironment(ChildReports::environment(reportPrefix()));
    m_sim.start(simulator, args);
    if (!m_sim.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("simulator did not start: %1").arg(m_sim.errorString());
        return false;
    }
    m_control = std::make_unique<QLocalSocket>();
    // The simulator opens its control socket once it is up.
    bool connected = false;
    Poll::until(
        [&] {
            // An ended simulator stops the polling early; the state check after the loop then
            // reports its output instead of a silent socket.
            if (m_sim.state() != QProcess::Running)
                return true;
            m_control->connectToServer(control);
            connected = m_control->waitForConnected(500);
            // Puts the socket back to unconnected, so that the next round can call
            // connectToServer() again.
            if (!connected)
                m_control->abort();
            return connected;
        },
        timeoutMs - int(clock.elapsed()), 20);
    if (m_sim.state() != QProcess::Running) {
        m_error
            = QStringLiteral("simulator ended: %1").arg(QString::fromLocal8Bit(m_sim.readAll()));
        return false;
    }
    if (!connected) {
        m_error = QStringLiteral("simulator control socket does not answer");
        return false;
    }
    // A connection can be accepted before anything reads from it; the ping shows that control
    // lines are really answered.
    if (command(QStringLiteral("ping")) != QLatin1String("ok pong")) {
        m_error = QStringLiteral("simulator does not answer on its control socket");
        return false;
    }
    return true;
}

void SimBus::stop()
{
    // On a second call the socket is already gone, so m_quitAnswered keeps the result of the
    // first.
    if (m_control && m_control->state() == QLocalSocket::ConnectedState
        && m_sim.state() == QProcess::Running)
        m_quitAnswered = command(QStringLiteral("quit"), 2000) == QLatin1String("ok");
    m_control.reset();
    for (QProcess* p : { &m_sim, &m_socat }) {
        if (p->state() == QProcess::NotRunning)
            continue;
        // Only socat is asked to terminate. The simulator should end through the quit command and
        // is killed after 3 s if it has not, which simulatorExitedCleanly() then sees as no normal
        // exit.
        if (p == &m_socat)
            p->terminate();
        if (!p->waitForFinished(p == &m_sim ? 3000 : 2000)) {
            p->kill();
            p->waitForFinished(2000);
        }
    }
    // Comes after the processes have ended, so that a report written at exit is found too.
    ChildReports::check(reportPrefix(), QStringLiteral("slot-module simulator"));
}

QString SimBus::reportPrefix() const
{
    return m_dir.filePath(QStringLiteral("sanitizer"));
}

// Sends one line and reads one line back, trimmed so that callers can compare it exactly. The
// write and the wait for the answer each get timeoutMs, so a call can last about twice that long.
QString SimBus::command(const QString& line, int timeoutMs)
{
    if (!m_control || m_control->state() != QLocalSocket::ConnectedState)
        return QString();
    m_control->write(line.toUtf8() + '\n');
    if (!m_control->waitForBytesWritten(timeoutMs))
        return QString();
    QElapsedTimer clock;
    clock.start();
    while (!m_control->canReadLine()) {
        // An answer may arrive in pieces; each round waits only for the time that is left.
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0 || !m_control->waitForReadyRead(left))
            return QString();
    }
    return QString::fromUtf8(m_control->readLine()).trimmed();
}

// Splits a log line into key=value fields. Unknown keys are skipped and missing ones keep the
// SimFrame defaults: "dir=tx slave=2 fc=3" gives a reply from slave 2, function 3, with address
// still -1.
static SimFrame parseFrame(const QByteArray& line)
{
    SimFrame f;
    for (const QByteArray& field : line.trimmed().split(' ')) {
        // Only the first '=' separates, so "note=exception=2" keeps "exception=2" as its value.
        const int eq = field.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = field.left(eq);
        const QByteArray value = field.mid(eq + 1);
        if (key == "t")
            f.timeUs = value.toLongLong();
        else if (key == "end")
            f.endUs = value.toLongLong();
        else if (key == "dir")
            f.reply = value == "tx";
        else if (key == "slave")
            f.slave = value.toInt();
        else if (key == "fc")
            f.function = value.toInt();
        else if (key == "addr")
            f.address = value.toInt();
        else if (key == "count")
            f.count = value.toInt();
        else if (key == "hex")
            f.raw = QByteArray::fromHex(value);
        else if (key == "note")
            f.note = QString::fromUtf8(value);
    }
    return f;
}

// Reads the whole log anew on each call; a log that cannot be opened gives an empty list.
QList<SimFrame> SimBus::frames() const
{
    QList<SimFrame> out;
    QFile file(m_dir.filePath(QStringLiteral("frames.log")));
    if (!file.open(QIODevice::ReadOnly))
        return out;
    QList<QByteArray> lines = file.readAll().split('\n');
    // split() returns at least one element even for an empty file, so there is one to remove.
    lines.removeLast(); // empty, or a line still being written
    for (const QByteArray& line : qAsConst(lines))
        out << parseFrame(line);
    return out;
}

void SimBus::markFrames()
{
    // Counts complete lines only, so a frame still being written now will fall after the mark.
    m_mark = frames().size();
}

QList<SimFrame> SimBus::framesSinceMark() const
{
    return frames().mid(m_mark);
}

// Every poll goes through all frames since the mark again, so match can see the same frame several
// times and should not count its calls.
bool SimBus::waitForFrame(const std::function<bool(const SimFrame&)>& match, int timeoutMs) const
{
    return Poll::until(
        [&] {
            for (const SimFrame& f : framesSinceMark())
                if (match(f))
                    return true;
            return false;
        },
        timeoutMs, 20);
}

bool SimBus::simulatorExitedCleanly() const
{
    return m_quitAnswered && m_sim.state() == QProcess::NotRunning
        && m_sim.exitStatus() == QProcess::NormalExit && m_sim.exitCode() == 0;
}

QByteArray SimBus::simulatorOutput()
{
    // Reading empties the buffer: a second call returns only newer output. Standard error is
    // included, as the channels are merged.
    return m_sim.readAll();
}
