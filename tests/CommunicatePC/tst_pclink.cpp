/*
 * Drives a remoteControlServer that lives in the test's own thread over real loopback sockets, and
 * checks the bytes it sends as well as the effects on the registry lists, systemOptions and the
 * files. init() builds a fresh temporary root, log capture, option set, channel lists and server
 * for each test or data row, and cleanup() takes them down again. A typical test brings a
 * PcLinkClient to the connected state with handshake(), sends messages, then calls sync(), whose
 * answer proves that everything sent earlier was handled. Since server and test share one thread,
 * the server makes progress while events run, so a state read straight after a send may still be
 * the old one. Tests about time put a clock of their own under the server, and tests about
 * discovery rebuild it with an answer port they listen on.
 */
#include "Archive/cArchivator.h"
#include "Archive/cArchiveCodec.h"
#include "Channels/ChannelOptions.h"
#include "Channels/Ustavka.h"
#include "Channels/cChannelLists.h"
#include "Channels/cMathChannel.h"
#include "Channels/cMb_channel.h"
#include "Channels/cRelay.h"
#include "CommunicatePC/cPcLinkCodec.h"
#include "CommunicatePC/cPcLinkFramer.h"
#include "CommunicatePC/cPcLinkMessages.h"
#include "CommunicatePC/remoteControlServer.h"
#include "Core/registry.h"
#include "Drivers/cCommandRunner.h"
#include "Settings/cAppRecords.h"
#include "Settings/cAtomicWriter.h"
#include "Settings/cChannelRecords.h"
#include "Settings/cFileManager.h"
#include "support/ArchiveFixture.h"
#include "support/DiscoveryDatagrams.h"
#include "support/DrivenClock.h"
#include "support/EventTurns.h"
#include "support/LogCapture.h"
#include "support/PcLinkClient.h"
#include "support/RegistryCleanup.h"
#include "support/TempRoot.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QUdpSocket>
#include <QtTest>

#include <functional>
#include <memory>

using Check = std::function<bool()>;
using Setup = std::function<void()>;
// QtTest keeps the cells of a data table as QVariant, so both function types need a metatype
// before addColumn<Check>() and QFETCH(Check, ...) can carry them.
Q_DECLARE_METATYPE(Check)
Q_DECLARE_METATYPE(Setup)

namespace {

// These paths are relative to the working directory, which is the temporary root while a test
// runs. A file missing at the start of a test and present later was therefore written by the code
// under test.
const QString systemFile = QStringLiteral("./systemoptions.txt");
const QString appFile = QStringLiteral("./appoptions.txt");
const QString channelFile = QStringLiteral("./options.txt");
// The pace of a simulated PC that splits its messages into segments.
constexpr int segmentPaceMs = 2;

// Takes the discovery answers that arrive until there are at least n.
bool receiveAnswers(QUdpSocket& pc, QList<QByteArray>* answers, int n)
{
    // qWaitFor looks at the condition before it runs events, so answers already queued are taken
    // without giving the server another turn. The list is added to, not replaced: n counts the
    // answers of earlier calls too, as in discovery(), which asks for 3 and then for 4 with the
    // same list. After 10 s without enough of them the result is false.
    return QTest::qWaitFor(
        [&] {
            // Empties the socket even beyond n, so that a surplus answer lands in the list, where
            // the caller's comparison of size or content shows it.
            while (pc.hasPendingDatagrams())
                answers->append(pc.receiveDatagram().data());
            return answers->size() >= n;
        },
        10000);
}

// A single JSON line of exactly n bytes.
QByteArray jsonLine(int n)
{
    // The frame takes 10 bytes, 8 in front and 2 behind, so n must be at least 10; jsonLine(450)
    // holds 440 times 'x'. No line feed is added, which leaves the 199-byte limit as the sole
    // reason for a chunk to end: 199, 199, 52.
    const QByteArray head = "{\"pad\":\"";
    const QByteArray tail = "\"}";
    return head + QByteArray(n - head.size() - tail.size(), 'x') + tail;
}

QByteArray bytesItem(const QByteArray& b)
{
    // One item as the link frames it: a 32-bit big-endian length, then the bytes, with no closing
    // zero. "NO" becomes 00 00 00 02 4E 4F. ackNotOk() needs it because the client's ack() sends
    // "OK".
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    // Pins the stream format, so that the bytes do not depend on the default of the Qt the test is
    // built with.
    s.setVersion(16);
    s << b;
    return out;
}

// For lists that own their objects. Deleting alone would leave dangling pointers in a global list
// that the next init() appends to.
template <typename T> void clearList(QList<T*>& list)
{
    qDeleteAll(list);
    list.clear();
}

} // namespace

// The PC link against a client of its own (support/PcLinkClient): handshake,
// catalogue effects, framing across segments, discovery, picture push and
// input the link must refuse.
class tst_pclink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // QtTest calls init() and cleanup() around each test function and, where there is a _data
    // function, around each of its rows. No state of the registry or of the files may pass from
    // one row to the next.
    void init();
    void cleanup();

    void handshakeWalk();
    void pythonClientWalk();
    void valuesEveryTick();
    void secondPcRefused();
    void pcThatDoesNotReadIsBounded();
    void pcAskingWithoutReadingIsClosed();
    void silentHandshakeAndRefusalsEnd();
    void newcomerTakesOverHandshake();
    void knownPcKeepsThePlaceFromItsConnection();
    void reconnectingPeerLetsOthersIn();
    void markerFilesInHandshake_data();
    void markerFilesInHandshake();
    void ackNotOk();
    void setDateTimeDuringHandshake();
    void catalogue_data();
    void catalogue();
    void graphSettingsPeriods();
    void resetCounterThenSave();
    void clockAndHostname();
    void markerArchiveBothWays();
    void markerArchiveWriteFailureAnswered();
    void markerArchiveOverCapAnswered();
    void markerSettingsWriteFailureAnswered();
    void formulaOutsideTheKeyboardRefused();
    void prepareFiles();
    void splitAndMergedSegments();
    void framerAtEveryCut();
    void badInputDrops_data();
    void badInputDrops();
    void disconnectMidway_data();
    void disconnectMidway();
    void discovery();
    void discoveryAnswersOnlyARequest();
    void discoveryWithoutAddress();
    void discoveryTakes64PerTurn();
    void discoveryReadsTheWholeDatagram_data();
    void discoveryReadsTheWholeDatagram();
    void discoveryNotFromOwnAddresses_data();
    void discoveryNotFromOwnAddresses();
    void takenPortsOpenOnceFree_data();
    void takenPortsOpenOnceFree();
    void mnemoPush();
    void mnemoPushRefusesEscapes();
    void steelEditionHandshake();
    void peerCheck_data();
    void peerCheck();

private:
    // Walks the handshake, acknowledging everything; false on a surprise.
    bool handshake(PcLinkClient& c);
    // Sends "SlotTypes" and waits for its answer: everything sent before
    // has been handled.
    bool sync(PcLinkClient& c);
    // Replaces the server by a new one that uses the current answerPort. A test that changes
    // answerPort has to call this again, since the server gets the port in its constructor.
    void makeServer();

    // Holds the working directory for all relative file names, so it is made first in init() and
    // released last in cleanup().
    std::unique_ptr<TempRoot> root;
    std::unique_ptr<LogCapture> log;
    std::unique_ptr<remoteControlServer> server;
    // The port on the asker's address to which discovery answers go. The discovery tests set it to
    // the port of a socket they listen on, call makeServer(), and put it back to 0 at the end,
    // because this object outlives the single test and the next init() reads the field again.
    quint16 answerPort = 0;
};

void tst_pclink::initTestCase()
{
    // Moscow time, so the clock test sees a fixed conversion to UTC.
    qputenv("TZ", "MSK-3");
    // Makes the C library read TZ again; a zone it had already cached would otherwise stay in
    // force. In POSIX notation "MSK-3" lies three hours ahead of UTC, so 10:30 local time is 07:30
    // UTC in the commands the clock tests expect.
    tzset();
}

void tst_pclink::makeServer()
{
    // The new server is constructed before reset() deletes the old one. Both may exist for a
    // moment because ports 0 and 0 let the system pick free ones; the tests then ask tcpPort() and
    // udpPort() for the real numbers.
    server.reset(new remoteControlServer(nullptr, 0, 0, answerPort));
    server->setDiscoveryInterface(QStringLiteral("lo"));
    // The global is a plain pointer that does not own the server. It has to follow each
    // replacement, or it would point to the server just deleted.
    remoteServer = server.get();
}

void tst_pclink::init()
{
    // Comes before everything that reads or writes files, since the relative paths of the code
    // under test lead into this directory.
    root.reset(new TempRoot);
    QVERIFY(root->isValid());
    log.reset(new LogCapture);
    // systemOptions is global, so the changes of the previous row are wiped here. Rows of the
    // catalogue rely on it: a refused GraphSettings is checked against the default XRange of 300,
    // a refused ExtModbusSettings against address 17 and port 502.
    systemOptions = cSystemOptions();
    // Gives the recorder a working time of about 100 s, which handshakeWalk() reads back in
    // "WorkTime".
    systemOptions.startTime = QDateTime::currentDateTime().addSecs(-100);
    systemOptions.SN = 4242;
    systemOptions.TypeRavelstock = 0;
    systemOptions.TypeModbusRTU = 0;
    systemOptions.ChannelSettingsLock = false;
    for (int i = 0; i < relayCount; ++i)
        listRelays.append(new cRelay());
    // Two inputs at indexes 0 and 1 with the numbers 1 and 2. Index 2 is therefore the first one
    // outside the list, as resetCounterThenSave() uses it.
    for (int i = 0; i < 2; ++i) {
        auto* input = new ChannelOptions();
        input->setNumber(i + 1);
        listAnalogIn.append(input);
    }
    // Three disabled math channels numbered 1 to 3. The catalogue counts from here: an added
    // channel is the fourth, a refused message leaves three.
    for (int i = 0; i < 3; ++i) {
        auto* m = new cMathChannel();
        m->setNumber(i + 1);
        m->setEnable(false);
        listMath.append(m);
    }
    // Built last, when the options, the lists and the working directory it works on are in place.
    makeServer();
}

void tst_pclink::cleanup()
{
    // Cleared before the server is deleted, so that code running during the teardown finds a null
    // pointer and not a dead object.
    remoteServer = nullptr;
    server.reset();
    // Jobs of the pool may still be copying files inside the temporary root. They have to end
    // before the registry objects and the directory go.
    QThreadPool::globalInstance()->waitForDone();
    // deleteLater() takes effect when an event loop turns, and none has to turn between two tests.
    // The deferred deletions are carried out here by hand, before the objects of the registry are
    // destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    deleteRegistryObjects();
    clearList(listMath);
    clearList(listMbChannels);
    clearList(listGroup);
    clearList(listMnemoChemas);
    // Takes the events that the deletions above have posted, then the deferred deletions those
    // events asked for in turn.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The capture and the directory outlast everything that might still log or write during the
    // teardown.
    log.reset();
    root.reset();
}

bool tst_pclink::handshake(PcLinkClient& c)
{
    // The port is read at the time of the call, as the system chose it. The lambda lets the client
    // look at the server's own state: the last acknowledgement has been sent before the server has
    // read it, so the walk is over once isConnected() says so.
    return c.handshake(server->tcpPort(), [this] { return server->isConnected(); });
}

bool tst_pclink::sync(PcLinkClient& c)
{
    // TCP keeps the order of the bytes and the server handles messages in that order, so this
    // answer comes after the effects of the earlier ones. It also has to be the very next item: a
    // stray message in front of it, such as an unexpected "ErrorFlag", makes the result false.
    // Many tests use that to prove that nothing was sent.
    c.send(PcLinkClient::message("SlotTypes"));
    if (c.text() != "SlotTypes")
        return false;
    // The content of the answer is of no interest, but it has to be read so that the next read
    // starts at the tag of a message.
    c.bytes();
    return !c.failed();
}

