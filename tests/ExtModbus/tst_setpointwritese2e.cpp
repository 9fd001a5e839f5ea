#include "Channels/Ustavka.h"
#include "Core/registry.h"
#include "support/LoopThreads.h"
#include "support/ModbusPeer.h"
#include "support/RegistryCleanup.h"
#include "support/SlaveRig.h"
#include "support/SlaveSetup.h"
#include "support/SocatPty.h"
#include "support/TempRoot.h"

#include <QtTest>

#include <modbus.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

// One setpoint renamed and given new levels by a master on the network while
// a master on the RS-485 line reads it and changes its message and
// hysteresis, each through the engine of its own link. Built in the
// ThreadSanitizer build this is the check that the writes (made in the GUI
// thread) and the other engine's copies of the same texts hold the setpoint
// list's mutex; in every build it checks the setpoint ends with whole texts
// one of the masters sent.
class tst_setpointwritese2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void tcpAndRtuWriteWhileRead();

private:
    SocatPty m_line;
};

namespace {

// Setpoint registers (holding registers).
constexpr int selected = 1001;
constexpr int name = 1002; // 16 registers
constexpr int level = 1020; // float
constexpr int hysteresis = 1022; // float
constexpr int overMessage = 1025; // 32 registers

QVector<quint16> floatRegisters(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return { quint16(bits & 0xFFFF), quint16(bits >> 16) };
}

// Logs the master in and waits until its login is in force (the check runs
// on the engine's password thread). On failure *why says what went wrong.
bool logIn(ModbusPeer& master, QString* why)
{
    if (!master.write(300, ModbusPeer::textRegisters(SlaveSetup::expertPass, 16))) {
        *why = QStringLiteral("password not written: ")
            + QString::fromLocal8Bit(modbus_strerror(errno));
        return false;
    }
    // Polled with a deadline: refused ("busy") until the check is done.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000) {
        if (master.write(selected, { 1 }))
            return true;
        *why = QStringLiteral("login not in force: ")
            + QString::fromLocal8Bit(modbus_strerror(errno));
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the master's retry
    }
    return false;
}

} // namespace

void tst_setpointwritese2e::initTestCase()
{
    QVERIFY2(m_line.start(), qPrintable(m_line.errorString()));
    qputenv("RAVELSTOCK_RS485", m_line.endA().toLocal8Bit());
    SlaveSetup::prepareAccess();
}

void tst_setpointwritese2e::cleanup()
{
    cRankedLocker locker(&mListUstvok);
    deleteRegistryObjects();
}

void tst_setpointwritese2e::tcpAndRtuWriteWhileRead()
{
    TempRoot root;
    QVERIFY(root.isValid());
    SlaveSetup::setSlaveOptions(1);
    {
        auto* u = new Ustavka();
        u->name = QStringLiteral("Limit 1");
        cRankedLocker locker(&mListUstvok);
        listUstavok.append(u);
    }
    SlaveRig tcp(BackendTcp);
    SlaveRig line(BackendRtu);
    const int port = tcp.waitForPort(60000);
    QVERIFY(port > 0);

    const QList<QByteArray> names { "Котёл A", "Котёл B" };
    const QList<QByteArray> messages { "Перегрев", "Авария линии" };

    std::atomic<bool> tcpReady { false };
    std::atomic<bool> lineReady { false };
    std::atomic<int> tcpRounds { 0 };
    std::atomic<int> lineRounds { 0 };
    std::atomic<int> loginsFailed { 0 };
    QString tcpWhy;
    QString lineWhy;
    // After what they use: joined first on the way out.
    LoopThreads threads;
    const std::atomic<bool>& stop = threads.stop;
    // The logins wait for the GUI thread's loop: each master logs in on its
    // own thread.
    threads.run([&] {
        ModbusPeer master = ModbusPeer::tcp(port);
        master.setTimeoutMs(3000);
        tcpReady = logIn(master, &tcpWhy);
        loginsFailed += tcpReady ? 0 : 1;
        for (int i = 0; tcpReady && !stop; ++i) {
            const bool wrote = master.write(name, ModbusPeer::textRegisters(names.at(i % 2), 16))
                && master.write(level, floatRegisters(float(10 + i % 2)));
            // The texts the line master writes, copied out by this engine.
            if (wrote && master.read(3, overMessage, 32).size() == 32)
                ++tcpRounds;
        }
    });
    threads.run([&] {
        ModbusPeer master = ModbusPeer::rtu(m_line.endB(), 17, 9600);
        master.setTimeoutMs(3000);
        lineReady = logIn(master, &lineWhy);
        loginsFailed += lineReady ? 0 : 1;
        for (int i = 0; lineReady && !stop; ++i) {
            const bool wrote
                = master.write(overMessage, ModbusPeer::textRegisters(messages.at(i % 2), 32))
                && master.write(hysteresis, floatRegisters(float(1 + i % 2)));
            if (wrote && master.read(3, name, 16).size() == 16)
                ++lineRounds;
        }
    });
    // The GUI thread applies the writes meanwhile.
    const bool enough = QTest::qWaitFor(
        [&] { return loginsFailed > 0 || (tcpRounds >= 20 && lineRounds >= 20); }, 120000);
    QVERIFY(threads.join());
    QVERIFY(enough);
    QVERIFY2(tcpReady, qPrintable(tcpWhy));
    QVERIFY2(lineReady, qPrintable(lineWhy));
    QVERIFY2(tcpRounds >= 20, qPrintable(QString::number(tcpRounds)));
    QVERIFY2(lineRounds >= 20, qPrintable(QString::number(lineRounds)));

    QString lastName;
    QString lastMessage;
    {
        cRankedLocker locker(&mListUstvok);
        lastName = listUstavok.at(0)->name;
        lastMessage = listUstavok.at(0)->messOn;
    }
    QVERIFY2(
        lastName == QString::fromUtf8(names.at(0)) || lastName == QString::fromUtf8(names.at(1)),
        qPrintable(lastName));
    QVERIFY2(lastMessage == QString::fromUtf8(messages.at(0))
            || lastMessage == QString::fromUtf8(messages.at(1)),
        qPrintable(lastMessage));
}

QTEST_MAIN(tst_setpointwritese2e)
#include "tst_setpointwritese2e.moc"
