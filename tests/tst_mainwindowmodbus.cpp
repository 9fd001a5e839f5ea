#include "CommunicatePC/FtpServer.h"
#include "Core/registry.h"
#include "Drivers/ext_modbus_master.h"
#include "ExtModbus/cExtModbus.h"
#include "Settings/cSystemOptionsFile.h"
#include "mainwindow.h"
#include "support/ModbusPeer.h"
#include "support/PtyPair.h"
#include "support/QueuedSpy.h"
#include "support/SocatPty.h"
#include "support/TempRoot.h"

#include <QMessageBox>
#include <QTcpServer>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The window's internal bus on a pseudo-terminal, and its RS-485 line on
// the first end of a socat pair, named in the environment.
bool nameBus(const PtyPair& bus)
{
    if (!bus.isValid())
        return false;
    qputenv("RAVELSTOCK_BUS", bus.devicePath().toLocal8Bit());
    return true;
}

bool nameRs485(SocatPty& line)
{
    if (!line.start())
        return false;
    qputenv("RAVELSTOCK_RS485", line.endA().toLocal8Bit());
    return true;
}

// The lines of the debug output that say an RS-485 line was opened (the RTU
// slave's, the external master's), counted from any thread.
std::atomic<int> slaveLinesOpened { 0 };
std::atomic<int> masterLinesOpened { 0 };
QtMessageHandler outputBefore = nullptr;

void countLineOpenings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text == QLatin1String("Port OK"))
        ++slaveLinesOpened;
    else if (text == QLatin1String("Port ModbusMaster OK"))
        ++masterLinesOpened;
    if (outputBefore)
        outputBefore(type, context, text);
}

// A Modbus TCP master that connects to 127.0.0.1:port again and again, in a
// tight loop from before the slave listens: on each connection it reads the
// device type and closes; a connection the slave resets or closes before its
// answer is counted, and so is one left without an answer for 30 s.
class TightMaster
{
public:
    enum Result { Answered, Closed, Unanswered };

    explicit TightMaster(quint16 port)
        : m_thread([this, port] { run(port); })
    {
    }
    ~TightMaster() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    int answered() const { return m_answered.load(); }
    int closed() const { return m_closed.load(); }
    int unanswered() const { return m_unanswered.load(); }
    // The result of the first connection, -1 before it has one.
    int first() const { return m_first.load(); }

private:
    void run(quint16 port)
    {
        // The simulated master's pace between tries.
        constexpr auto pace = std::chrono::milliseconds(1);
        while (!m_stop.load()) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in to {};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
                ::close(fd);
                std::this_thread::sleep_for(pace);
                continue;
            }
            const Result result = readDeviceType(fd);
            ::close(fd);
            int none = -1;
            m_first.compare_exchange_strong(none, result);
            (result == Answered ? m_answered : result == Closed ? m_closed : m_unanswered)++;
            std::this_thread::sleep_for(pace);
        }
    }
    static Result readDeviceType(int fd)
    {
        // Transaction 1, unit 1, function 4, register 6, one register.
        const unsigned char request[] = { 0, 1, 0, 0, 0, 6, 1, 4, 0, 6, 0, 1 };
        if (::send(fd, request, sizeof request, MSG_NOSIGNAL) != ssize_t(sizeof request))
            return Closed;
        unsigned char answer[11];
        size_t got = 0;
        while (got < sizeof answer) {
            pollfd p { fd, POLLIN, 0 };
            if (::poll(&p, 1, 30000) <= 0)
                return Unanswered;
            const ssize_t n = ::recv(fd, answer + got, sizeof answer - got, 0);
            if (n <= 0)
                return Closed;
            got += size_t(n);
        }
        return Answered;
    }

    std::atomic<bool> m_stop { false };
    std::atomic<int> m_answered { 0 };
    std::atomic<int> m_closed { 0 };
    std::atomic<int> m_unanswered { 0 };
    std::atomic<int> m_first { -1 };
    std::thread m_thread;
};

} // namespace

// The main window's Modbus slaves: both engines and their threads made by
// Init, the TCP one started, the RS-485 one by the role, both re-opened by
// updateSystemOptions with the current settings.
class tst_mainwindowmodbus : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        qunsetenv("RAVELSTOCK_BUS");
        qunsetenv("RAVELSTOCK_RS485");
    }
    void slavesFollowTheSettings();
    void connectionAtTheOpeningIsServed();
    void linesOpenedOnce_data();
    void linesOpenedOnce();
    void masterLineErrorShownOnce();
};