void tst_pclink::handshakeWalk()
{
    // Without a line feed the file splits by length alone: 450 = 199 + 199 + 52.
    const QByteArray factory = jsonLine(450);
    QVERIFY(root->write("factoryparams.txt", factory));
    QVERIFY(root->write("systemoptions.txt",
        "{\"Arrows\":false,\"XRange\":300,\"ftpPassword\":\"s3cret-Pass\",\"ftpUser\":\"arch\"}"
        "\n"));
    QVERIFY(root->write("appoptions.txt", "{\"countMath\":0}"));
    // 281 bytes with the line feed at offset 30. The first chunk ends at the line feed and the
    // rest at the length limit, so one file shows both rules.
    const QByteArray counters = QByteArray(30, 'a') + '\n' + QByteArray(250, 'b');
    QVERIFY(root->write("archive/counters/lastSavedValue.dat", counters));
    QVERIFY(root->write("options.txt", ""));

    PcLinkClient c;
    QVERIFY(c.connectTo(server->tcpPort()));
    // The first item, byte for byte: length 7 (with the zero), "Accept", 0.
    QCOMPARE(c.bytes(), QByteArray("Accept\0", 7));
    // An open socket does not yet count as connected; that comes with the acknowledgement of the
    // last step, "Comleted".
    QVERIFY(!server->isConnected());
    c.ack("Accept");
    QCOMPARE(c.text(), QByteArray("BoardModel"));
    QCOMPARE(c.text(), QByteArray("ROC-3308B-CC+"));
    c.ack("BoardModel");

    QList<int> sizes;
    QByteArray next;
    // receiveFile() reads and acknowledges the chunks of one tag until another tag arrives, and
    // hands that one over in next with its content still unread. This is why the first chunk of
    // the following file is read and acknowledged by hand, and why its size is missing from sizes.
    QCOMPARE(c.receiveFile("FactoryParam", &sizes, &next), factory);
    QCOMPARE(sizes, QList<int>({ 199, 199, 52 }));
    QCOMPARE(next, QByteArray("SystemOptions"));
    // The FTP password never leaves the recorder; the rest is the record.
    QByteArray options = c.bytes();
    c.ack("SystemOptions");
    sizes.clear();
    options += c.receiveFile("SystemOptions", &sizes, &next);
    QVERIFY(!options.contains("s3cret"));
    QJsonObject o = QJsonDocument::fromJson(options).object();
    QCOMPARE(o.value("ftpPassword").toString(), QString(""));
    QCOMPARE(o.value("ftpUser").toString(), QString("arch"));
    QCOMPARE(o.value("XRange").toInt(), 300);

    // No marker files: the working time follows.
    QCOMPARE(next, QByteArray("WorkTime", 9));
    // The start was set 100 s back in init(). The lower bound of 99 allows for rounding, the upper
    // one for a slow machine.
    const qint64 worked = c.int64();
    QVERIFY2(worked >= 99 && worked < 200, QByteArray::number(worked));
    c.ack("WorkTime");
    QCOMPARE(c.text(), QByteArray("DateTime"));
    const QDateTime now = c.dateTime();
    // A full minute of tolerance: the point is that the recorder sends its current time, not how
    // exact it is.
    QVERIFY(qAbs(now.secsTo(QDateTime::currentDateTime())) < 60);
    QVERIFY(!server->isConnected());
    QByteArray w = cPcLinkMessages::values(1, "x");
    server->writeSocketTCP(w); // during the handshake: nothing
    c.ack("DateTime");

    sizes.clear();
    QCOMPARE(c.bytes(), QByteArray("AppOptions"));
    QByteArray app = c.bytes();
    c.ack("AppOptions");
    app += c.receiveFile("AppOptions", &sizes, &next);
    QCOMPARE(app, QByteArray("{\"countMath\":0}"));
    QCOMPARE(next, QByteArray("SavedCounters"));
    QByteArray saved = c.bytes();
    c.ack("SavedCounters");
    sizes.clear();
    saved += c.receiveFile("SavedCounters", &sizes, &next);
    QCOMPARE(saved, counters);
    // Split at the line feed, then every 199 bytes: 31, 199, 51.
    QCOMPARE(sizes, QList<int>({ 199, 51 }));
    // An empty file: one empty chunk, then on.
    QCOMPARE(next, QByteArray("ChannelsSettings"));
    QCOMPARE(c.bytes(), QByteArray(""));
    c.ack("ChannelsSettings");
    // The tag is spelled like this on the wire. Both ends compare it byte for byte, so a change of
    // spelling would leave the handshake unfinished.
    QCOMPARE(c.text(), QByteArray("Comleted"));
    QVERIFY(!server->isConnected());
    c.ack("Comleted");
    // The acknowledgement has just been written and the server reads it on a later turn of the
    // loop, hence the repeated check.
    QTRY_VERIFY(server->isConnected());
    // Nothing from the write during the handshake: it would come before the
    // answer to a request sent after it.
    QVERIFY(sync(c));

    QByteArray message = cPcLinkMessages::values(7, "abc");
    server->writeSocketTCP(message);
    // A "Values" message is the tag, a 32-bit number and a block of bytes, which reaches the PC as
    // it was handed to writeSocketTCP().
    QCOMPARE(c.text(), QByteArray("Values"));
    QCOMPARE(c.int32(), 7);
    QCOMPARE(c.bytes(), QByteArray("abc"));
}

// A PC written in python3 (stdlib only), apart from every C++ encoder here.
void tst_pclink::pythonClientWalk()
{
    QVERIFY(root->write("factoryparams.txt", jsonLine(450)));
    QVERIFY(root->write("systemoptions.txt", "{\"XRange\":300}"));
    // The script builds each item from a 4-byte big-endian length and the bytes, and answers with
    // the items "OK" and the tag without a closing zero. need(11) covers the first item, 4 bytes
    // of length and 7 of "Accept" with its zero. It acknowledges chunks until a tag other than
    // "FactoryParam" comes, then prints the model, the chunk sizes and that tag.
    const QString script = QStringLiteral(R"(
import socket, struct, sys
s = socket.create_connection(('127.0.0.1', int(sys.argv[1])), timeout=20)
buf = b''
def need(n):
    global buf
    while len(buf) < n:
        d = s.recv(65536)
        if not d: raise SystemExit('closed')
        buf += d
def item():
    global buf
    need(4)
    (n,) = struct.unpack('>I', buf[:4])
    need(4 + n)
    v = buf[4:4 + n]; buf = buf[4 + n:]
    return v
def ba(b): return struct.pack('>I', len(b)) + b
def ack(tag): s.sendall(ba(b'OK') + ba(tag))
need(11)
assert buf[:11] == b'\x00\x00\x00\x07Accept\x00', buf[:11]
item()
ack(b'Accept')
assert item() == b'BoardModel\x00'
model = item()
ack(b'BoardModel')
sizes = []
while True:
    tag = item()
    if tag != b'FactoryParam': break
    sizes.append(len(item()))
    ack(b'FactoryParam')
print(model.rstrip(b'\x00').decode(), ','.join(map(str, sizes)), tag.decode())
)");
    QProcess python;
    python.start(QStringLiteral("python3"),
        { QStringLiteral("-c"), script, QString::number(server->tcpPort()) });
    QVERIFY(python.waitForStarted());
    // The wait has to run the event loop, because the server answers the script from this same
    // thread. QProcess::waitForFinished() would block the thread, and the script would wait for
    // bytes that are never sent.
    QVERIFY(QTest::qWaitFor([&] { return python.state() == QProcess::NotRunning; }, 30000));
    // Compared before the normal output: a failed assert or another Python error is written here,
    // so the test report shows its text instead of a bare mismatch.
    QCOMPARE(python.readAllStandardError(), QByteArray());
    QCOMPARE(python.readAllStandardOutput().trimmed(),
        QByteArray("ROC-3308B-CC+ 199,199,52 SystemOptions"));
}

void tst_pclink::valuesEveryTick()
{
    PcLinkClient c;
    QVERIFY(handshake(c));
    // An enabled input with a known value, so that the decoded record at the end of the test can
    // be told from an empty one.
    auto input = listAnalogIn.at(0);
    input->enabled = true;
    input->setCurrentValue(12.5);
    cArchivator writer;
    // As the main window wires them.
    connect(&writer, &cArchivator::valuesRecorded, server.get(), &remoteControlServer::sendValues);
    writer.start();
    QElapsedTimer timer;
    timer.start();
    QList<qint64> arrivals;
    QList<QPair<qint32, QByteArray>> values;
    // Takes five messages whole. The time is noted after the block has been read, so an arrival
    // stands for a complete message.
    while (values.size() < 5) {
        QCOMPARE(c.text(5000), QByteArray("Values"));
        const qint32 time = c.int32();
        const QByteArray block = c.bytes();
        QVERIFY(!c.failed());
        arrivals.append(timer.elapsed());
        values.append({ time, block });
    }
    // The records are written apart from the signal that feeds the PC, so the file is read once
    // the pending file work is done.
    writer.waitForFileWork();
    QFile hour(writer.currentFileName());
    QVERIFY(hour.open(QIODevice::ReadOnly));
    const QByteArray file = hour.readAll();
    // A message must hold the very time and block that went into the archive: packed as a record
    // again, it has to occur in the hour file byte for byte.
    for (const auto& v : values)
        QVERIFY(file.contains(cArchiveCodec::record(v.first, v.second)));
    // The last message is the last record of the hour file, or the one
    // before it when a tick came while the client read.
    const QByteArray last = cArchiveCodec::record(values.last().first, values.last().second);
    const int at = file.lastIndexOf(last);
    QVERIFY(at >= 0);
    QVERIFY(cArchiveCodec::readHourRecords(file.mid(at + last.size())).size() <= 1);
    // Undoes the packing of the block, decompression first and then the payload. 12.5 has an exact
    // binary form, so it passes through a float unchanged.
    sTickCh tick;
    QVERIFY(cArchiveCodec::fromPayload(qUncompress(values.last().second), &tick));
    QCOMPARE(tick.analogIn[0], 12.5f);
    // One message per 500 ms tick (loose bounds: the machine is loaded).
    const double average = double(arrivals.last() - arrivals.first()) / (arrivals.size() - 1);
    QVERIFY2(average > 300 && average < 1500, QByteArray::number(average));
}

void tst_pclink::secondPcRefused()
{
    PcLinkClient first;
    QVERIFY(handshake(first));
    PcLinkClient second;
    QVERIFY(second.connectTo(server->tcpPort()));
    // The blank at the end belongs to the text that the refused PC receives. An address follows as
    // an item of its own, then the server closes the connection.
    QCOMPARE(second.text(), QByteArray("Connect_to "));
    QCOMPARE(second.text(), QByteArray("127.0.0.1"));
    QVERIFY(second.waitClosed());
    QVERIFY(second.rest(0).isEmpty()); // closed: nothing more can come
    QVERIFY(server->isConnected());
    // The refusal must not disturb the PC already served: its link still answers, and no item
    // meant for the newcomer has strayed into its stream.
    QVERIFY(sync(first));
}

void tst_pclink::pcThatDoesNotReadIsBounded()
{
    // Time stands still unless the test advances it, which lets the stall limit be checked to the
    // millisecond.
    DrivenClock clock;
    PcLinkClient c;
    QVERIFY(handshake(c));
    // Allows 64 KiB of queued bytes and a stall of 1500 ms. Small limits keep the test short.
    server->setSendLimits(64 * 1024, 1500);
    // The PC stops reading: nothing more leaves the kernel's buffers.
    c.socket().setReadBufferSize(1);
    // Qt stops taking data from the system once its own buffer holds a byte, and the small kernel
    // buffer then fills up. From there on the bytes stay on the server's side, where queuedBytes()
    // counts them.
    c.socket().setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    QByteArray values = cPcLinkCodec::message("Values", qint32(1), QByteArray(20000, 'v'));
    qint64 highest = 0;
    // Samples the queue directly after a write, when it is at its longest and no event has yet
    // moved bytes to the kernel.
    const auto write = [&] {
        server->writeSocketTCP(values);
        highest = qMax(highest, server->queuedBytes());
    };
    // The archive writes faster than the PC reads, until the queue is over
    // its bound (the socket hands the kernel what it takes meanwhile).
    for (int i = 0; i < 10000 && server->queuedBytes() <= 64 * 1024; ++i) {
        write();
        QCoreApplication::processEvents();
    }
    QVERIFY(server->queuedBytes() > 64 * 1024);
    // Stalled from the first write over the bound; closed once that lasted
    // longer than the 1.5 s, not at 1.5 s itself.
    write();
    // Above the bound a "Values" message is dropped instead of queued. The time of the stall runs
    // from there.
    QVERIFY(server->droppedValues() > 0);
    clock.advanceMSecs(1500);
    write();
    // The limit itself still counts as in time: after 1500 ms the link is open, after 1501 ms the
    // next write closes it.
    QVERIFY(server->isConnected());
    clock.advanceMSecs(1);
    write();
    QVERIFY(!server->isConnected());
    // Bounded by the limit and one message (and other messages, never dropped).
    QVERIFY2(highest <= 64 * 1024 + values.size(), QByteArray::number(highest));

    // A new PC is served afterwards.
    PcLinkClient next;
    QVERIFY(handshake(next));
}

void tst_pclink::pcAskingWithoutReadingIsClosed()
{
    // The clock stands still: no stall time-out can close the connection.
    DrivenClock clock;
    PcLinkClient c;
    QVERIFY(handshake(c));
    // 60000 ms stands for a stall time that cannot run out here, as the clock does not move. If
    // the connection closes, the 16 KiB bound did it.
    server->setSendLimits(16 * 1024, 60000);
    c.socket().setReadBufferSize(1);
    c.socket().setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    // It asks again and again and never takes an answer.
    QByteArray requests;
    // Many small requests in one batch, so that the answers owed outgrow the bound soon.
    for (int i = 0; i < 2000; ++i)
        requests += cPcLinkCodec::words({ "SlotTypes" });
    qint64 highest = 0;
    // Ends when the server has closed the connection; the count ends the loop if it does not.
    for (int i = 0; i < 6000 && server->isConnected(); ++i) {
        c.send(requests);
        highest = qMax(highest, server->queuedBytes());
        QCoreApplication::processEvents();
    }
    // Closed for the answers it does not take; they did not pile up.
    QVERIFY(!server->isConnected());
    // Answers are not dropped as values are, so passing the bound closes the connection instead.
    // The 64 bytes leave room for the one short answer that crosses it.
    QVERIFY2(highest <= 16 * 1024 + 64, QByteArray::number(highest));

    PcLinkClient next;
    QVERIFY(handshake(next));
}

