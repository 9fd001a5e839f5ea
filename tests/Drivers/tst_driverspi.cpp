/*
 * Tests the GPIO and SPI functions against a file tree under a temporary root instead of the real
 * devices. The pin tests lay out the files, call the driver, then compare return codes, file
 * contents and the text on standard error. An export hook plays the kernel's part by making a
 * pin's files when the driver exports it. SPI failures end the process, so those calls run in a
 * forked child whose error text and end signal are handed back to the test.
 */
#include "Drivers/driverspi.h"
#include "support/TempRoot.h"

#include <QDir>
#include <QTemporaryFile>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString gpio = QStringLiteral("/sys/class/gpio/");

// Collects what is written to standard error while it lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        m_file.open();
        // Text buffered before the capture goes to the real standard error first, so it does not
        // land in the file.
        std::fflush(stderr);
        // Keeps the original descriptor for the destructor. Descriptor 2 itself is redirected, so
        // C stdio and direct writes are both caught.
        m_saved = ::dup(2);
        ::dup2(m_file.handle(), 2);
    }
    ~StderrCapture()
    {
        // Flushes while descriptor 2 still points at the file; later the buffered text would reach
        // the real standard error.
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
    }
    QByteArray text()
    {
        std::fflush(stderr);
        // A second handle has its own read position, so reading does not move the position at
        // which captured output is written.
        QFile f(m_file.fileName());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

struct ChildEnd
{
    // True only for an end by SIGABRT; a normal exit or another signal leaves it false.
    bool aborted = false;
    QByteArray stderrText;
};

// Runs `body` in a child process, since the SPI half ends the program on failure.
template <typename Body> ChildEnd inChild(Body body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    // Empties all stdio buffers before the fork, or the child would inherit unwritten text and
    // could print it a second time.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        // If body returns, _exit ends the child without running the exit handlers and static
        // destructors inherited from the test program.
        body();
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent's write end must be closed by now: while it is open, the read loop would never
    // see the end of the pipe.
    ChildEnd end;
    char buffer[512];
    ssize_t n;
    // Reads to the end before waiting, since a child blocked on a full pipe would never exit.
    while ((n = ::read(fds[0], buffer, sizeof(buffer))) > 0)
        end.stderrText.append(buffer, int(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    end.aborted = WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
    return end;
}

// A pin as the kernel shows it once exported.
void makePin(const TempRoot& root, int pin, const QByteArray& value)
{
    const QString folder = gpio + QStringLiteral("gpio%1/").arg(pin);
    root.write(folder + "value", value);
    root.write(folder + "direction", "in\n");
    root.write(folder + "edge", "none\n");
}

struct ExportHookGuard
{
    explicit ExportHookGuard(std::function<void(int)> hook) { setGpioExportHook(std::move(hook)); }
    // Clears the hook also when a check returns early, since hooks capture locals of the test that
    // set them.
    ~ExportHookGuard() { setGpioExportHook({}); }
};

} // namespace

class tst_driverspi : public QObject
{
    Q_OBJECT

private slots:
    void setPinOnExportedPin();
    void exportMakesPin();
    void failingExportReported();
    void noGpioFolder();
    void getPinValues_data();
    void getPinValues();
    void pollSetup();
    void pollWaits();
    void spiFailuresAbort_data();
    void spiFailuresAbort();
};

void tst_driverspi::setPinOnExportedPin()
{
    TempRoot root;
    root.write(gpio + "export", "");
    makePin(root, 5, "0\n");
    StderrCapture err;
    QCOMPARE(setPin(5, 1), 0);
    QCOMPARE(root.read(gpio + "gpio5/direction"), QByteArray("out"));
    // The made-up pin held a newline after its digit. Its absence shows that the write replaced
    // the whole content.
    QCOMPARE(root.read(gpio + "gpio5/value"), QByteArray("1"));
    QCOMPARE(setPin(5, 0), 0);
    QCOMPARE(root.read(gpio + "gpio5/value"), QByteArray("0"));
    QCOMPARE(root.read(gpio + "export"), QByteArray()); // no export needed
    QCOMPARE(err.text(), QByteArray());
}

void tst_driverspi::exportMakesPin()
{
    TempRoot root;
    root.write(gpio + "export", "");
    QList<int> exported;
    ExportHookGuard kernel([&](int pin) {
        exported.append(pin);
        makePin(root, pin, "1\n");
    });
    StderrCapture err;
    // Reading a pin that does not exist yet exports it first, then gives the value the hook wrote.
    QCOMPARE(getPin(17), 1);
    QCOMPARE(exported, QList<int> { 17 });
    QCOMPARE(root.read(gpio + "export"), QByteArray("17"));
    QCOMPARE(root.read(gpio + "gpio17/direction"), QByteArray("in"));
    QCOMPARE(err.text(), QByteArray("gpio17 no init - make init\n"));
    QCOMPARE(initPin(17), 0); // there now: no second export
    QCOMPARE(exported.size(), 1);
}

void tst_driverspi::failingExportReported()
{
    TempRoot root;
    root.write(gpio + "export", ""); // written, but no pin appears
    StderrCapture err;
    QCOMPARE(initPin(23), -1);
    QCOMPARE(err.text(), QByteArray("gpio23 no init - make init\ninit error gpio23\n"));
    // Each call tries the missing pin again and passes the failure on as -1.
    QCOMPARE(setPin(23, 1), -1);
    QCOMPARE(getPin(23), -1);
    QCOMPARE(setPoll(23, "rising"), -1);
    QVERIFY(!QFileInfo::exists(root.file(gpio + "gpio23")));
}

void tst_driverspi::noGpioFolder()
{
    TempRoot root;
    StderrCapture err;
    QCOMPARE(setPin(4, 1), -1);
    QVERIFY(err.text().contains("init error gpio4\n"));
    QVERIFY(err.text().contains("export"));
}

void tst_driverspi::getPinValues_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("result");
    QTest::newRow("0") << QByteArray("0\n") << 0;
    QTest::newRow("1") << QByteArray("1\n") << 1;
    QTest::newRow("any non-zero number") << QByteArray("7") << 1;
    // Unreadable content gives -1, so that it cannot be taken for a low pin.
    QTest::newRow("empty") << QByteArray() << -1;
    QTest::newRow("not a number") << QByteArray("x\n") << -1;
}

void tst_driverspi::getPinValues()
{
    QFETCH(QByteArray, value);
    QFETCH(int, result);
    TempRoot root;
    // No export file exists here: a pin that is already there must be readable without one.
    makePin(root, 8, value);
    QCOMPARE(getPin(8), result);
    QCOMPARE(root.read(gpio + "gpio8/direction"), QByteArray("in"));
}

void tst_driverspi::pollSetup()
{
    TempRoot root;
    makePin(root, 9, "0\n");
    StderrCapture err;
    const int fd = setPoll(9, "both");
    QVERIFY(fd >= 0);
    QCOMPARE(root.read(gpio + "gpio9/direction"), QByteArray("in"));
    QCOMPARE(root.read(gpio + "gpio9/edge"), QByteArray("both"));
    // The setup reads the value once and reports the byte: 0x30 is the character 0 written above.
    QCOMPARE(err.text(), QByteArray("read c=0x30\n"));
    QCOMPARE(::fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
    ::close(fd);
}

void tst_driverspi::pollWaits()
{
    // A pipe whose writer has gone reports a hang-up, which ends the wait.
    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    QCOMPARE(::write(fds[1], "1", 1), ssize_t(1));
    ::close(fds[1]);
    // The byte stays in the pipe after the writer has closed, so the first call gives 1 and
    // empties it; the second finds only the end.
    QCOMPARE(getPoll(fds[0]), 1);
    StderrCapture err;
    QCOMPARE(getPoll(fds[0]), -1); // nothing left to read
    QCOMPARE(err.text(), QByteArray("read c=0x0\n"));
    ::close(fds[0]);
}

void tst_driverspi::spiFailuresAbort_data()
{
    QTest::addColumn<int>("chipSelect");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("chip select 2") << 2 << QString() << QByteArray("Error set CS for SPI");
    QTest::newRow("no device") << 0 << QString() << QByteArray("can't open device");
    // An ordinary file can be opened but refuses the SPI mode request, so this message proves that
    // the open succeeded. The next row uses this to show which device chip select 1 opens.
    QTest::newRow("not an SPI device") << 0 << "/dev/spidev2.0" << QByteArray("can't set spi mode");
    QTest::newRow("chip select 1 opens its own device")
        << 1 << "/dev/spidev2.1" << QByteArray("can't set spi mode");
    // Only the other chip select's device exists, so the open itself must fail.
    QTest::newRow("chip select 0 does not take device 1")
        << 0 << "/dev/spidev2.1" << QByteArray("can't open device");
}

void tst_driverspi::spiFailuresAbort()
{
    QFETCH(int, chipSelect);
    QFETCH(QString, device);
    QFETCH(QByteArray, message);
    TempRoot root;
    if (!device.isEmpty())
        root.write(device, "");
    const ChildEnd end = inChild([chipSelect] {
        spi_init(chipSelect, 0, 8, 1000000);
        uint8_t tx[2] = { 0x12, 0x34 };
        uint8_t rx[2] = {};
        spi_trans(tx, rx, 2);
    });
    QVERIFY(end.aborted);
    // perror's form first, then the message on its own line.
    QVERIFY2(end.stderrText.startsWith(message + ": "), end.stderrText.constData());
    QVERIFY(end.stderrText.endsWith("\n" + message + "\n"));
}

QTEST_GUILESS_MAIN(tst_driverspi)
#include "tst_driverspi.moc"