void tst_mainwindowmodbus::slavesFollowTheSettings()
{
    TempRoot root;
    PtyPair bus;
    QVERIFY(nameBus(bus));
    SocatPty line;
    QVERIFY2(nameRs485(line), qPrintable(line.errorString()));

    auto w = std::make_unique<MainWindow>();
    QTRY_VERIFY_WITH_TIMEOUT(w->tcpSlaveThread() && w->tcpSlaveThread()->isRunning(), 20000);
    QVERIFY(w->rtuSlaveThread());
    QVERIFY(!w->rtuSlaveThread()->isRunning());
    QCOMPARE(w->tcpSlave()->thread(), w->tcpSlaveThread());
    QCOMPARE(w->tcpSlaveThread()->priority(), QThread::LowPriority);
    // One password budget for every protocol: guesses on FTP, the network
    // and the line draw on the same one.
    QVERIFY(w->ftpServer());
    QCOMPARE(&w->rtuSlave()->loginBackoff(), &w->tcpSlave()->loginBackoff());
    QCOMPARE(&w->ftpServer()->loginBackoff(), &w->tcpSlave()->loginBackoff());

    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.Modbus.Port = 0;
        systemOptions.Modbus.Addr = 17;
        systemOptions.Modbus.Baudrate = 9600;
        systemOptions.Modbus.Parity = 0;
        systemOptions.TypeModbusRTU = 1;
    }
    w->updateSystemOptions();
    // The TCP slave re-opens on the new (free) port and its handler answers.
    QTRY_VERIFY_WITH_TIMEOUT(
        w->tcpSlave()->listeningPort() != 502 && w->tcpSlave()->listeningPort() > 0, 10000);
    ModbusPeer network = ModbusPeer::tcp(w->tcpSlave()->listeningPort());
    QCOMPARE(network.read(4, 0, 2), QVector<quint16>({ 3 * 256 + 1, 0 }));
    // The RS-485 slave starts with the role and answers on the line.
    QTRY_VERIFY_WITH_TIMEOUT(w->rtuSlaveThread()->isRunning(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(w->rtuSlave()->hasContext(), 10000);
    ModbusPeer master = ModbusPeer::rtu(line.endB(), 17);
    QCOMPARE(master.read(4, 75, 1), QVector<quint16>({ 2 }));

    // Role off: the line is closed, the loop stays.
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.TypeModbusRTU = 0;
    }
    w->updateSystemOptions();
    QTRY_VERIFY_WITH_TIMEOUT(!w->rtuSlave()->hasContext(), 10000);
    master.setTimeoutMs(700);
    QCOMPARE(master.exceptionOf("04 004b 0001"), -1);
    // And back, without a restart.
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.TypeModbusRTU = 1;
    }
    w->updateSystemOptions();
    QTRY_VERIFY_WITH_TIMEOUT(w->rtuSlave()->hasContext(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(master.exceptionOf("04 004b 0001"), 0, 10000);

    QSignalSpy tcpFinished(w->tcpSlaveThread(), &QThread::finished);
    w.reset(); // joins both slave threads before deleting the engines
    QCOMPARE(tcpFinished.count(), 1);
}

// The start-up applies the settings it has read once more at its end, after
// the TCP slave has begun to listen; a master connected in between keeps its
// connection and is answered, and so is one that keeps its connection over a
// later application of settings that leave the slave's as they are.
void tst_mainwindowmodbus::connectionAtTheOpeningIsServed()
{
    TempRoot root;
    PtyPair bus;
    QVERIFY(nameBus(bus));
    // A port of the test's own, in the settings file the window reads.
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::AnyIPv4, 0));
        port = probe.serverPort();
    }
    cSystemOptions options;
    options.Modbus.Port = port;
    QCOMPARE(cSystemOptionsFile::write(QStringLiteral("./systemoptions.txt"), &options), 0);

    TightMaster master(port);
    auto w = std::make_unique<MainWindow>();
    QTRY_VERIFY_WITH_TIMEOUT(w->isStartupDone(), 20000);
    QCOMPARE(w->tcpSlave()->listeningPort(), int(port));
    QTRY_VERIFY_WITH_TIMEOUT(master.answered() >= 5, 20000);
    master.stop();
    QCOMPARE(master.closed(), 0);
    QCOMPARE(master.first(), int(TightMaster::Answered));
    QCOMPARE(master.unanswered(), 0);

    ModbusPeer kept = ModbusPeer::tcp(port);
    QCOMPARE(kept.read(4, 75, 1), QVector<quint16>({ 2 }));
    w->updateSystemOptions();
    // The second read is answered after the loop has taken the request.
    QCOMPARE(kept.read(4, 75, 1), QVector<quint16>({ 2 }));
    QCOMPARE(kept.read(4, 75, 1), QVector<quint16>({ 2 }));
}