void tst_pclink::silentHandshakeAndRefusalsEnd()
{
    PcLinkClient first;
    QVERIFY(handshake(first));
    // Refused newcomers that never read their answer do not pile up.
    std::vector<std::unique_ptr<QTcpSocket>> crowd;
    // The single byte of read buffer keeps these sockets from taking the refusal, so the server
    // has to end them without their help.
    for (int i = 0; i < 20; ++i) {
        crowd.push_back(std::make_unique<QTcpSocket>());
        crowd.back()->setReadBufferSize(1);
        crowd.back()->connectToHost(QHostAddress::LocalHost, server->tcpPort());
    }
    // First waits until some refusals are pending. Without that, the check for at most 8 and the
    // wait for 0 could pass before the server had seen a single newcomer.
    QTRY_VERIFY_WITH_TIMEOUT(server->refusedPending() > 0, 10000);
    QVERIFY(server->refusedPending() <= 8);
    QTRY_COMPARE_WITH_TIMEOUT(server->refusedPending(), 0, 20000);
    QVERIFY(server->isConnected());
    QVERIFY(sync(first));
}

void tst_pclink::newcomerTakesOverHandshake()
{
    // 100 bytes without a line feed make one chunk, so the walk has one file step whose
    // acknowledgement renews the place.
    QVERIFY(root->write("factoryparams.txt", jsonLine(100)));
    // The lambda keeps its own share of the value. The server lives on until cleanup(), after the
    // locals of this function are gone, and may still ask for the time.
    auto now = std::make_shared<qint64>(100000);
    server->setClock([now] { return *now; });
    PcLinkClient first;
    QVERIFY(first.connectTo(server->tcpPort()));
    QCOMPARE(first.text(), QByteArray("Accept"));
    first.ack("Accept");
    QCOMPARE(first.text(), QByteArray("BoardModel"));
    first.text();
    // Within 5 s of its last acknowledgement a PC walking its handshake
    // keeps the place, even against addresses that never had it (a slow PC
    // is not closed at 1 s by a peer reconnecting without pause).
    for (const char* address : { "127.0.0.2", "127.0.0.3" }) {
        *now += 2499;
        // The clock moves by 2499 ms for each newcomer, so the second one comes 4998 ms after the
        // acknowledgement of "Accept", still inside the 5 s.
        PcLinkClient early;
        QVERIFY(early.socket().bind(QHostAddress(address)));
        QVERIFY(early.connectTo(server->tcpPort()));
        QVERIFY(early.waitClosed());
    }
    first.ack("BoardModel");
    QList<int> sizes;
    QByteArray after;
    // receiveFile() returns after the tag that follows the file has arrived. By then the server
    // has handled the last acknowledgement, and the 5 s run from the present value of the clock.
    QCOMPARE(first.receiveFile("FactoryParam", &sizes, &after), jsonLine(100));
    // Its acknowledgements moved the 5 s on: 4999 ms after the last one it
    // still keeps the place, at 5000 ms a newcomer takes it.
    *now += 4999;
    PcLinkClient stillEarly;
    QVERIFY(stillEarly.socket().bind(QHostAddress("127.0.0.4")));
    QVERIFY(stillEarly.connectTo(server->tcpPort()));
    QVERIFY(stillEarly.waitClosed());
    *now += 1;
    PcLinkClient second;
    QVERIFY(second.socket().bind(QHostAddress("127.0.0.2")));
    QVERIFY(second.connectTo(server->tcpPort()));
    QCOMPARE(second.text(), QByteArray("Accept"));
    QVERIFY(first.waitClosed());
    // One that has acknowledged nothing yet is only connected: the next
    // newcomer takes its place at once.
    PcLinkClient third;
    QVERIFY(third.socket().bind(QHostAddress("127.0.0.3")));
    QVERIFY(third.connectTo(server->tcpPort()));
    QCOMPARE(third.text(), QByteArray("Accept"));
    QVERIFY(second.waitClosed());
    // Its address held the place and acknowledged nothing: it may take it
    // again only after 10 s, not after 1 s.
    *now += 1001;
    // 1001 ms after it lost the place the address is still refused. The 8999 ms that follow make
    // it 10000 ms, and then it is let in.
    PcLinkClient soon;
    QVERIFY(soon.socket().bind(QHostAddress("127.0.0.2")));
    QVERIFY(soon.connectTo(server->tcpPort()));
    QVERIFY(soon.waitClosed());
    *now += 8999;
    PcLinkClient later;
    QVERIFY(later.socket().bind(QHostAddress("127.0.0.2")));
    QVERIFY(later.connectTo(server->tcpPort()));
    QCOMPARE(later.text(), QByteArray("Accept"));
    QVERIFY(third.waitClosed());
    // Shows that the place was really given: the walk goes on for this PC beyond the greeting.
    later.ack("Accept");
    QCOMPARE(later.text(), QByteArray("BoardModel"));
}

void tst_pclink::knownPcKeepsThePlaceFromItsConnection()
{
    auto now = std::make_shared<qint64>(100000);
    server->setClock([now] { return *now; });
    const quint16 port = server->tcpPort();
    const QHostAddress pcAddress("127.0.0.2");
    {
        PcLinkClient pc;
        QVERIFY(pc.socket().bind(pcAddress));
        QVERIFY(pc.handshake(port, [this] { return server->isConnected(); }));
        pc.socket().disconnectFromHost();
        // The server has to notice the end of the first connection before the PC comes back.
        // Otherwise the new one would be refused as a second PC.
        QTRY_VERIFY(!server->isConnected());
    }
    // The same PC again: before its first acknowledgement has come back, it
    // keeps the place for 5 s against a newcomer, as a stranger does not.
    *now += 1000;
    // The PC returns at 101000 on the test's clock. The newcomer at 105999 is refused, 4999 ms
    // later, and the one at 106000 takes the place.
    PcLinkClient again;
    QVERIFY(again.socket().bind(pcAddress));
    QVERIFY(again.connectTo(port));
    QCOMPARE(again.text(), QByteArray("Accept"));
    *now += 4999;
    PcLinkClient early;
    QVERIFY(early.socket().bind(QHostAddress("127.0.0.3")));
    QVERIFY(early.connectTo(port));
    QVERIFY(early.waitClosed());
    *now += 1;
    PcLinkClient stranger;
    QVERIFY(stranger.socket().bind(QHostAddress("127.0.0.4")));
    QVERIFY(stranger.connectTo(port));
    QCOMPARE(stranger.text(), QByteArray("Accept"));
    QVERIFY(again.waitClosed());
    // Ten minutes after its handshake the PC is a stranger again: the next
    // newcomer takes its place at once.
    *now = 100000 + 600000;
    // The clock now stands exactly 600000 ms after the completed handshake, which is the first
    // moment at which the address is no longer known. It gets the place because the stranger
    // holding it has acknowledged nothing.
    PcLinkClient later;
    QVERIFY(later.socket().bind(pcAddress));
    QVERIFY(later.connectTo(port));
    QCOMPARE(later.text(), QByteArray("Accept"));
    QVERIFY(stranger.waitClosed());
    // The PC has acknowledged nothing on this connection either. Were it still known, it would
    // have 5 s, and this newcomer would be refused.
    PcLinkClient next;
    QVERIFY(next.socket().bind(QHostAddress("127.0.0.5")));
    QVERIFY(next.connectTo(port));
    QCOMPARE(next.text(), QByteArray("Accept"));
    QVERIFY(later.waitClosed());
}

void tst_pclink::reconnectingPeerLetsOthersIn()
{
    auto now = std::make_shared<qint64>(100000);
    server->setClock([now] { return *now; });
    const quint16 port = server->tcpPort();
    const QHostAddress attackerAddress("127.0.0.10");
    // The same address again at once does not take the place it just got.
    PcLinkClient first;
    QVERIFY(first.socket().bind(attackerAddress));
    QVERIFY(first.connectTo(port));
    QCOMPARE(first.text(), QByteArray("Accept"));
    // The second connection from one address is closed while the first stays, so a peer cannot
    // push itself out and start the walk anew.
    PcLinkClient again;
    QVERIFY(again.socket().bind(attackerAddress));
    QVERIFY(again.connectTo(port));
    QVERIFY(again.waitClosed());
    first.ack("Accept");
    QCOMPARE(first.text(), QByteArray("BoardModel"));

    // A peer that reconnects every 20 ms from another address: the PC in
    // its handshake keeps the place for its 5 s, however often it comes.
    QVERIFY(root->write("factoryparams.txt", jsonLine(100)));
    const QHostAddress loopAddress("127.0.0.11");
    std::unique_ptr<QTcpSocket> attacker;
    int connects = 0;
    int closed = 0;
    QTimer reconnect;
    // Each tick replaces the socket, which ends the previous connection and opens a new one from
    // the same address. Everything runs on the event loop shared with the server, so the ticks
    // fall between the steps of the other client.
    connect(&reconnect, &QTimer::timeout, this, [&] {
        attacker = std::make_unique<QTcpSocket>();
        connect(attacker.get(), &QTcpSocket::disconnected, this, [&closed] { ++closed; });
        attacker->bind(loopAddress);
        attacker->connectToHost(QHostAddress::LocalHost, port);
        ++connects;
    });
    reconnect.start(20);
    // Lets the reconnecting peer come and go a few times before the walk continues, so the place
    // is really contested while it is held.
    QVERIFY(QTest::qWaitFor([&] { return closed >= 3; }, 10000));
    first.text(); // the board model
    first.ack("BoardModel");
    QList<int> sizes;
    QByteArray after;
    QCOMPARE(first.receiveFile("FactoryParam", &sizes, &after), jsonLine(100));
    // Then the loop's next connection takes it, and acknowledges nothing; a
    // real PC on another address takes it from that one and walks its
    // handshake to the end while the loop goes on.
    *now += 5000;
    // The clock stands 5000 ms past the last acknowledgement, so the next tick of the timer takes
    // the place from this client.
    QVERIFY(first.waitClosed());
    // Compared again after the walk: the count must have grown, or the handshake would have
    // finished without any connection attempt in between.
    const int before = connects;
    PcLinkClient pc;
    QVERIFY(pc.socket().bind(QHostAddress("127.0.0.2")));
    // The holder at this moment has acknowledged nothing, so it gives way at once. Having lost the
    // place, its address would have to wait 10 s, and the test's clock does not move on.
    QVERIFY(pc.handshake(port, [this] { return server->isConnected(); }));
    QVERIFY(connects > before);
    QVERIFY(sync(pc));
    reconnect.stop();
}

void tst_pclink::markerFilesInHandshake_data()
{
    QTest::addColumn<bool>("options");
    QTest::addColumn<bool>("archive");
    QTest::addColumn<QByteArrayList>("after");
    QTest::newRow("none") << false << false << QByteArrayList { "WorkTime" };
    // With the marker options present, a missing marker archive is reported by "ErrorFlag".
    // Without them, as in the row "none", its absence is passed over in silence.
    QTest::newRow("options only") << true << false
                                  << QByteArrayList { "MetkaOptions", "ErrorFlag", "WorkTime" };
    // Missing marker options are not reported even when the archive is there; the walk goes
    // straight to the archive.
    QTest::newRow("archive only") << false << true << QByteArrayList { "MetkaArchive", "WorkTime" };
    QTest::newRow("both") << true << true
                          << QByteArrayList { "MetkaOptions", "MetkaArchive", "WorkTime" };
}

void tst_pclink::markerFilesInHandshake()
{
    QFETCH(bool, options);
    QFETCH(bool, archive);
    QFETCH(QByteArrayList, after);
    QVERIFY(root->write("systemoptions.txt", "{\"XRange\":300}"));
    if (options)
        QVERIFY(root->write("metkaoptions.txt", "{\"m\":1}"));
    // Two lines make two chunks, as a chunk ends at a line feed. The expected list still names the
    // tag once, because receiveFile() takes the remaining chunks.
    if (archive)
        QVERIFY(root->write("metkaarchive.txt", "line1\nline2\n"));
    PcLinkClient c;
    QVERIFY(c.connectTo(server->tcpPort()));
    QCOMPARE(c.text(), QByteArray("Accept"));
    c.ack("Accept");
    // The tag "BoardModel" and the model itself; handshakeWalk() checks their content.
    c.text();
    c.text();
    c.ack("BoardModel");
    QList<int> sizes;
    QByteArray next;
    c.receiveFile("FactoryParam", &sizes, &next); // missing: ErrorFlag first
    QCOMPARE(next, QByteArray("ErrorFlag", 10));
    QCOMPARE(c.text(), QByteArray("NoOpenReadFile"));
    QCOMPARE(c.bytes(), QByteArray("FactoryParam"));
    // The PC acknowledges the tag that failed, not "ErrorFlag". The walk then goes on with the
    // next step.
    c.ack("FactoryParam");
    c.receiveFile("SystemOptions", &sizes, &next);
    QByteArrayList seen;
    for (;;) {
        // Word items such as "WorkTime" carry a closing zero and the tags of file chunks do not.
        // Cutting it off lets both kinds be compared with the same plain names.
        if (next.endsWith('\0'))
            next.chop(1);
        seen.append(next);
        if (next == "WorkTime")
            break;
        // The reason and the failed tag follow the flag. Acknowledging that tag makes the server
        // send the next step, whose tag is read here, since no receiveFile() call does it in this
        // branch.
        if (next == "ErrorFlag") {
            QCOMPARE(c.text(), QByteArray("NoOpenReadFile"));
            const QByteArray tag = c.bytes();
            QCOMPARE(tag, QByteArray("MetkaArchive"));
            c.ack(tag);
            next = c.bytes();
            continue;
        }
        // Leaves the loop when the link has failed or when the tags go on without reaching
        // "WorkTime".
        QVERIFY(!c.failed() && seen.size() < 10);
        c.bytes(); // the first chunk of the tag just read
        c.ack(next);
        c.receiveFile(next, &sizes, &next);
    }
    QCOMPARE(seen, after);
}

void tst_pclink::ackNotOk()
{
    PcLinkClient c;
    QVERIFY(c.connectTo(server->tcpPort()));
    QCOMPARE(c.text(), QByteArray("Accept"));
    // A reply that does not start with "OK". It names a tag other than the awaited "Accept", which
    // shows that the server returns the name it was given.
    c.send(bytesItem("NO") + bytesItem("FactoryParam"));
    QCOMPARE(c.text(), QByteArray("ErrorFlag"));
    QCOMPARE(c.text(), QByteArray("AnswerReadIsNo"));
    QCOMPARE(c.bytes(), QByteArray("FactoryParam"));
    // The handshake waits where it was.
    c.ack("Accept");
    QCOMPARE(c.text(), QByteArray("BoardModel"));
}

void tst_pclink::setDateTimeDuringHandshake()
{
    PcLinkClient c;
    QVERIFY(c.connectTo(server->tcpPort()));
    QCOMPARE(c.text(), QByteArray("Accept"));
    // The message begins with "OK" like an acknowledgement, but its tag is a command with a date
    // behind it. The server has to read one item more than for a plain acknowledgement.
    c.send(PcLinkClient::message("OK", QByteArray("SetDateTime"),
        QDateTime(QDate(2026, 12, 15), QTime(10, 30, 0), Qt::LocalTime)));
    QCOMPARE(c.text(), QByteArray("SetDateTime"));
    // date takes MMDDhhmmYYYY.ss: 15 December 2026, 10:30 Moscow time, is 07:30 UTC and gives 12
    // 15 07 30 2026 .00. The commands show up some time after the answer, hence the repeated
    // check.
    QTRY_VERIFY(cCommandRunner::recorded().contains("date -u 121507302026.00"));
    QTRY_VERIFY(cCommandRunner::recorded().contains("hwclock -w"));
}

void tst_pclink::catalogue_data()
{
    // A row holds what to prepare before the handshake, the message, the files that must exist
    // afterwards, the signal expected once, and a check of the registry. An empty list or signal
    // name means that none may appear, and a default Check() that there is nothing more to look
    // at.
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<Check>("check");
    const Setup none = [] {};
    using M = PcLinkClient;
    // Six Modbus channels are the full number; the row that uses them expects a seventh to be
    // refused.
    auto sixModbus = [] {
        for (int i = 0; i < 6; ++i)
            listMbChannels.append(new cMb_channel());
    };
    auto groups = [](int n) {
        // Returns a function instead of building the groups here. The table is filled before
        // init() runs for the first row, so objects made now would be deleted by the first
        // cleanup(). Made inside the row, they belong to that row alone.
        return [n] {
            for (int i = 0; i < n; ++i)
                listGroup.append(new GroupChannels());
        };
    };

    // Kind 2 is a math channel and kind 4 a Modbus channel. Three math channels exist, so the new
    // one is "Math 4" with number 4.
    QTest::newRow("AddChannel math")
        << none << M::message("AddChannel", qint32(2)) << QStringList { appFile }
        << QByteArray("updateVisual") << Check([] {
               return listMath.size() == 4 && listMath.last()->name == "Math 4"
                   && listMath.last()->number == 4;
           });
    // At the limit the message is ignored as a whole: no save, no signal and no answer.
    QTest::newRow("AddChannel modbus at 6")
        << Setup(sixModbus) << M::message("AddChannel", qint32(4)) << QStringList() << QByteArray()
        << Check([] { return listMbChannels.size() == 6; });
    QTest::newRow("AddChannel modbus")
        << none << M::message("AddChannel", qint32(4)) << QStringList { appFile }
        << QByteArray("updateVisual") << Check([] {
               return listMbChannels.size() == 1 && listMbChannels.at(0)->name == "Modbus 1";
           });
    QTest::newRow("AddChannel kind 3")
        << none << M::message("AddChannel", qint32(3)) << QStringList() << QByteArray()
        << Check([] { return listMath.size() == 3; });
    // Index 1 is the channel with number 2. The others keep their numbers, so number 3 moves to
    // index 1.
    QTest::newRow("DeleteChannel math 1")
        << none << M::message("DeleteChannel", qint32(2), qint32(1)) << QStringList { appFile }
        << QByteArray("updateVisual")
        << Check([] { return listMath.size() == 2 && listMath.at(1)->number == 3; });
    QTest::newRow("DeleteChannel kind 0")
        << none << M::message("DeleteChannel", qint32(0), qint32(0)) << QStringList()
        << QByteArray() << Check([] { return listMath.size() == 3; });
    // A negative index is refused before anything happens, unlike an index past the end, which the
    // next row shows.
    QTest::newRow("DeleteChannel index -1")
        << none << M::message("DeleteChannel", qint32(2), qint32(-1)) << QStringList()
        << QByteArray() << Check([] { return listMath.size() == 3; });
    // An index past the end removes nothing, yet the save and the signal still follow.
    QTest::newRow("DeleteChannel math 7 of 3")
        << none << M::message("DeleteChannel", qint32(2), qint32(7)) << QStringList { appFile }
        << QByteArray("updateVisual") << Check([] { return listMath.size() == 3; });
    // Kind 5 addresses the outputs. Channel settings go to the channel file and raise
    // updateChannelVisual, where adding or deleting a channel uses the application file and
    // updateVisual.
    QTest::newRow("ChannelSettings output 30")
        << none << M::message("ChannelSettings", qint32(5), qint32(30), QString("{}"))
        << QStringList { channelFile } << QByteArray("updateChannelVisual") << Check();
    QTest::newRow("ChannelSettings kind 0")
        << none << M::message("ChannelSettings", qint32(0), qint32(0), QString("{}"))
        << QStringList() << QByteArray() << Check();
    QTest::newRow("ChannelSettings bad JSON")
        << none << M::message("ChannelSettings", qint32(1), qint32(0), QString("{\"Name\":"))
        << QStringList() << QByteArray() << Check();
    // Well-formed JSON is not enough: the record has to be an object, so an array is refused like
    // a broken text.
    QTest::newRow("ChannelSettings JSON array")
        << none << M::message("ChannelSettings", qint32(2), qint32(0), QString("[1,2]"))
        << QStringList() << QByteArray() << Check();
    // The second number is the state: 1 sets the inversion of the relay at index 3.
    QTest::newRow("RelaySettings 3 on")
        << none << M::message("RelaySettings", qint32(3), qint32(1)) << QStringList { channelFile }
        << QByteArray() << Check([] { return listRelays.at(3)->inverse.load(); });
    QTest::newRow("RelaySettings 48") << none << M::message("RelaySettings", qint32(48), qint32(1))
                                      << QStringList() << QByteArray() << Check();
    QTest::newRow("RelaySettings -1") << none << M::message("RelaySettings", qint32(-1), qint32(1))
                                      << QStringList() << QByteArray() << Check();
    QTest::newRow("AddUstavka") << none << M::message("AddUstavka") << QStringList { appFile }
                                << QByteArray() << Check([] {
                                       return listUstavok.size() == 1
                                           && listUstavok.at(0)->name == "Limit 1"
                                           && listUstavok.at(0)->isEnabled();
                                   });
    // 80 limits are the full number; one more is refused without a save.
    QTest::newRow("AddUstavka at 80") << Setup([] {
        for (int i = 0; i < 80; ++i)
            listUstavok.append(new Ustavka());
    }) << M::message("AddUstavka") << QStringList()
                                      << QByteArray()
                                      << Check([] { return listUstavok.size() == 80; });
    QTest::newRow("DeleteUstavka 5 of 0") << none << M::message("DeleteUstavka", qint32(5))
                                          << QStringList() << QByteArray() << Check();
    QTest::newRow("UstavkaSettings bad JSON")
        << Setup([] { listUstavok.append(new Ustavka()); })
        << M::message("UstavkaSettings", qint32(0), QString("not json")) << QStringList()
        << QByteArray() << Check();
    // The name counts the groups already there: two exist, so the new one is "Group 3". It starts
    // enabled.
    QTest::newRow("AddGroup") << Setup(groups(2)) << M::message("AddGroup")
                              << QStringList { appFile } << QByteArray("updateVisual") << Check([] {
                                     return listGroup.size() == 3
                                         && listGroup.last()->name == "Group 3"
                                         && listGroup.last()->enabled;
                                 });
    QTest::newRow("AddGroup at 10") << Setup(groups(10)) << M::message("AddGroup") << QStringList()
                                    << QByteArray() << Check([] { return listGroup.size() == 10; });
    QTest::newRow("DeleteGroup 1")
        << Setup(groups(2)) << M::message("DeleteGroup", qint32(1)) << QStringList { appFile }
        << QByteArray("updateVisual") << Check([] { return listGroup.size() == 1; });
    // The arrays cover three of the eight places of a group. The first holds the types, where 1 is
    // TypeAnalog and 3 is TypeFreq, the second the channel indexes, so the third pair becomes
    // (TypeFreq, 7). The places beyond become (TypeNone, -1). The explicit length 3 is needed
    // because a zero byte would end the literal.
    QTest::newRow("GroupSettings short arrays")
        << Setup(groups(1))
        << M::message("GroupSettings", qint32(0), true, QString("Печь"),
               QByteArray("\x01\x01\x03", 3), QByteArray("\x00\x01\x07", 3))
        << QStringList { appFile } << QByteArray("updateVisual") << Check([] {
               const GroupChannels* g = listGroup.at(0);
               return g->enabled && g->name == QString("Печь")
                   && g->channels.at(0) == qMakePair(TypeAnalog, 0)
                   && g->channels.at(1) == qMakePair(TypeAnalog, 1)
                   && g->channels.at(2) == qMakePair(TypeFreq, 7)
                   && g->channels.at(3) == qMakePair(TypeNone, -1)
                   && g->channels.at(7) == qMakePair(TypeNone, -1);
           });
    // The list has one group, at index 0. It must keep its default name, which shows that the
    // message did not fall on a neighbour.
    QTest::newRow("GroupSettings index 3 of 1")
        << Setup(groups(1))
        << M::message(
               "GroupSettings", qint32(3), true, QString("x"), QByteArray(8, 1), QByteArray(8, 1))
        << QStringList() << QByteArray() << Check([] { return listGroup.at(0)->name == "Группа"; });
    // This row and the three after it break one limit each. A message is refused whole: with a
    // cycle of 3601 the valid span of 600 is not taken over either, and XRange stays 300.
    QTest::newRow("GraphSettings XRange 0")
        << none << M::message("GraphSettings", qint32(0), true, qint32(1), true, qint32(10))
        << QStringList() << QByteArray() << Check([] { return systemOptions.XRange == 300; });
    QTest::newRow("GraphSettings XRange 86401")
        << none << M::message("GraphSettings", qint32(86401), true, qint32(1), true, qint32(10))
        << QStringList() << QByteArray() << Check([] { return systemOptions.XRange == 300; });
    QTest::newRow("GraphSettings Display 8")
        << none << M::message("GraphSettings", qint32(600), true, qint32(8), true, qint32(10))
        << QStringList() << QByteArray() << Check([] { return systemOptions.Display == 0; });
    QTest::newRow("GraphSettings cycle 3601")
        << none << M::message("GraphSettings", qint32(600), true, qint32(1), true, qint32(3601))
        << QStringList() << QByteArray() << Check([] { return systemOptions.XRange == 300; });
    // The highest accepted values at once, 86400, 7 and 3600, each one below a value refused in
    // the rows above.
    QTest::newRow("GraphSettings ok")
        << none << M::message("GraphSettings", qint32(86400), true, qint32(7), true, qint32(3600))
        << QStringList { systemFile } << QByteArray("updateVisual") << Check([] {
               return systemOptions.XRange == 86400 && systemOptions.Display == 7
                   && systemOptions.Arrows && systemOptions.Autoscale
                   && systemOptions.GroupChangeCycle == 3600;
           });
    QTest::newRow("Brightness") << none << M::message("Brightness", qint32(50))
                                << QStringList { systemFile } << QByteArray()
                                << Check([] { return systemOptions.Brightness == 50; });
    QTest::newRow("LockState") << none << M::message("LockState", true)
                               << QStringList { systemFile } << QByteArray()
                               << Check([] { return systemOptions.ChannelSettingsLock; });
    // The time format comes first in the message and the date format second.
    QTest::newRow("DateTimeIndexes")
        << none << M::message("DateTimeIndexes", qint32(2), qint32(5)) << QStringList { systemFile }
        << QByteArray() << Check([] {
               return systemOptions.TimeFormatIndex == 2 && systemOptions.DateFormatIndex == 5;
           });
    // The wire carries signed numbers and the recorder reads them as unsigned: -56 as a byte is
    // 256 - 56 = 200, and -3036 in 16 bits is 65536 - 3036 = 62500. Without that, addresses above
    // 127 and ports above 32767 could not be set.
    QTest::newRow("ExtModbusSettings")
        << none
        << M::message("ExtModbusSettings", qint8(-56), qint32(19200), qint32(2), qint16(-3036))
        << QStringList { systemFile } << QByteArray("needModbusReinit") << Check([] {
               return systemOptions.Modbus.Addr == 200 && systemOptions.Modbus.Baudrate == 19200
                   && systemOptions.Modbus.Parity == 2 && systemOptions.Modbus.Port == 62500;
           });
    QTest::newRow("ExtModbusMasterSettings")
        << none << M::message("ExtModbusMasterSettings", qint32(38400), qint32(1))
        << QStringList { systemFile } << QByteArray("needModbusReinit") << Check([] {
               return systemOptions.ModbusMaster.Baudrate == 38400
                   && systemOptions.ModbusMaster.Parity == 1;
           });
    // Line settings outside the pages' rules change nothing, run nothing.
    const auto slaveUnchanged = Check([] {
        // These are the defaults that init() restores. They are compared together, so a message
        // with one bad field must not leave its good fields behind.
        return systemOptions.Modbus.Addr == 17 && systemOptions.Modbus.Baudrate == 9600
            && systemOptions.Modbus.Parity == 0 && systemOptions.Modbus.Port == 502;
    });
    QTest::newRow("ExtModbusSettings port 0")
        << none << M::message("ExtModbusSettings", qint8(5), qint32(19200), qint32(2), qint16(0))
        << QStringList() << QByteArray() << slaveUnchanged;
    QTest::newRow("ExtModbusSettings address 0")
        << none << M::message("ExtModbusSettings", qint8(0), qint32(19200), qint32(2), qint16(1502))
        << QStringList() << QByteArray() << slaveUnchanged;
    // -8 as a byte is 248, one above 247, the highest address of a Modbus slave.
    QTest::newRow("ExtModbusSettings address 248")
        << none
        << M::message("ExtModbusSettings", qint8(-8), qint32(19200), qint32(2), qint16(1502))
        << QStringList() << QByteArray() << slaveUnchanged;
    QTest::newRow("ExtModbusSettings baud 12345")
        << none << M::message("ExtModbusSettings", qint8(5), qint32(12345), qint32(2), qint16(1502))
        << QStringList() << QByteArray() << slaveUnchanged;
    QTest::newRow("ExtModbusSettings parity 3")
        << none << M::message("ExtModbusSettings", qint8(5), qint32(19200), qint32(3), qint16(1502))
        << QStringList() << QByteArray() << slaveUnchanged;
    QTest::newRow("ExtModbusMasterSettings parity -1")
        << none << M::message("ExtModbusMasterSettings", qint32(38400), qint32(-1)) << QStringList()
        << QByteArray() << Check([] {
               return systemOptions.ModbusMaster.Baudrate == 9600
                   && systemOptions.ModbusMaster.Parity == 0;
           });
    QTest::newRow("ExtModbusMasterSettings baud 0")
        << none << M::message("ExtModbusMasterSettings", qint32(0), qint32(1)) << QStringList()
        << QByteArray() << Check([] {
               return systemOptions.ModbusMaster.Baudrate == 9600
                   && systemOptions.ModbusMaster.Parity == 0;
           });
    QTest::newRow("SetHostname with blank") << none << M::message("SetHostname", QString("my host"))
                                            << QStringList() << QByteArray() << Check();
    // The rule holds for each label between the dots: the middle one starts with a hyphen, so the
    // whole name is refused.
    QTest::newRow("SetHostname label -x") << none << M::message("SetHostname", QString("a.-x.b"))
                                          << QStringList() << QByteArray() << Check();
    QTest::newRow("AddMnemo") << none << M::message("AddMnemo") << QStringList { appFile }
                              << QByteArray() << Check([] { return listMnemoChemas.size() == 1; });
    // With the options set in init() the message changes none of the watched files and raises no
    // signal, but it is a known tag, so the link stays open.
    QTest::newRow("UpdateSteelArchiveList")
        << none << M::message("UpdateSteelArchiveList") << QStringList() << QByteArray() << Check();
    // The text goes to the marker settings file. The row after it sends a cut-off text, which must
    // not reach the file.
    QTest::newRow("MetkaSettings")
        << none << M::message("MetkaSettings", QByteArray("{\"countMetka\":0}"))
        << QStringList { "./metkaoptions.txt" } << QByteArray() << Check();
    QTest::newRow("MetkaSettings bad JSON")
        << none << M::message("MetkaSettings", QByteArray("{\"countMetka\"")) << QStringList()
        << QByteArray() << Check();
    QTest::newRow("ImportChannelOptions bad JSON")
        << none << M::message("ImportChannelOptions", QByteArray("garbage")) << QStringList()
        << QByteArray() << Check();
    QTest::newRow("ImportChannelOptions")
        << none << M::message("ImportChannelOptions", QByteArray("{\"countAnalogIn\":0}\n"))
        << QStringList { channelFile } << QByteArray() << Check();
}