void tst_mainwindowmodbus::linesOpenedOnce_data()
{
    QTest::addColumn<int>("role");
    QTest::newRow("RTU slave") << 1;
    QTest::newRow("external master") << 2;
}

// The RS-485 line of the role is opened once at start-up, though the window
// applies the settings it has read once more at its end; so is it over a
// later application of settings that leave the line as it is, and a change
// of the line's own settings opens it again.
void tst_mainwindowmodbus::linesOpenedOnce()
{
    QFETCH(int, role);
    TempRoot root;
    PtyPair bus;
    QVERIFY(nameBus(bus));
    SocatPty line;
    QVERIFY2(nameRs485(line), qPrintable(line.errorString()));
    QVERIFY(root.write(QStringLiteral("factoryparams.txt"),
        QStringLiteral(
            R"({"SN":1,"TypeModbusRTU":%1,"TypeRavelstock":0,"manufactureDate":"2020.07.29"})")
            .arg(role)
            .toUtf8()));
    slaveLinesOpened = 0;
    masterLinesOpened = 0;
    outputBefore = qInstallMessageHandler(countLineOpenings);
    auto restore = qScopeGuard([] { qInstallMessageHandler(outputBefore); });
    const auto opened
        = [role] { return role == 1 ? slaveLinesOpened.load() : masterLinesOpened.load(); };

    auto w = std::make_unique<MainWindow>();
    QTRY_VERIFY_WITH_TIMEOUT(w->isStartupDone(), 20000);
    // Served twice: the loop has had a turn since the last re-open request.
    std::unique_ptr<QueuedSpy> done;
    const auto served = [&] {
        if (role == 1) {
            ModbusPeer peer = ModbusPeer::rtu(line.endB(), 17);
            return peer.read(4, 75, 1) == QVector<quint16>({ 2 })
                && peer.read(4, 75, 1) == QVector<quint16>({ 2 });
        }
        if (!done)
            done = std::make_unique<QueuedSpy>(modbusMaster, &ext_modbus_master::sendTrans);
        ExtMBPacket read;
        read.slave = 1;
        read.func = 3;
        read.num = 1;
        const int before = done->count();
        modbusMaster->getTransSlot(read);
        return QTest::qWaitFor([&] { return done->count() > before; }, 10000);
    };
    QVERIFY(served());
    QCOMPARE(opened(), 1);
    w->updateSystemOptions();
    QVERIFY(served());
    QCOMPARE(opened(), 1);
    // The line's baud rate changes: it is opened again.
    {
        cRankedLocker locker(&mSysOpt);
        (role == 1 ? systemOptions.Modbus.Baudrate : systemOptions.ModbusMaster.Baudrate) = 19200;
    }
    w->updateSystemOptions();
    QTRY_COMPARE_WITH_TIMEOUT(opened(), 2, 10000);
    QVERIFY(served());
    QCOMPARE(opened(), 2);
    done.reset();
    w.reset();
}

// RS-485 role 2 from the factory parameters and a line that cannot be opened:
// start-up tells the operator once, though the line is tried twice (when the
// master is made and at the first re-open of the links).
void tst_mainwindowmodbus::masterLineErrorShownOnce()
{
    TempRoot root;
    PtyPair bus;
    QVERIFY(nameBus(bus));
    QVERIFY(root.write(QStringLiteral("rs485-is-a-file"), "x"));
    qputenv("RAVELSTOCK_RS485", root.file(QStringLiteral("rs485-is-a-file")).toLocal8Bit());
    QVERIFY(root.write(QStringLiteral("factoryparams.txt"),
        R"({"SN":1,"TypeModbusRTU":2,"TypeRavelstock":0,"manufactureDate":"2020.07.29"})"));

    MainWindow w;
    QTRY_VERIFY_WITH_TIMEOUT(w.isStartupDone(), 20000);
    QVERIFY(w.masterThread()->isRunning());
    auto boxes = [&w] {
        QList<QMessageBox*> found;
        for (QMessageBox* box : w.findChildren<QMessageBox*>())
            if (box->windowTitle() == QLatin1String("Connection Error extModbus"))
                found << box;
        return found;
    };
    QTRY_COMPARE_WITH_TIMEOUT(boxes().size(), 1, 10000);
    QCOMPARE(boxes().first()->text(), QStringLiteral("Could not connect serial port extModbus!"));
    // Nothing marks the end of the master's start-up; a second box would
    // follow the first within milliseconds.
    QTest::qWait(1000);
    QCOMPARE(boxes().size(), 1);
}

QTEST_MAIN(tst_mainwindowmodbus)
#include "tst_mainwindowmodbus.moc"