void tst_pclink::catalogue()
{
    QFETCH(Setup, setup);
    QFETCH(QByteArray, message);
    QFETCH(QStringList, written);
    QFETCH(QByteArray, signal);
    QFETCH(Check, check);
    // Runs before the client connects, so the lists are in their starting state for the whole
    // conversation.
    setup();
    PcLinkClient c;
    QVERIFY(handshake(c));
    // The spies start after the handshake, so signals raised while the client connected do not
    // count.
    QSignalSpy visual(server.get(), &remoteControlServer::updateVisual);
    QSignalSpy channels(server.get(), &remoteControlServer::updateChannelVisual);
    QSignalSpy modbus(server.get(), &remoteControlServer::needModbusReinit);
    c.send(message);
    // Also proves that the message had no answer of its own, since the next item on the link has
    // to be the one to "SlotTypes".
    QVERIFY(sync(c));
    const QStringList files { systemFile, appFile, channelFile, "./metkaoptions.txt" };
    // Checks both directions: a file named in the row must exist and one not named must not. That
    // works because the temporary root starts without these files.
    for (const QString& f : files)
        QVERIFY2(QFileInfo::exists(f) == written.contains(f), qPrintable(f));
    QCOMPARE(visual.count(), signal == "updateVisual" ? 1 : 0);
    QCOMPARE(channels.count(), signal == "updateChannelVisual" ? 1 : 0);
    QCOMPARE(modbus.count(), signal == "needModbusReinit" ? 1 : 0);
    // An empty std::function throws when it is called, so rows without a check are passed over.
    if (check)
        QVERIFY(check());
    // A refused value is ignored and the link goes on; badInputDrops() covers the input that ends
    // it.
    QVERIFY(server->isConnected());
}

void tst_pclink::graphSettingsPeriods()
{
    ChannelOptions* fast = listAnalogIn.at(0);
    ChannelOptions* slow = listAnalogIn.at(1);
    fast->enabled = true;
    // Two enabled inputs with different periods. At 600 s the fast one, at 500 ms, is below the
    // period allowed for that span, while the slow one, at 1000 ms, is just right.
    cChannelLists::modify(TypeAnalog, 0, [](cParrentChannel& c) { c.setUpdatePeriodMs(500); });
    slow->enabled = true;
    cChannelLists::modify(TypeAnalog, 1, [](cParrentChannel& c) { c.setUpdatePeriodMs(1000); });
    PcLinkClient c;
    QVERIFY(handshake(c));
    c.send(PcLinkClient::message("GraphSettings", qint32(600), false, qint32(1), false, qint32(0)));
    QVERIFY(sync(c));
    // 500 ms is raised to 1000 ms. The capacity follows from span and period: 600 s at one value a
    // second gives 600 places.
    QCOMPARE(fast->updatePeriod, 1000u);
    QCOMPARE(slow->bufferSize, 600);
    QVERIFY(QFileInfo::exists(channelFile));
    QVERIFY(QFileInfo::exists(appFile));
    QVERIFY(QFileInfo::exists(systemFile));

    // 300 s: a too-fast channel gets 0.5 s.
    QFile::remove(channelFile);
    cChannelLists::modify(TypeAnalog, 0, [](cParrentChannel& c) { c.setUpdatePeriodMs(100); });
    c.send(PcLinkClient::message("GraphSettings", qint32(300), false, qint32(1), false, qint32(0)));
    QVERIFY(sync(c));
    QCOMPARE(fast->updatePeriod, 500u);

    // Nothing too fast: only the system file, capacities from the span.
    QFile::remove(channelFile);
    QFile::remove(appFile);
    c.send(PcLinkClient::message("GraphSettings", qint32(240), false, qint32(1), false, qint32(0)));
    QVERIFY(sync(c));
    // The span of 240 s allows 500 ms, so the period stays. The capacities become 240 / 0.5 = 480
    // and 240 / 1 = 240.
    QCOMPARE(fast->updatePeriod, 500u);
    QCOMPARE(fast->bufferSize, 480);
    QCOMPARE(slow->bufferSize, 240);
    QVERIFY(!QFileInfo::exists(channelFile));
    QVERIFY(!QFileInfo::exists(appFile));
}

void tst_pclink::resetCounterThenSave()
{
    ChannelOptions* input = listAnalogIn.at(1);
    Counter counter = input->getCounter();
    // Total, previous value, name and current value all get distinct contents, so the test can
    // tell which of them the reset clears.
    counter.totalValue = 77;
    counter.prevValue = 5;
    counter.name = "Расход";
    input->setCounter(counter);
    input->setCounterValue(33);
    PcLinkClient c;
    QVERIFY(handshake(c));
    // The record is taken while the counter still stands at 77. The settings message that follows
    // the reset must not bring the old total back.
    const QJsonObject record = cChannelRecords::packAnalogIn(1);
    // As the panel sends it: both messages in one write.
    c.send(PcLinkClient::message("ResetCounter", qint32(1))
        + PcLinkClient::message("ChannelSettings", qint32(1), qint32(1),
            QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact))));
    QVERIFY(sync(c));
    const Counter after = input->getCounter();
    // The total and the current value are cleared; the previous value and the name survive both
    // messages.
    QCOMPARE(after.totalValue, 0.0);
    QCOMPARE(after.prevValue, 5.0f);
    QCOMPARE(after.name, QString("Расход"));
    QCOMPARE(after.value, 0.0f);
    QVERIFY(QFileInfo::exists(channelFile));
    // An index outside the list changes nothing.
    c.send(PcLinkClient::message("ResetCounter", qint32(2)));
    QVERIFY(sync(c));
}

void tst_pclink::clockAndHostname()
{
    PcLinkClient c;
    QVERIFY(handshake(c));
    // The start of the working time before the clock is set. It must not follow to the date that
    // was sent: at the end it may differ by 2 s at most.
    const QDateTime start = systemOptions.startTime;
    c.send(PcLinkClient::message(
        "DateTimeSet", QDateTime(QDate(2026, 12, 15), QTime(10, 30, 0), Qt::LocalTime)));
    c.send(PcLinkClient::message("SetHostname", QString("recorder-1.plant")));
    QVERIFY(sync(c));
    // hwclock is the last command of setting the clock, so once it is recorded the list can be
    // read in one go.
    QTRY_VERIFY(cCommandRunner::recorded().contains("hwclock -w"));
    const QStringList commands = cCommandRunner::recorded();
    QVERIFY(commands.indexOf("date -u 121507302026.00") >= 0);
    // The order matters because hwclock -w copies the system clock into the hardware clock. Run
    // first, it would store the time from before the change.
    QVERIFY(commands.indexOf("date -u 121507302026.00") < commands.indexOf("hwclock -w"));
    QVERIFY(commands.contains("hostname recorder-1.plant"));
    QCOMPARE(systemOptions.ethernet0.hostname, QString("recorder-1.plant"));
    QVERIFY(qAbs(systemOptions.startTime.secsTo(start)) <= 2);
    QVERIFY(QFileInfo::exists(systemFile));
}

void tst_pclink::markerArchiveBothWays()
{
    // 258 bytes in two lines, the first of them longer than one chunk, so the transfer takes
    // several messages.
    const QByteArray archive = QByteArray(250, 'm') + '\n' + "second\n";
    QVERIFY(root->write("metkaarchive.txt", archive));
    PcLinkClient c;
    QVERIFY(handshake(c));

    // Recorder to PC.
    c.send(PcLinkClient::message("MetkaArchiveRequestServer"));
    QByteArray received;
    // The chunks carry a tag without a closing zero; the end mark has one, which makes its 20
    // letters 21 bytes. An item that is neither, such as the empty result of a broken link, ends
    // the test at the comparison.
    for (;;) {
        const QByteArray item = c.bytes();
        if (item == QByteArray("MetkaArchiveComleted", 21))
            break;
        QCOMPARE(item, QByteArray("MetkaArchiveServer"));
        received += c.bytes();
        // Outside the handshake a chunk is acknowledged by the tag alone, without "OK". The server
        // sends the next one after it.
        c.send(PcLinkClient::message("MetkaArchiveServer"));
    }
    QCOMPARE(received, archive);

    // PC to recorder: the old archive stays whole until the transfer ends.
    c.send(PcLinkClient::message("MetkaArchiveRequestClient"));
    QCOMPARE(c.text(), QByteArray("MetkaArchiveRequestClient"));
    c.send(PcLinkClient::message("MetkaArchiveClient", QByteArray("new one\n")));
    QCOMPARE(c.text(), QByteArray("MetkaArchiveClient"));
    // The first new chunk has already been acknowledged, yet the file on disk is the old one:
    // chunks are collected apart until "MetkaArchiveComleted".
    QCOMPARE(root->read("metkaarchive.txt"), archive);
    c.send(PcLinkClient::message("MetkaArchiveClient", QByteArray("new two\n")));
    QCOMPARE(c.text(), QByteArray("MetkaArchiveClient"));
    QSignalSpy replaced(server.get(), &remoteControlServer::metkaArchiveReplaced);
    c.send(PcLinkClient::message("MetkaArchiveComleted"));
    // The end of an upload has no answer if it succeeds, so the fence shows when the file has been
    // replaced.
    QVERIFY(sync(c));
    QCOMPARE(root->read("metkaarchive.txt"), QByteArray("new one\nnew two\n"));
    QCOMPARE(replaced.count(), 0); // no marker page open

    // Missing archive: the failure answer.
    QFile::remove("./metkaarchive.txt");
    c.send(PcLinkClient::message("MetkaArchiveRequestServer"));
    QCOMPARE(c.text(), QByteArray("ErrorFlag"));
    QCOMPARE(c.text(), QByteArray("NoOpenReadFile"));
    QCOMPARE(c.bytes(), QByteArray("MetkaArchiveServer"));
}

void tst_pclink::formulaOutsideTheKeyboardRefused()
{
    PcLinkClient c;
    QVERIFY(handshake(c));
    // Takes the present record of the channel at index 1 and changes the name and the formula. A
    // difference seen afterwards can then come from those two fields alone.
    const auto send = [&c](const QString& name, const QString& formula) {
        QJsonObject record = cAppRecords::packMathChannel(*listMath.at(1));
        record.insert(QStringLiteral("Name"), name);
        record.insert(QStringLiteral("MathString"), formula);
        c.send(PcLinkClient::message("ChannelSettings", qint32(2), qint32(1),
            QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact))));
    };
    send(QStringLiteral("Разность"), QStringLiteral("x1-x2"));
    QVERIFY(sync(c));
    QCOMPARE(listMath.at(1)->GetMathString(), QStringLiteral("x1-x2"));
    QCOMPARE(listMath.at(1)->name, QStringLiteral("Разность"));
    // Refused whole, with the failure answer; the channel keeps what it had.
    for (const QString& formula : { QStringLiteral("x10"), QStringLiteral("x1 > x2") }) {
        send(QStringLiteral("Другое"), formula);
        QCOMPARE(c.text(), QByteArray("ErrorFlag"));
        QCOMPARE(c.text(), QByteArray("WrongFormula"));
        QCOMPARE(c.bytes(), QByteArray("ChannelSettings"));
        QCOMPARE(listMath.at(1)->GetMathString(), QStringLiteral("x1-x2"));
        QCOMPARE(listMath.at(1)->name, QStringLiteral("Разность"));
    }
}

void tst_pclink::markerSettingsWriteFailureAnswered()
{
    QVERIFY(root->write("metkaoptions.txt", "{\"countMetka\":1}"));
    PcLinkClient c;
    QVERIFY(handshake(c));
    // The storage refuses the new text: the PC hears of it, the old file stays.
    cAtomicWriter::setFaultHook([](cAtomicWriter::Step step, const QString&) {
        // Lets the writing of the temporary file fail and leaves the other steps alone, so the
        // target has not been touched when the error comes up.
        return step == cAtomicWriter::Step::WriteTemp ? cAtomicWriter::Fault::Fail
                                                      : cAtomicWriter::Fault::None;
    });
    c.send(PcLinkClient::message("MetkaSettings", QByteArray("{\"countMetka\":2}")));
    QCOMPARE(c.text(), QByteArray("ErrorFlag"));
    QCOMPARE(c.text(), QByteArray("NoOpenWriteFile"));
    QCOMPARE(c.bytes(), QByteArray("MetkaSettings"));
    // The hook is static and would make the writes of later steps and later tests fail as well.
    cAtomicWriter::setFaultHook({});
    QCOMPARE(root->read("metkaoptions.txt"), QByteArray("{\"countMetka\":1}"));
    // Exactly one entry, compared with its text, kind and category, so a failure reported twice
    // would show.
    QCOMPARE(log->entries(),
        (QList<LogCapture::Entry> { { "Ошибка записи в файл настроек приложения", 8, 0 } }));

    // A write that succeeds is answered with nothing.
    c.send(PcLinkClient::message("MetkaSettings", QByteArray("{\"countMetka\":3}")));
    QVERIFY(sync(c));
    QCOMPARE(root->read("metkaoptions.txt"), QByteArray("{\"countMetka\":3}"));
    // Still the one entry from the failure above: a successful write logs nothing.
    QCOMPARE(log->entries().size(), 1);
}

void tst_pclink::markerArchiveWriteFailureAnswered()
{
    QVERIFY(root->write("metkaarchive.txt", "old\n"));
    PcLinkClient c;
    QVERIFY(handshake(c));
    c.send(PcLinkClient::message("MetkaArchiveRequestClient"));
    QCOMPARE(c.text(), QByteArray("MetkaArchiveRequestClient"));
    // The chunk is acknowledged although the storage is going to fail. The file is written at the
    // end of the upload, so that is where the PC hears of the error.
    c.send(PcLinkClient::message("MetkaArchiveClient", QByteArray("new\n")));
    QCOMPARE(c.text(), QByteArray("MetkaArchiveClient"));
    // The storage refuses the new archive: the PC hears of it, the old one stays.
    cAtomicWriter::setFaultHook([](cAtomicWriter::Step step, const QString&) {
        return step == cAtomicWriter::Step::WriteTemp ? cAtomicWriter::Fault::Fail
                                                      : cAtomicWriter::Fault::None;
    });
    c.send(PcLinkClient::message("MetkaArchiveComleted"));
    QCOMPARE(c.text(), QByteArray("ErrorFlag"));
    QCOMPARE(c.text(), QByteArray("NoOpenWriteFile"));
    // The answer names the message that failed, which is the end mark and not the chunk.
    QCOMPARE(c.bytes(), QByteArray("MetkaArchiveComleted"));
    cAtomicWriter::setFaultHook({});
    QCOMPARE(root->read("metkaarchive.txt"), QByteArray("old\n"));
    QCOMPARE(log->entries(),
        (QList<LogCapture::Entry> {
            { "Ошибка записи в файл настроек приложения./metkaarchive.txt", 8, 0 } }));
}

void tst_pclink::markerArchiveOverCapAnswered()
{
    QVERIFY(root->write("metkaarchive.txt", "old\n"));
    PcLinkClient c;
    QVERIFY(handshake(c));
    c.send(PcLinkClient::message("MetkaArchiveRequestClient"));
    QCOMPARE(c.text(), QByteArray("MetkaArchiveRequestClient"));
    // 4 MiB are taken, one byte more is not.
    const int mib = 1024 * 1024;
    // 3 MiB and 1 MiB + 1 byte add up to 4 MiB + 1. Neither chunk is too large for a message by
    // itself, so the sum is what exceeds the limit. Both are still acknowledged, and the refusal
    // comes with the end mark.
    for (const int size : { 3 * mib, mib + 1 }) {
        c.send(PcLinkClient::message("MetkaArchiveClient", QByteArray(size, 'x')));
        QCOMPARE(c.text(), QByteArray("MetkaArchiveClient"));
    }
    c.send(PcLinkClient::message("MetkaArchiveComleted"));
    QCOMPARE(c.text(), QByteArray("ErrorFlag"));
    QCOMPARE(c.text(), QByteArray("NoOpenWriteFile"));
    QCOMPARE(c.bytes(), QByteArray("MetkaArchiveComleted"));
    QCOMPARE(root->read("metkaarchive.txt"), QByteArray("old\n"));
    QCOMPARE(log->entries(),
        (QList<LogCapture::Entry> {
            { "Ошибка записи в файл настроек приложения./metkaarchive.txt", 8, 0 } }));
    // The next upload starts afresh: exactly 4 MiB are stored.
    c.send(PcLinkClient::message("MetkaArchiveRequestClient"));
    QCOMPARE(c.text(), QByteArray("MetkaArchiveRequestClient"));
    // 3 MiB + 1 MiB is exactly the limit. Bytes left over from the refused upload would push the
    // sum beyond it or show up as 'x' in the file.
    for (const int size : { 3 * mib, mib }) {
        c.send(PcLinkClient::message("MetkaArchiveClient", QByteArray(size, 'y')));
        QCOMPARE(c.text(), QByteArray("MetkaArchiveClient"));
    }
    c.send(PcLinkClient::message("MetkaArchiveComleted"));
    QVERIFY(sync(c));
    QCOMPARE(root->read("metkaarchive.txt"), QByteArray(4 * mib, 'y'));
}

// The log copied over an older copy; the running hour copied into "data/"
// beside an earlier run of the same hour there (the clock was set back and
// the take-back failed), which the copy keeps before the running records.
void tst_pclink::prepareFiles()
{
    QVERIFY(root->write("Log.txt", "log line\n"));
    QVERIFY(root->write("archive/Log.txt", "an older copy of the log, longer"));
    // Name and start of the hour come from a single reading of the clock, so both belong to the
    // same hour.
    const QDateTime now = QDateTime::currentDateTime();
    const QString name = cArchiveCodec::hourName(now) + ".dat";
    const QDateTime hour(now.date(), QTime(now.time().hour(), 0));
    // Two runs that begin at the same hour, 20 records with one set of values and 30 with another.
    // Their times overlap, so the records cannot be told apart by time, but they can by content.
    const QByteArray earlier = ArchiveFixture::bytes(
        ArchiveFixture::series(ArchiveFixture::timeOf(hour), 20, { 1, 1, 0, 0, 0, 0, 0 }));
    const QByteArray running = ArchiveFixture::bytes(
        ArchiveFixture::series(ArchiveFixture::timeOf(hour), 30, { 2, 2, 0, 0, 0, 0, 0 }));
    QVERIFY(root->write("archive/" + name, running));
    QVERIFY(root->write("archive/data/" + name, earlier));
    PcLinkClient c;
    QVERIFY(handshake(c));
    c.send(PcLinkClient::message("PrepareLogFile")
        + PcLinkClient::message("PrepareCurrentArchiveFile"));
    QVERIFY(sync(c));
    // The fence proves that both requests were read. The copying itself runs in the thread pool
    // and has to be waited for separately.
    QThreadPool::globalInstance()->waitForDone();
    QVERIFY(root->read("archive/Log.txt").startsWith("log line\n"));
    const QByteArray copy = root->read("archive/data/" + name);
    // 20 earlier and 30 running records give 50: none is lost, and none is merged because its time
    // occurs twice.
    QCOMPARE(cArchiveCodec::readHourRecords(copy).size(), 50);
    QCOMPARE(copy, earlier + running);
}

void tst_pclink::splitAndMergedSegments()
{
    PcLinkClient c;
    QVERIFY(handshake(c));
    const QByteArray one = PcLinkClient::message("DateTimeIndexes", qint32(1), qint32(4));
    const QByteArray two = PcLinkClient::message("LockState", true);
    // Byte by byte, each in its own segment.
    for (char b : one) {
        c.send(QByteArray(1, b));
        QTest::qWait(segmentPaceMs); // a PC that sends each byte on its own
    }
    QVERIFY(sync(c));
    QCOMPARE(systemOptions.DateFormatIndex, 4);
    QCOMPARE(systemOptions.TimeFormatIndex, 1);
    // Two messages and half of a third in one segment, the rest later.
    const QByteArray three = PcLinkClient::message("Brightness", qint32(40));
    // Seven bytes of the third message end inside its tag: 4 bytes of length and the first 3
    // letters.
    c.send(PcLinkClient::message("DateTimeIndexes", qint32(0), qint32(6)) + two + three.left(7));
    // sync() cannot be used here. With a message half sent, its request would be taken for the
    // missing part of that message, so the test watches the effect instead.
    QTRY_VERIFY(systemOptions.ChannelSettingsLock);
    QCOMPARE(systemOptions.DateFormatIndex, 6);
    // 80 is the default: the half message has had no effect yet.
    QCOMPARE(systemOptions.Brightness, 80);
    c.send(three.mid(7));
    QVERIFY(sync(c));
    QCOMPARE(systemOptions.Brightness, 40);
    QVERIFY(server->isConnected());
}

void tst_pclink::framerAtEveryCut()
{
    // The bytes of a handshake reply and three messages, cut at every place.
    const QByteArray connected = PcLinkClient::message("ChannelSettings", qint32(1), qint32(2),
                                     QString("{\"Name\":\"Вход\"}"))
        + PcLinkClient::message(
            "GroupSettings", qint32(0), true, QString("g"), QByteArray(8, 2), QByteArray(8, 3))
        + PcLinkClient::message(
            "DateTimeSet", QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::LocalTime));
    // Runs from 0 to the full size inclusive, so the first or the second part is also empty once.
    // An empty append must not upset the framer.
    for (int cut = 0; cut <= connected.size(); ++cut) {
        cPcLinkFramer framer;
        QList<cPcLinkMessage> out;
        cPcLinkMessage m;
        for (const QByteArray& part : { connected.left(cut), connected.mid(cut) }) {
            framer.append(part);
            cPcLinkFramer::Status s;
            // One append may complete several messages, so next() is called until it stops giving
            // them. Both parts must end in NeedMore: after the first the rest is missing, after
            // the second the buffer is empty.
            while ((s = framer.next(cPcLinkFramer::Mode::Connected, &m)) == cPcLinkFramer::Complete)
                out.append(m);
            QCOMPARE(s, cPcLinkFramer::NeedMore);
        }
        QCOMPARE(out.size(), 3);
        QCOMPARE(out.at(0).tag, QByteArray("ChannelSettings"));
        // The items are counted after the tag, so index 2 of "ChannelSettings" is the JSON text
        // behind the two numbers. The Cyrillic name shows that a cut inside a character does no
        // harm.
        QCOMPARE(out.at(0).items.at(2).toString(), QString("{\"Name\":\"Вход\"}"));
        QCOMPARE(out.at(1).items.at(4).toByteArray(), QByteArray(8, 3));
        QCOMPARE(out.at(2).items.at(0).toDateTime(),
            QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::LocalTime));
        // The three messages used up the input to the last byte.
        QCOMPARE(framer.pendingBytes(), 0);
    }
}

void tst_pclink::badInputDrops_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QByteArray huge;
    {
        // Announces 0x7FFFFFFF bytes and sends none of them. The server has to judge by the length
        // field, for waiting or reserving memory for the content would never end well.
        QDataStream s(&huge, QIODevice::WriteOnly);
        s << QByteArray("MetkaArchiveClient") << quint32(0x7FFFFFFF);
    }
    QByteArray oversized;
    {
        // One byte above 4 MiB, the smallest length that is too long for this tag.
        QDataStream s(&oversized, QIODevice::WriteOnly);
        s << QByteArray("MetkaSettings") << quint32(4 * 1024 * 1024 + 1);
    }
    QByteArray oddString;
    {
        // A QString travels as UTF-16 with its length in bytes, two for each character unit, so a
        // length of 3 cannot be a string.
        QDataStream s(&oddString, QIODevice::WriteOnly);
        s << QByteArray("SetHostname") << quint32(3) << quint8(0) << quint8(65) << quint8(0);
    }
    QTest::newRow("unknown tag") << PcLinkClient::message("NoSuchTag", qint32(1));
    QTest::newRow("tag length beyond all") << QByteArray("\x7f\xff\xff\xff", 4);
    QTest::newRow("chunk of 2 GiB") << huge;
    QTest::newRow("chunk past the limit") << oversized;
    QTest::newRow("odd string") << oddString;
}

void tst_pclink::badInputDrops()
{
    QFETCH(QByteArray, bytes);
    PcLinkClient c;
    QVERIFY(handshake(c));
    // A valid message follows the bad bytes directly. It must not be carried out: once the input
    // is refused, the rest of what was received is thrown away.
    c.send(bytes + PcLinkClient::message("LockState", true));
    QVERIFY(c.waitClosed());
    // The client has seen the close; the server's own state is checked separately, as it may
    // change a moment later.
    QTRY_VERIFY(!server->isConnected());
    QVERIFY(!systemOptions.ChannelSettingsLock);
    // The next PC is served from the start.
    PcLinkClient next;
    QVERIFY(handshake(next));
}

void tst_pclink::disconnectMidway_data()
{
    QTest::addColumn<int>("acks");
    QTest::addColumn<bool>("halfMessage");
    // The number counts the acknowledgements after which the connection is cut, where "Accept" and
    // "BoardModel" together count as the first.
    QTest::newRow("after Accept") << 0 << false;
    QTest::newRow("mid file") << 3 << false;
    QTest::newRow("mid chunk acknowledgement") << 3 << true;
}

void tst_pclink::disconnectMidway()
{
    QFETCH(int, acks);
    QFETCH(bool, halfMessage);
    QVERIFY(root->write("factoryparams.txt", jsonLine(450)));
    {
        PcLinkClient c;
        QVERIFY(c.connectTo(server->tcpPort()));
        QCOMPARE(c.text(), QByteArray("Accept"));
        if (acks > 0) {
            c.ack("Accept");
            c.text();
            c.text();
            c.ack("BoardModel");
            // With acks at 3 the loop acknowledges two chunks of 199 bytes. The connection ends
            // while the last one, of 52 bytes, is outstanding.
            for (int i = 1; i < acks; ++i) {
                QCOMPARE(c.bytes(), QByteArray("FactoryParam"));
                c.bytes();
                c.ack("FactoryParam");
            }
        }
        if (halfMessage) {
            // 9 of the bytes of an acknowledgement: the 6 of the item "OK" and 3 of the 4 length
            // bytes of the tag. The server is left with a message it cannot finish.
            QByteArray ack;
            QDataStream s(&ack, QIODevice::WriteOnly);
            s << QByteArray("OK") << QByteArray("FactoryParam");
            c.send(ack.left(9));
        }
        // The server (in this thread) takes what was sent before the abort;
        // nothing of it shows outside the server.
        QTest::qWait(50);
        // Drops the connection at once instead of closing it in order, as a PC that disappears
        // would.
        c.socket().abort();
    }
    // Nor does its letting go of the connection.
    QTest::qWait(100);
    QVERIFY(!server->isConnected());
    PcLinkClient next;
    QVERIFY(next.connectTo(server->tcpPort()));
    QCOMPARE(next.text(), QByteArray("Accept"));
    next.ack("Accept");
    QCOMPARE(next.text(), QByteArray("BoardModel"));
    next.text();
    next.ack("BoardModel");
    QList<int> sizes;
    QByteArray after;
    // The new walk starts with the first chunk and delivers the whole file. Neither the position
    // in the old one nor the half acknowledgement has carried over.
    QCOMPARE(next.receiveFile("FactoryParam", &sizes, &after), jsonLine(450));
}

void tst_pclink::discovery()
{
    // The PC is a neighbour on the loopback network, not the recorder's own
    // address.
    const QHostAddress neighbour("127.0.0.2");
    QUdpSocket pc;
    QVERIFY(pc.bind(neighbour, 0));
    // The server sends its answer to this port on the asker's address and not to the port the
    // question came from, so the socket that asks and the one that hears are different.
    answerPort = pc.localPort();
    makeServer();
    QUdpSocket other; // any source port
    QVERIFY(other.bind(neighbour, 0));
    for (int i = 0; i < 3; ++i)
        other.writeDatagram("Ask Ravelstock IP", QHostAddress::LocalHost, server->udpPort());
    // The questions are already in the server's socket but unread, because no event has run since.
    // The answers therefore use this number: -2 as unsigned 32 bits is 4294967294.
    systemOptions.SN = -2; // shown unsigned
    QList<QByteArray> answers;
    QVERIFY(receiveAnswers(pc, &answers, 3));
    // One more question: a second answer to any of the three would come
    // before the answer to it.
    other.writeDatagram("Ask Ravelstock IP", QHostAddress::LocalHost, server->udpPort());
    QVERIFY(receiveAnswers(pc, &answers, 4));
    QCOMPARE(answers.size(), 4);
    // Four questions, four answers, and nothing left over.
    QVERIFY(!pc.hasPendingDatagrams());
    for (const QByteArray& a : answers)
        QCOMPARE(a, QByteArray("4294967294 127.0.0.1"));
    answerPort = 0;
}

void tst_pclink::discoveryAnswersOnlyARequest()
{
    QUdpSocket pc;
    QVERIFY(pc.bind(QHostAddress("127.0.0.2"), 0));
    answerPort = pc.localPort();
    makeServer();
    // Sends to the server from a chosen socket. Which address and port the datagram comes from is
    // what this test varies.
    const auto ask = [this](QUdpSocket& from, const QByteArray& what) {
        from.writeDatagram(what, QHostAddress::LocalHost, server->udpPort());
    };
    QUdpSocket asker; // the PC asks from a port of its own
    QVERIFY(asker.bind(QHostAddress("127.0.0.2"), 0));
    // Whatever else a datagram holds, an answer included, gets no answer:
    // two recorders never answer each other's answers.
    ask(asker, "4242 127.0.0.3");
    ask(asker, "");
    ask(asker, "Ask Ravelstock IP?");
    // From the answer port itself.
    ask(pc, "Ask Ravelstock IP");
    // From the answer port: the answer would go back to the sender's own
    // answer port, so a forged sender would keep the recorder talking.
    QUdpSocket onAnswerPort;
    // The same port on another address. If the server answered this socket, the answer would
    // arrive right here, which the last check rules out.
    QVERIFY(onAnswerPort.bind(QHostAddress("127.0.0.3"), answerPort));
    ask(onAnswerPort, "Ask Ravelstock IP");
    // From the recorder's own address: it would answer itself.
    QUdpSocket own;
    QVERIFY(own.bind(QHostAddress(QHostAddress::LocalHost), 0));
    ask(own, "Ask Ravelstock IP");
    // More than one pass of datagrams: the rest waits for the next turn of
    // the loop, and is answered then.
    for (int i = 0; i < 70; ++i)
        ask(asker, "noise");
    ask(asker, "Ask Ravelstock IP");
    QList<QByteArray> answers;
    QVERIFY(receiveAnswers(pc, &answers, 1));
    // The answer to the last question comes after any to the ones before it.
    QCOMPARE(answers, QList<QByteArray> { "4242 127.0.0.1" });
    QVERIFY(!pc.hasPendingDatagrams());
    QVERIFY(!onAnswerPort.hasPendingDatagrams());
    answerPort = 0;
}

void tst_pclink::discoveryWithoutAddress()
{
    QUdpSocket pc;
    QVERIFY(pc.bind(QHostAddress("127.0.0.2"), 0));
    answerPort = pc.localPort();
    makeServer();
    QUdpSocket asker;
    QVERIFY(asker.bind(QHostAddress("127.0.0.2"), 0));
    // An interface that does not exist has no address, so there is nothing to put into an answer
    // and the question stays unanswered.
    server->setDiscoveryInterface(QStringLiteral("nosuchif0"));
    asker.writeDatagram("Ask Ravelstock IP", QHostAddress::LocalHost, server->udpPort());
    // The server (in this thread) takes the question; with an address again
    // it answers the next one, and an answer to the first would come before.
    EventTurns::drain();
    server->setDiscoveryInterface(QStringLiteral("lo"));
    asker.writeDatagram("Ask Ravelstock IP", QHostAddress::LocalHost, server->udpPort());
    QList<QByteArray> answers;
    QVERIFY(receiveAnswers(pc, &answers, 1));
    // Exactly one answer for two questions: the one asked without an address was dropped and not
    // kept for later.
    QCOMPARE(answers.size(), 1);
    QVERIFY(!pc.hasPendingDatagrams());
    answerPort = 0;
}

void tst_pclink::discoveryTakes64PerTurn()
{
    // Two PCs, on 127.0.0.2 and 127.0.0.3, each hearing on the answer port.
    QUdpSocket pcA, pcB;
    QVERIFY(pcA.bind(QHostAddress("127.0.0.2"), 0));
    answerPort = pcA.localPort();
    // Binds to the port the system chose for the first PC, on another address. The server has a
    // single answer port and tells the two apart by their addresses.
    QVERIFY(pcB.bind(QHostAddress("127.0.0.3"), answerPort));
    makeServer();
    QUdpSocket noise, askA, askB;
    QVERIFY(noise.bind(QHostAddress("127.0.0.4"), 0));
    QVERIFY(askA.bind(QHostAddress("127.0.0.2"), 0));
    QVERIFY(askB.bind(QHostAddress("127.0.0.3"), 0));
    // 200 datagrams queued at once: the 64th asks from A, the 65th from B.
    for (int i = 1; i <= 200; ++i) {
        // Places the two questions on either side of the border between the first turn and the
        // second; all the other datagrams are noise.
        QUdpSocket& from = i == 64 ? askA : i == 65 ? askB : noise;
        from.writeDatagram(i == 64 || i == 65 ? "Ask Ravelstock IP" : "noise",
            QHostAddress::LocalHost, server->udpPort());
    }
    // Sent after them on the same way: once it is here, so are they.
    QUdpSocket fence;
    QVERIFY(fence.bind(QHostAddress(QHostAddress::LocalHost), 0));
    noise.writeDatagram("fence", QHostAddress::LocalHost, fence.localPort());
    QVERIFY(QTest::qWaitFor([&] { return fence.hasPendingDatagrams(); }, 10000));

    // One turn of the socket takes 64 datagrams: A is answered, B waits for
    // a later turn, and whatever else the loop has runs in between.
    server->readSocketUdp();
    QList<QByteArray> answersA, answersB;
    QVERIFY(receiveAnswers(pcA, &answersA, 1));
    // receiveAnswers() found the answer for A without running events, so the server has had no
    // second turn yet and the question from B is still in its socket.
    QVERIFY(!pcB.hasPendingDatagrams());
    QVERIFY(receiveAnswers(pcB, &answersB, 1));
    QCOMPARE(answersA, QList<QByteArray> { "4242 127.0.0.1" });
    QCOMPARE(answersB, QList<QByteArray> { "4242 127.0.0.1" });
    answerPort = 0;
}

void tst_pclink::discoveryReadsTheWholeDatagram_data()
{
    // Fills the columns "datagram" and "answered". The rows are defined in
    // support/DiscoveryDatagrams.h.
    addDiscoveryDatagramRows();
}

// A datagram is a request as a whole or not at all: one longer than a
// request is not read cut to one.
void tst_pclink::discoveryReadsTheWholeDatagram()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, answered);
    // The asker on 127.0.0.2, a second PC on 127.0.0.3 whose request comes
    // after it: once that one is answered, so would the first be.
    QUdpSocket hears, after;
    QVERIFY(hears.bind(QHostAddress("127.0.0.2"), 0));
    answerPort = hears.localPort();
    QVERIFY(after.bind(QHostAddress("127.0.0.3"), answerPort));
    makeServer();
    QUdpSocket ask, askAfter;
    QVERIFY(ask.bind(QHostAddress("127.0.0.2"), 0));
    QVERIFY(askAfter.bind(QHostAddress("127.0.0.3"), 0));
    // Makes sure that the datagram left in full. If the system had refused it, a row that expects
    // no answer would pass without testing anything.
    QCOMPARE(ask.writeDatagram(datagram, QHostAddress::LocalHost, server->udpPort()),
        qint64(datagram.size()));
    askAfter.writeDatagram("Ask Ravelstock IP", QHostAddress::LocalHost, server->udpPort());
    QList<QByteArray> fence;
    QVERIFY(receiveAnswers(after, &fence, 1));
    QList<QByteArray> answers;
    // No waiting here: the answer to the later request has arrived, so an answer to this one would
    // be in the socket by now.
    while (hears.hasPendingDatagrams())
        answers << hears.receiveDatagram().data();
    QCOMPARE(answers, answered ? QList<QByteArray> { "4242 127.0.0.1" } : QList<QByteArray>());
    answerPort = 0;
}

void tst_pclink::discoveryNotFromOwnAddresses_data()
{
    QTest::addColumn<QString>("own");
    QTest::newRow("127.0.0.1") << QStringLiteral("127.0.0.1");
    // Every IPv4 address of the machine's interfaces that are up.
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        // An address of an interface that is down may not be usable for sending, so those are left
        // out.
        if (!(i.flags() & QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry& e : i.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol && !e.ip().isLoopback())
                QTest::newRow(qPrintable(e.ip().toString())) << e.ip().toString();
    }
}

void tst_pclink::discoveryNotFromOwnAddresses()
{
    QFETCH(QString, own);
    // An answer to the recorder's own address would reach this socket.
    QUdpSocket ownHears;
    // Takes a free port on the recorder's own address. It becomes the answer port, so a wrongly
    // sent answer would end up in this socket.
    QVERIFY(ownHears.bind(QHostAddress(own), 0));
    answerPort = ownHears.localPort();
    QUdpSocket pc;
    QVERIFY(pc.bind(QHostAddress("127.0.0.2"), answerPort));
    makeServer();
    QUdpSocket fromOwn, neighbour;
    QVERIFY(fromOwn.bind(QHostAddress(own), 0));
    QVERIFY(neighbour.bind(QHostAddress("127.0.0.2"), 0));
    fromOwn.writeDatagram("Ask Ravelstock IP", QHostAddress::LocalHost, server->udpPort());
    neighbour.writeDatagram("Ask Ravelstock IP", QHostAddress::LocalHost, server->udpPort());
    // The neighbour, asking after it, is answered: an answer to the own
    // address would have been sent by then.
    QList<QByteArray> answers;
    QVERIFY(receiveAnswers(pc, &answers, 1));
    // Lets the remaining events run before the final look, so that nothing still waiting in the
    // loop is missed.
    EventTurns::drain();
    QVERIFY(!ownHears.hasPendingDatagrams());
    answerPort = 0;
}

void tst_pclink::takenPortsOpenOnceFree_data()
{
    QTest::addColumn<bool>("tcpTaken");
    QTest::addColumn<bool>("udpTaken");
    QTest::newRow("TCP alone") << true << false;
    QTest::newRow("UDP alone") << false << true;
    QTest::newRow("both") << true << true;
}

void tst_pclink::takenPortsOpenOnceFree()
{
    QFETCH(bool, tcpTaken);
    QFETCH(bool, udpTaken);
    DrivenClock clock;
    // Another program holds the ports taken when the recorder starts; the
    // others are free.
    QTcpServer tcpHolder;
    // Port 0 lets the system choose, which yields two real port numbers to give to the server
    // later.
    QVERIFY(tcpHolder.listen(QHostAddress::Any, 0));
    QUdpSocket udpHolder;
    // Without sharing, a second bind to the port fails, which is what the server is to meet.
    QVERIFY(udpHolder.bind(QHostAddress::Any, 0, QAbstractSocket::DontShareAddress));
    // Both numbers are kept before a holder may be closed, because a closed one reports port 0.
    const quint16 tcp = tcpHolder.serverPort();
    const quint16 udp = udpHolder.localPort();
    // A row that leaves this port free closes its holder here, before the server is built and
    // tries to open it.
    if (!tcpTaken)
        tcpHolder.close();
    if (!udpTaken)
        udpHolder.close();
    QUdpSocket pc;
    QVERIFY(pc.bind(QHostAddress("127.0.0.2"), 0));
    server.reset(new remoteControlServer(nullptr, tcp, udp, pc.localPort()));
    server->setDiscoveryInterface(QStringLiteral("lo"));
    remoteServer = server.get();
    const auto ports = [this] { return qMakePair(server->tcpPort(), server->udpPort()); };
    // A port that could not be opened is reported as 0, so each row knows what to expect from the
    // start.
    const QPair<quint16, quint16> atFirst(tcpTaken ? 0 : tcp, udpTaken ? 0 : udp);
    QCOMPARE(ports(), atFirst);
    // A text of the log for "TCP <port>" and "UDP <port>": once for a port
    // taken (kind 4, category 0), never for one that opened at once.
    const auto loggedForTaken = [&](const QString& text) {
        // The text holds one place for a name, which becomes for instance "TCP 40000" or "UDP
        // 40001".
        const QString forTcp = text.arg(QStringLiteral("TCP %1").arg(tcp));
        const QString forUdp = text.arg(QStringLiteral("UDP %1").arg(udp));
        return log->texts().count(forTcp) == (tcpTaken ? 1 : 0)
            && log->texts().count(forUdp) == (udpTaken ? 1 : 0)
            && (!tcpTaken || log->contains(forTcp, 4, 0))
            && (!udpTaken || log->contains(forUdp, 4, 0));
    };
    const QString closed = QStringLiteral("Связь с ПК: порт %1 не открыт, повтор каждые 5 с");
    const QString opened = QStringLiteral("Связь с ПК: порт %1 открыт");
    // Tried again every 5 s, logged once.
    clock.advanceSecs(60);
    EventTurns::drain();
    QVERIFY(loggedForTaken(closed));
    QCOMPARE(ports(), atFirst);

    // Released: nothing is tried until the clock reaches the next try (no
    // retry runs on the event loop alone), then each opens by itself.
    tcpHolder.close();
    udpHolder.close();
    EventTurns::drain();
    QCOMPARE(ports(), atFirst);
    clock.advanceMSecs(4999);
    // Since 60 s is a multiple of the interval, the next try is a full 5 s away: at 4999 ms
    // nothing has happened, at 5000 ms both ports are open. No events have to run in between, as
    // the clock itself sets off the try.
    QCOMPARE(ports(), atFirst);
    clock.advanceMSecs(1);
    QCOMPARE(ports(), qMakePair(tcp, udp));
    QVERIFY(loggedForTaken(opened));

    // The link works on them.
    PcLinkClient c;
    QVERIFY(handshake(c));
    QUdpSocket asker;
    QVERIFY(asker.bind(QHostAddress("127.0.0.2"), 0));
    asker.writeDatagram("Ask Ravelstock IP", QHostAddress::LocalHost, udp);
    QList<QByteArray> answers;
    QVERIFY(receiveAnswers(pc, &answers, 1));
    QCOMPARE(answers, QList<QByteArray> { "4242 127.0.0.1" });
    // A further minute with both ports open: the tries have ended and no new text about a closed
    // port appears.
    clock.advanceSecs(60);
    QVERIFY(loggedForTaken(closed));
}

void tst_pclink::mnemoPush()
{
    QByteArray picture(300 * 1024, Qt::Uninitialized);
    // The term i / 251 shifts the pattern as it goes on, so a block that is lost, doubled or out
    // of place does not look like its neighbour.
    for (int i = 0; i < picture.size(); ++i)
        picture[i] = char(i * 7 + i / 251);
    QVERIFY(root->write("mnemoDiagramm/first.jpg", picture));
    QVERIFY(root->write("mnemoDiagramm/second.jpg", "2"));
    // The third diagram has no picture file, and the second has one that must not be announced.
    for (const char* name : { "first", "second", "third" }) {
        auto* m = new Mnemoschema();
        m->fileName = name;
        listMnemoChemas.append(m);
    }
    PcLinkClient c;
    QVERIFY(handshake(c));
    QCOMPARE(c.text(), QByteArray("MnemoFile"));
    QCOMPARE(c.string(), QString("first.jpg"));
    QCOMPARE(c.int64(), qint64(picture.size()));
    // The port travels as a signed 16-bit number: 50000 arrives as -15536 and is turned back by
    // the cast.
    const quint16 port = quint16(c.int16());
    QVERIFY(port != 0);
    QTcpSocket push;
    push.connectToHost(QHostAddress::LocalHost, port);
    QByteArray got;
    QVERIFY(QTest::qWaitFor(
        [&] {
            // The picture comes over a connection of its own without any framing. Its end is the
            // close by the server, so bytes are collected until then.
            got += push.readAll();
            return push.state() == QAbstractSocket::UnconnectedState;
        },
        20000));
    // Bytes that arrived together with the close may still be in the socket.
    got += push.readAll();
    QCOMPARE(got.size(), picture.size());
    // A plain comparison, so that a failure does not print 300 KiB of binary data; the size was
    // checked with its numbers before.
    QVERIFY(got == picture);
    // Only the first diagram's picture is announced.
    QVERIFY(c.rest(200).isEmpty());
}

void tst_pclink::mnemoPushRefusesEscapes()
{
    QVERIFY(root->write("mnemoDiagramm/inside.jpg", "x"));
    QVERIFY(root->write("outside.jpg", "secret"));
    // Both a name that leads out of the picture folder and one without a file give an empty path,
    // so the caller has a single case to handle. The first file does exist, which shows that it is
    // refused for its place.
    QCOMPARE(remoteControlServer::mnemoPicturePath("../outside"), QString());
    QCOMPARE(remoteControlServer::mnemoPicturePath("nothere"), QString());
    QVERIFY(remoteControlServer::mnemoPicturePath("inside").endsWith("/mnemoDiagramm/inside.jpg"));
    auto* m = new Mnemoschema();
    m->fileName = "../outside";
    listMnemoChemas.append(m);
    PcLinkClient c;
    QVERIFY(handshake(c));
    // The announcement would be sent on the last acknowledgement, before the
    // answer to a later request.
    QVERIFY(sync(c));
}

void tst_pclink::steelEditionHandshake()
{
    // The server already exists. The edition counts from the handshake on, so it is enough to set
    // it before the client connects.
    systemOptions.TypeRavelstock = 1;
    QVERIFY(root->write("steeloptions.txt", "{\"s\":1}"));
    QVERIFY(root->write("mnemoDiagramm/first.jpg", "pic"));
    auto* m = new Mnemoschema();
    // A diagram with an existing picture: in the ordinary edition it would be announced after the
    // handshake.
    m->fileName = "first";
    listMnemoChemas.append(m);
    PcLinkClient c;
    QVERIFY(c.connectTo(server->tcpPort()));
    QByteArrayList tags;
    QCOMPARE(c.text(), QByteArray("Accept"));
    c.ack("Accept");
    for (;;) {
        QByteArray item = c.bytes();
        QVERIFY(!c.failed());
        // Remembers nothing beyond this step: a closing zero marks a word item and is cut off, so
        // that word items and file tags are compared alike.
        const bool text = item.endsWith('\0');
        if (text)
            item.chop(1);
        // Equal tags in a row are entered once. A file in several chunks, or several failures one
        // after the other, therefore gives a single entry.
        if (tags.isEmpty() || tags.last() != item)
            tags.append(item);
        // Each tag is followed by content of its own type, or by none in the case of "Comleted".
        // It has to be read in that type, or the next read would not start at a tag.
        if (item == "BoardModel")
            c.text();
        else if (item == "WorkTime")
            c.int64();
        else if (item == "DateTime")
            c.dateTime();
        else if (item == "ErrorFlag") {
            c.text();
            // Replaces the item by the tag that failed, because that is the one to acknowledge.
            item = c.bytes();
        } else if (item != "Comleted")
            c.bytes();
        c.ack(item);
        if (item == "Comleted")
            break;
    }
    // In this edition "SteelOptions" stands in the place of the application options, the saved
    // counters and the channel settings.
    QCOMPARE(tags,
        QByteArrayList(
            { "BoardModel", "ErrorFlag", "WorkTime", "DateTime", "SteelOptions", "Comleted" }));
    QTRY_VERIFY(server->isConnected());
    QVERIFY(sync(c)); // no picture in the steel edition: nothing before the answer
}

void tst_pclink::peerCheck_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("served");
    QTest::newRow("same subnet") << "192.168.1.77" << true;
    // An IPv4 peer on a dual-stack socket appears in this form, so it has to be judged by the IPv4
    // address inside it.
    QTest::newRow("mapped into IPv6") << "::ffff:192.168.1.77" << true;
    // Lies in neither of the two networks given, yet it is served.
    QTest::newRow("loopback") << "127.0.0.1" << true;
    // With a prefix of 24 bits the first three numbers must agree: 192.168.2 is not 192.168.1.
    QTest::newRow("other subnet") << "192.168.2.77" << false;
    QTest::newRow("far away") << "203.0.113.9" << false;
    QTest::newRow("link-local IPv6") << "fe80::1234" << true;
    QTest::newRow("global IPv6") << "2001:db8::1" << false;
}

void tst_pclink::peerCheck()
{
    QFETCH(QString, peer);
    QFETCH(bool, served);
    // The recorder's addresses are handed in by the test, a /24 network and a link-local /64
    // network, so the result does not depend on the interfaces of the machine it runs on.
    QNetworkAddressEntry v4;
    v4.setIp(QHostAddress("192.168.1.10"));
    v4.setPrefixLength(24);
    QNetworkAddressEntry v6;
    v6.setIp(QHostAddress("fe80::1"));
    v6.setPrefixLength(64);
    QCOMPARE(remoteControlServer::isLocalPeer(QHostAddress(peer), { v4, v6 }), served);
}

// Starts a QCoreApplication, which gives the sockets and timers an event loop without needing a
// display. The moc output is included below because the class with Q_OBJECT is defined in this
// source file.
QTEST_GUILESS_MAIN(tst_pclink)
#include "tst_pclink.moc"
