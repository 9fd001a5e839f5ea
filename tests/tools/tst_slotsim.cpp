// End to end: socat, the slot-module simulator and a plain libmodbus RTU
// client on the recorder's end of the line.
#include "LookupTable/RegisterLayout.h"
#include "LookupTable/cRegistersMap.h"
#include "LookupTable/crc16.h"
#include "support/ChildReports.h"
#include "support/SimBus.h"

#include <QProcess>
#include <QtTest>

#include <modbus.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

// A libmodbus RTU master on the recorder's end of the bus.
class Client
{
public:
    // Opens the device as 115200 8N1. m_ok turns true only after modbus_connect succeeds, and the
    // other methods use m_ctx without a check, so a test must verify ok() before its first read or
    // write.
    explicit Client(const QString& device)
    {
        m_ctx = modbus_new_rtu(device.toLocal8Bit().constData(), 115200, 'N', 8, 1);
        if (m_ctx && modbus_connect(m_ctx) == 0) {
            // Zero seconds plus 500000 microseconds, so a silent slave costs half a second. The
            // delay tests are built around this figure: a reply held for 150 ms still arrives, one
            // held for 900 ms does not.
            modbus_set_response_timeout(m_ctx, 0, 500000);
            m_ok = true;
        }
    }
    ~Client()
    {
        // The context outlives a failed connect, so it is freed whenever it was created, whatever
        // m_ok says.
        if (m_ctx) {
            modbus_close(m_ctx);
            modbus_free(m_ctx);
        }
    }
    bool ok() const { return m_ok; }
    modbus_t* ctx() const { return m_ctx; }

    // Registers read from one slave; empty on failure, the error in lastErrno.
    QVector<quint16> read(int slave, const QString& name, int registers = 0)
    {
        const unsigned short a = cRegistersMap::getOffsetByName(name);
        // The map gives sizes in bytes and a register is two bytes: a 4-byte float becomes 2
        // registers. An explicit count lets one read run on past the named register into those
        // after it.
        const int n = registers > 0 ? registers : cRegistersMap::getSizeByName(name) / 2;
        QVector<quint16> out(n);
        modbus_set_slave(m_ctx, slave);
        const int rc = modbus_read_registers(m_ctx, a, n, out.data());
        // errno is copied at once, before another library call can overwrite it. An answer with
        // the wrong number of registers also returns an empty vector, but then lastErrno is 0.
        lastErrno = rc < 0 ? errno : 0;
        return rc == n ? out : QVector<quint16>();
    }
    // The number of words sets the span, not the size of the named register, so a longer list also
    // fills the registers that follow it. Returns true only if the whole list was acknowledged;
    // otherwise lastErrno holds the reason.
    bool write(int slave, const QString& name, const QVector<quint16>& words)
    {
        modbus_set_slave(m_ctx, slave);
        const int rc = modbus_write_registers(
            m_ctx, cRegistersMap::getOffsetByName(name), words.size(), words.constData());
        lastErrno = rc < 0 ? errno : 0;
        return rc == words.size();
    }
    // Sends bytes with a CRC added by libmodbus and returns the raw answer.
    QByteArray rawExchange(const QByteArray& request, int quietMs = 100)
    {
        // Drops bytes left unread by an earlier exchange, which would otherwise be taken for the
        // start of this answer.
        modbus_flush(m_ctx);
        if (modbus_send_raw_request(
                m_ctx, reinterpret_cast<const uint8_t*>(request.constData()), request.size())
            < 0)
            return QByteArray();
        return rawRead(quietMs);
    }
    // Collects bytes until the line has been quiet for quietMs, since no frame length is known
    // here. firstMs limits the wait for the first byte: rawRead(100, 300) on a silent line returns
    // empty after about 300 ms.
    QByteArray rawRead(int quietMs = 100, int firstMs = 2000)
    {
        QByteArray got;
        pollfd p { modbus_get_socket(m_ctx), POLLIN, 0 };
        while (poll(&p, 1, got.isEmpty() ? firstMs : quietMs) > 0) {
            char buf[512];
            const ssize_t n = ::read(p.fd, buf, sizeof buf);
            // End of file or an error must leave the loop, because poll could go on reporting the
            // descriptor as ready.
            if (n <= 0)
                break;
            got.append(buf, int(n));
        }
        return got;
    }
    // Writes bytes exactly as given (no CRC added).
    bool rawWrite(const QByteArray& bytes)
    {
        return ::write(modbus_get_socket(m_ctx), bytes.constData(), size_t(bytes.size()))
            == bytes.size();
    }

    // Set by read and write alone, to 0 when the call did not fail. The raw helpers leave it as it
    // was, so it says nothing about them.
    int lastErrno = 0;

private:
    modbus_t* m_ctx = nullptr;
    bool m_ok = false;
};

// Splits a float into two registers through RegisterLayout, the same helper that wordsFloat reads
// back with, so the word order is decided in one place.
QVector<quint16> floatWords(float f)
{
    quint16 w[2];
    RegisterLayout::setFloat(reinterpret_cast<unsigned char*>(w), 0, f);
    return { w[0], w[1] };
}

// k counts registers, not floats: channel n of DataChan starts at k = 2n, so channel 3 is k = 6.
// The vector must hold at least k + 2 words.
float wordsFloat(const QVector<quint16>& w, int k = 0)
{
    return RegisterLayout::toFloat(reinterpret_cast<const unsigned char*>(w.constData()), k);
}

QByteArray withCrc(const QByteArray& frame)
{
    // Modbus RTU sends the low CRC byte first, so a CRC of 0x1234 is appended as 34 12.
    const unsigned short crc = crc16(frame.constData(), quint16(frame.size()));
    return frame + char(crc & 0xFF) + char(crc >> 8);
}

} // namespace

// Qt Test runs the slots in the order they are declared, and nearly all of them share one
// simulator and one client. Settings written by one test are still there for the next, so a test
// that changes a slot's type, delay or presence has to put it back.
class tst_SlotSim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void identityOfEachType();
    void liveDataAndSettings();
    void relaysOutputsAndInputs();
    void accessRules_data();
    void accessRules();
    void personalitySwitch();
    void silentSlotAndOtherAddresses();
    void leadingFFReply();
    void crcErrorAndException();
    void badFrames();
    void forgetAndFixedValues();
    void steelMeasurement();
    void calibrationRuns();
    void pacedReplyTakesWireTime();
    void replyDelay();
    void lateReplyHoldsOnlyItsSlot();
    void ownPseudoTerminal();
    void badCommandLine_data();
    void badCommandLine();

private:
    // Declared before m_client, so that the client closes its end of the line before the bus is
    // destroyed if cleanup never ran.
    std::unique_ptr<SimBus> m_bus;
    std::unique_ptr<Client> m_client;
};

void tst_SlotSim::initTestCase()
{
    // Client finds addresses and sizes by name in this map, so it is filled before the first read.
    cRegistersMap::initMap();
    // The slot number is also the slave address on the bus. Slot 6 is given by type code and the
    // others by name, so both spellings are exercised.
    m_bus = std::make_unique<SimBus>(
        QStringList { "1=4AI", "2=8RP", "3=6DI6RO", "4=4AO", "5=STEEL", "6=7" });
    QVERIFY2(m_bus->start(), qPrintable(m_bus->errorString()));
    m_client = std::make_unique<Client>(m_bus->devicePath());
    QVERIFY(m_client->ok());
}

void tst_SlotSim::cleanupTestCase()
{
    // Everything above, bad frames included, left the simulator whole.
    m_client.reset();
    // Checked before stop(), since afterwards a simulator that died during the tests could not be
    // told from one that was stopped.
    QVERIFY(m_bus->isRunning());
    m_bus->stop();
    // Fetched after the stop, so that anything printed while the process was ending is included in
    // the search below.
    const QByteArray output = m_bus->simulatorOutput();
    QVERIFY2(m_bus->simulatorExitedCleanly(), output.constData());
    QVERIFY2(
        !output.contains("Sanitizer") && !output.contains("runtime error"), output.constData());
}

void tst_SlotSim::identityOfEachType()
{
    for (int slot = 1; slot <= 6; ++slot) {
        const QVector<quint16> type = m_client->read(slot, "deviceType");
        QCOMPARE(type.size(), 1);
        // Indexed by slot, not sorted by code: slot 3 (6DI6RO) reports 4, slot 4 (4AO) reports 5
        // and slot 5 (STEEL) reports 3.
        const int expected[] = { 1, 2, 4, 5, 3, 7 };
        QCOMPARE(int(type[0]), expected[slot - 1]);
    }
    // The constants block: registers 16 to 34 in one read, as the module object asks.
    const QVector<quint16> block = m_client->read(1, "protocolVersion", 19);
    QCOMPARE(block.size(), 19);
    QCOMPARE(
        RegisterLayout::uint32(reinterpret_cast<const unsigned char*>(block.constData()), 0), 1u);
    // The block starts at register 16, so register 24 is word 24 - 16 = 8.
    QCOMPARE(int(block[8]), 1); // deviceType at 24
    // DataChan runs on into the device block: 19 registers from 0.
    QCOMPARE(m_client->read(1, "DataChan", 19).size(), 19);
    // Identity differs per slot.
    QVERIFY(m_client->read(1, "uniqueId") != m_client->read(2, "uniqueId"));
    // The control channel answers with the type's name, which ties the code 7 from the command
    // line to TABLO.
    QCOMPARE(m_bus->command("type 6"), QStringLiteral("ok TABLO"));
}

void tst_SlotSim::liveDataAndSettings()
{
    // Current input on channels 0 and 1: SignalType and AdditionalParameter1 in one write.
    for (int k : { 0, 1 })
        QVERIFY(
            m_client->write(1, QStringLiteral("chan%1SignalType").arg(k), { 1, 1, 0, 0, 0, 0, 0 }));
    QCOMPARE(m_client->read(1, "chan1SignalType", 7), QVector<quint16>({ 1, 1, 0, 0, 0, 0, 0 }));
    QVERIFY(m_client->write(1, "chan0TransferSignalHighLim", floatWords(1200.0f)));
    QCOMPARE(wordsFloat(m_client->read(1, "chan0TransferSignalHighLim")), 1200.0f);

    // Sixteen registers hold eight floats, and channels 0 and 1 start at words 0 and 2.
    const QVector<quint16> first = m_client->read(1, "DataChan");
    QCOMPARE(first.size(), 16);
    const float a0 = wordsFloat(first, 0), a1 = wordsFloat(first, 2);
    QVERIFY2(a0 >= 4.0f && a0 <= 20.0f, qPrintable(QString::number(a0)));
    QVERIFY2(a1 >= 4.0f && a1 <= 20.0f, qPrintable(QString::number(a1)));
    // Different values on two channels with the same settings show that the block is not one value
    // repeated.
    QVERIFY(a0 != a1);
    // The channel register and the block agree; the flags say "normal measurement".
    const QVector<quint16> state = m_client->read(1, "chan0DataFlags", 2);
    QCOMPARE(state, QVector<quint16>({ 1, 1 }));
    // The waveform moves.
    QTRY_VERIFY_WITH_TIMEOUT(wordsFloat(m_client->read(1, "DataChan"), 0) != a0, 10000);
}

void tst_SlotSim::relaysOutputsAndInputs()
{
    // 8 relays: bits above 7 are not kept.
    QVERIFY(m_client->write(2, "RelayControl", { 0x1A5 }));
    // 0x1A5 has bit 8 set; the mask for eight relays is 0xFF, which leaves 0xA5.
    QCOMPARE(m_client->read(2, "RelayControl"), QVector<quint16>({ 0xA5 }));
    // 6DI6RO: 6 relays; frequency-input settings in one 18-byte write.
    QVERIFY(m_client->write(3, "RelayControl", { 0xFF }));
    // Six relays give the mask 0x3F, so 0xFF loses its top two bits.
    QCOMPARE(m_client->read(3, "RelayControl"), QVector<quint16>({ 0x3F }));
    // Seven plain words, then the float as words 7 and 8: 9 registers or 18 bytes, all read back
    // in one request.
    QVector<quint16> settings { 1, 0, 0, 0, 0, 0, 0 };
    settings += floatWords(40.0f);
    QVERIFY(m_client->write(3, "chan2DigitSignalType", settings));
    QCOMPARE(m_client->read(3, "chan2DigitSignalType", 9), settings);
    // Channel 2 starts at word 4 of the block.
    const float f = wordsFloat(m_client->read(3, "DataChan"), 4);
    QVERIFY2(f >= 50.0f && f <= 1000.0f, qPrintable(QString::number(f)));
    // With signal type 2 the channel's value grows with time, so the test takes a starting value
    // and waits for a larger one instead of expecting a fixed number.
    QVERIFY(m_client->write(3, "chan3DigitSignalType", { 2 }));
    const float pulses = wordsFloat(m_client->read(3, "DataChan"), 6);
    QTRY_VERIFY_WITH_TIMEOUT(wordsFloat(m_client->read(3, "DataChan"), 6) > pulses, 10000);
    // 4AO: the current is kept and reported back.
    QVERIFY(m_client->write(4, "chan1OutputCurrent", floatWords(12.0f)));
    QCOMPARE(wordsFloat(m_client->read(4, "chan1OutputCurrent")), 12.0f);
    // Channel 1 lies at word 2. The written current has to show up in the live block as well as in
    // its own register.
    QCOMPARE(wordsFloat(m_client->read(4, "DataChan"), 2), 12.0f);
    QCOMPARE(m_client->read(4, "chan1OutputCurrentFlag"), QVector<quint16>({ 1 }));
    // TABLO rows.
    QVERIFY(m_client->write(6, "chan2Status1Row", { 32, 32, 32, 32 }));
    QCOMPARE(m_client->read(6, "chan2Status1Row", 4), QVector<quint16>({ 32, 32, 32, 32 }));
}

// Rows use plain addresses because several of them point at gaps or cross a boundary, which a
// register name cannot express. The last column is the Modbus exception code: 2 is illegal data
// address, 3 is illegal data value.
void tst_SlotSim::accessRules_data()
{
    QTest::addColumn<int>("slave");
    QTest::addColumn<bool>("write");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("registers");
    QTest::addColumn<int>("exception");
    QTest::newRow("write read-only deviceType") << 1 << true << 24 << 1 << 2;
    // Registers 14 to 17 take in the last two of DataChan, which fills 0 to 15, and the two after
    // it.
    QTest::newRow("write across DataChan") << 1 << true << 14 << 4 << 2;
    QTest::newRow("read write-only hashRoot") << 1 << false << 500 << 1 << 2;
    QTest::newRow("read gap at 49") << 1 << false << 49 << 1 << 2;
    // Register 48 can be read but 49 is a gap. One bad register is enough to refuse the whole
    // request.
    QTest::newRow("read past configDeviceType") << 1 << false << 48 << 2 << 2;
    QTest::newRow("steel register on a 4AI") << 1 << false << 5000 << 2 << 2;
    QTest::newRow("relays on a 4AI") << 1 << false << 9000 << 1 << 2;
    QTest::newRow("4AI channel on an 8RP") << 2 << false << 1000 << 2 << 2;
    QTest::newRow("126 registers") << 5 << false << 5051 << 126 << 3;
}

void tst_SlotSim::accessRules()
{
    QFETCH(int, slave);
    QFETCH(bool, write);
    QFETCH(int, address);
    QFETCH(int, registers);
    QFETCH(int, exception);
    modbus_set_slave(m_client->ctx(), slave);
    // Serves as the data for a write and as the buffer for a read, so it must be as long as the
    // register count.
    QVector<quint16> words(registers, 1);
    // libmodbus refuses more than 125 registers itself: send that one raw.
    if (registers > MODBUS_MAX_READ_REGISTERS) {
        // Slave, function 3, then address and count, high byte first. Address 5051 is 0x13BB and
        // goes out as 13 BB. The high byte of the count, r[4], stays zero, which holds for counts
        // below 256; 126 is sent as 00 7E.
        QByteArray r(6, '\0');
        r[0] = char(slave);
        r[1] = char(0x03);
        r[2] = char(address >> 8);
        r[3] = char(address & 0xFF);
        r[5] = char(registers);
        const QByteArray reply = m_client->rawExchange(r);
        // An exception reply is the slave, the function with its top bit set (0x03 becomes 0x83),
        // the code and two CRC bytes.
        QCOMPARE(reply.size(), 5);
        QCOMPARE(int(quint8(reply[1])), 0x83);
        QCOMPARE(int(reply[2]), exception);
        return;
    }
    const int rc = write
        ? modbus_write_registers(m_client->ctx(), address, registers, words.constData())
        : modbus_read_registers(m_client->ctx(), address, registers, words.data());
    QCOMPARE(rc, -1);
    // libmodbus reports exception n as MODBUS_ENOBASE + n.
    QCOMPARE(errno, int(MODBUS_ENOBASE + exception));
}

// Walks slot 1 through its lock: refused without access, refused after a wrong answer, opened by
// the right one, switched to type 3 and back to 1. The way back matters, because later tests use
// slot 1 as a 4AI again.
void tst_SlotSim::personalitySwitch()
{
    // Without the access answer the personality stays.
    QVERIFY(!m_client->write(1, "configDeviceType", { 3 }));
    QCOMPARE(m_client->lastErrno, int(EMBXILVAL));
    QCOMPARE(m_client->read(1, "accessType"), QVector<quint16>({ 0 }));
    // A wrong answer gives no access.
    QVERIFY(m_client->write(1, "hashRoot", { 0x1234 }));
    QCOMPARE(m_client->read(1, "accessType"), QVector<quint16>({ 0 }));
    // The answer is the CRC-16 of the unique id as it lies in the payload.
    const QVector<quint16> id = m_client->read(1, "uniqueId");
    // Six registers are the 12 bytes the CRC below runs over, so the length is checked first.
    QCOMPARE(id.size(), 6);
    const quint16 answer = crc16(reinterpret_cast<const char*>(id.constData()), 12);
    QVERIFY(m_client->write(1, "hashRoot", { answer }));
    QCOMPARE(m_client->read(1, "accessType"), QVector<quint16>({ 1 }));
    // Only the module's other personality is accepted.
    QVERIFY(!m_client->write(1, "configDeviceType", { 2 }));
    QVERIFY(m_client->write(1, "configDeviceType", { 3 }));
    QCOMPARE(m_client->read(1, "deviceType"), QVector<quint16>({ 3 }));
    // The register set changes with the personality: the steel registers become readable and the
    // 4AI channel data is refused.
    QCOMPARE(m_client->read(1, "chan0SteelStatus"), QVector<quint16>({ 1 }));
    QVERIFY(m_client->read(1, "chan0Data").isEmpty());
    // The unique id survives the switch, so the answer worked out above can be used again for the
    // way back.
    QCOMPARE(m_client->read(1, "uniqueId"), id);
    // And back, with a fresh access answer.
    QVERIFY(m_client->write(1, "hashRoot", { answer }));
    QVERIFY(m_client->write(1, "configDeviceType", { 1 }));
    QCOMPARE(m_client->read(1, "deviceType"), QVector<quint16>({ 1 }));
}

void tst_SlotSim::silentSlotAndOtherAddresses()
{
    // Limits framesSinceMark to this test's traffic, so frames of earlier tests cannot satisfy the
    // checks below.
    m_bus->markFrames();
    QVERIFY(m_bus->send("silent 2"));
    QVERIFY(m_client->read(2, "deviceType").isEmpty());
    QCOMPARE(m_client->lastErrno, int(ETIMEDOUT));
    QCOMPARE(m_client->read(1, "deviceType"), QVector<quint16>({ 1 }));
    QVERIFY(m_bus->send("resume 2"));
    QCOMPARE(m_client->read(2, "deviceType"), QVector<quint16>({ 2 }));
    // Slave 7 and the broadcast address get no answer.
    for (int slave : { 7, 0 }) {
        QVERIFY(m_client->read(slave, "deviceType").isEmpty());
        QCOMPARE(m_client->lastErrno, int(ETIMEDOUT));
    }
    // An empty slot is silent too.
    QVERIFY(m_bus->send("unplug 6"));
    QVERIFY(m_client->read(6, "deviceType").isEmpty());
    QVERIFY(m_bus->send("plug 6 TABLO"));
    QCOMPARE(m_client->read(6, "deviceType"), QVector<quint16>({ 7 }));

    // The simulator still logs a request it leaves unanswered. Address 24 with count 1 is the
    // deviceType read sent above.
    QVERIFY(m_bus->waitForFrame([](const SimFrame& f) {
        return !f.reply && f.slave == 2 && f.note == QLatin1String("silent") && f.address == 24
            && f.count == 1;
    }));
    QVERIFY(m_bus->waitForFrame([](const SimFrame& f) {
        return !f.reply && f.slave == 7 && f.note == QLatin1String("ignored");
    }));
    // Every request that was answered is followed by its reply, later in time.
    const QList<SimFrame> frames = m_bus->framesSinceMark();
    // Looks at neighbours, which works because this client waits for an answer or a timeout before
    // it sends again. The bound leaves out a last request that has no following frame in the list;
    // requests noted silent or ignored are skipped.
    for (int i = 0; i + 1 < frames.size(); ++i) {
        if (frames[i].reply || frames[i].note != QLatin1String("ok"))
            continue;
        QVERIFY(frames[i + 1].reply);
        QCOMPARE(frames[i + 1].slave, frames[i].slave);
        QVERIFY(frames[i + 1].timeUs >= frames[i].timeUs);
        QVERIFY(frames[i + 1].endUs >= frames[i + 1].timeUs);
    }
}

void tst_SlotSim::leadingFFReply()
{
    // Slave 1, function 3, address 0x0018 (24, deviceType), one register. fromHex skips the space.
    const QByteArray request = QByteArray::fromHex("0103001800 01");
    const QByteArray normal = m_client->rawExchange(request);
    QCOMPARE(normal, withCrc(QByteArray::fromHex("0103020001")));

    QVERIFY(m_bus->send("ff 1"));
    const QByteArray ff = m_client->rawExchange(request);
    // The 0xFF goes in front and the last byte falls off, so the frame keeps its 7 bytes: 1 + 6.
    // The raw exchange is needed to see this, since libmodbus would reject such a frame.
    QCOMPARE(ff, QByteArray(1, char(0xFF)) + normal.left(normal.size() - 1));
    QVERIFY(m_bus->waitForFrame(
        [&](const SimFrame& f) { return f.reply && f.raw == ff && f.note == "ok,ff"; }));

    // Only the next reply is changed, and only for the slot named.
    QVERIFY(m_bus->send("ff 2"));
    // The order for slot 2 stays pending while slot 1 answers normally, and takes effect on the
    // next line.
    QCOMPARE(m_client->rawExchange(request), normal);
    QCOMPARE(m_client->rawExchange(QByteArray::fromHex("0203001800 01")),
        QByteArray(1, char(0xFF)) + withCrc(QByteArray::fromHex("0203020002")).left(6));
}

void tst_SlotSim::crcErrorAndException()
{
    // Names no slot. It spoils one reply, and the second read of the same register gets through.
    QVERIFY(m_bus->send("badcrc"));
    QVERIFY(m_client->read(3, "deviceType").isEmpty());
    QCOMPARE(m_client->lastErrno, int(EMBBADCRC));
    QCOMPARE(m_client->read(3, "deviceType"), QVector<quint16>({ 4 }));

    // Slot 3 is to answer with exception code 4, which libmodbus reports as EMBXSFAIL. The order
    // waits through the read of slot 2 and is used up by the first read of slot 3.
    QVERIFY(m_bus->send("exception 3 4"));
    QVERIFY(m_client->read(2, "deviceType").size() == 1); // another slot is not affected
    QVERIFY(m_client->read(3, "deviceType").isEmpty());
    QCOMPARE(m_client->lastErrno, int(EMBXSFAIL));
    QCOMPARE(m_client->read(3, "deviceType"), QVector<quint16>({ 4 }));

    // A request with a wrong CRC gets no answer and counts as a line error.
    const quint32 errorsBefore = m_bus->command("get 3 mbCommError").mid(3).toUInt();
    // A well-formed read for slot 3 that ends in two zero bytes where the CRC belongs. It goes
    // through rawWrite, since rawExchange would have libmodbus append a correct one.
    const QByteArray bad = QByteArray::fromHex("0303001800 01 0000");
    QVERIFY(m_client->rawWrite(bad));
    QVERIFY(m_client->rawRead(100, 300).isEmpty());
    QCOMPARE(m_bus->command("get 3 mbCommError"), QStringLiteral("ok %1").arg(errorsBefore + 1));
}

void tst_SlotSim::badFrames()
{
    // A truncated request: nothing comes back, and the module serves the next one.
    QVERIFY(m_client->rawWrite(QByteArray::fromHex("01030018")));
    QVERIFY(m_client->rawRead(100, 300).isEmpty());
    QTest::qWait(50); // the master's silence between frames
    QCOMPARE(m_client->read(1, "deviceType"), QVector<quint16>({ 1 }));
    // Noise on the line.
    QByteArray noise;
    // Repeatable noise: 37 is odd, so the sequence (11, 48, 85 and so on) passes through all 256
    // byte values before it repeats. At 700 bytes it is also far longer than the 256 bytes an RTU
    // frame may have.
    for (int i = 0; i < 700; ++i)
        noise.append(char((i * 37 + 11) & 0xFF));
    QVERIFY(m_client->rawWrite(noise));
    // The result is dropped on purpose. The call just empties the line, so that the next read
    // starts with no leftovers.
    m_client->rawRead(100, 300);
    QTest::qWait(50); // the master's silence between frames
    QCOMPARE(m_client->read(1, "deviceType"), QVector<quint16>({ 1 }));
    // A function the modules do not know: illegal function.
    const QByteArray reply = m_client->rawExchange(QByteArray::fromHex("0104001800 01"));
    QCOMPARE(reply, withCrc(QByteArray::fromHex("018401")));
    // A write whose byte count does not fit its register count: illegal data value.
    const QByteArray wrongCount
        = m_client->rawExchange(QByteArray::fromHex("0210232800 02 02 0001"));
    // The size is tested before indexing, so a missing reply fails the comparison as 0 and does
    // not read past the array. 0x90 is 0x10 with the exception bit set.
    QCOMPARE(wrongCount.size() >= 5 ? int(quint8(wrongCount[1])) : 0, 0x90);
    QVERIFY(m_bus->isRunning());
    // Control lines that make no sense are refused, not fatal.
    for (const char* line : { "set 1 nothing 1", "set 1 deviceType x", "value 9 0 1", "measure 1 0",
             "forget", "plug 1 9AI", "delay 1 -5", "set 1 uniqueId 0102" })
        QVERIFY2(m_bus->command(line).startsWith("error"), line);
    // After the refused lines, the control channel must still answer.
    QCOMPARE(m_bus->command("ping"), QStringLiteral("ok pong"));
}

void tst_SlotSim::forgetAndFixedValues()
{
    // Channel 1 is the control sample: it gets a setting of its own, which must still be there
    // after channel 2 is forgotten.
    QVERIFY(m_client->write(1, "chan1SignalType", { 1 }));
    QVERIFY(m_client->write(1, "chan2SignalType", { 3, 5, 1, 0, 0, 0, 0 }));
    QVERIFY(m_client->write(1, "chan2CorrectionCjValue", floatWords(1.5f)));
    QVERIFY(m_bus->send("forget 1 2"));
    QCOMPARE(m_client->read(1, "chan2SignalType", 7), QVector<quint16>({ 0, 0, 0, 0, 0, 0, 0 }));
    QCOMPARE(wordsFloat(m_client->read(1, "chan2CorrectionCjValue")), 0.0f);
    QCOMPARE(m_client->read(1, "chan1SignalType"),
        QVector<quint16>({ 1 })); // other channels keep theirs

    QVERIFY(m_bus->send("value 1 3 12.5"));
    // The forced value has to appear both in the block, at word 6 for channel 3, and in the
    // channel's own register.
    QCOMPARE(wordsFloat(m_client->read(1, "DataChan"), 6), 12.5f);
    QCOMPARE(wordsFloat(m_client->read(1, "chan3Data")), 12.5f);
    QVERIFY(m_bus->send("value 1 3 nan"));
    // A NaN is not equal to itself under ==, hence isnan.
    QVERIFY(std::isnan(wordsFloat(m_client->read(1, "DataChan"), 6)));
    QVERIFY(m_bus->send("value 1 3 auto"));
    QVERIFY(!std::isnan(wordsFloat(m_client->read(1, "DataChan"), 6)));

    // Any register can be set and held from the control channel.
    QVERIFY(m_bus->send("set 1 chan1DataFlags 2"));
    QCOMPARE(m_client->read(1, "chan1DataFlags"), QVector<quint16>({ 2 }));
    // Read a second time to show that the set value is held and not used up by the first read.
    QCOMPARE(m_client->read(1, "chan1DataFlags"), QVector<quint16>({ 2 }));
    QVERIFY(m_bus->send("set 1 chan1DataFlags auto"));
    QCOMPARE(m_client->read(1, "chan1DataFlags"), QVector<quint16>({ 1 }));
    QVERIFY(m_bus->send("set 4 chan0OutputCurrent 7.25"));
    QCOMPARE(m_bus->command("get 4 chan0OutputCurrent"), QStringLiteral("ok 7.25"));
}

// Follows one measurement through its status values: 1 when ready, 2 while it runs, 3 when
// finished, and 1 again after the acknowledgement is written.
void tst_SlotSim::steelMeasurement()
{
    // Thirty registers, zero except for the two fields below. The offsets 2 and 12 count registers
    // from the start of the block.
    quint16 words[30] = {};
    RegisterLayout::setFloat(reinterpret_cast<unsigned char*>(words), 2, 1.0f); // TimeMeasure
    RegisterLayout::setUInt32(reinterpret_cast<unsigned char*>(words), 12, 1); // SensorType
    const QVector<quint16> config(std::begin(words), std::end(words));
    QVERIFY(m_client->write(5, "chan2SteelCorrectionjValue", config));
    QCOMPARE(m_client->read(5, "chan2SteelCorrectionjValue", 30), config);
    QCOMPARE(m_client->read(5, "chan2SteelStatus"), QVector<quint16>({ 1 }));

    QVERIFY(m_bus->send("measure 5 2 3 1.5"));
    // Read straight after the start, because the status moves on to 3 by itself.
    QCOMPARE(m_client->read(5, "chan2SteelStatus"), QVector<quint16>({ 2 }));
    QTRY_COMPARE_WITH_TIMEOUT(
        m_client->read(5, "chan2SteelStatus"), QVector<quint16>({ 3 }), 10000);
    const float t = wordsFloat(m_client->read(5, "chan2TempSquare"));
    QVERIFY2(t > 1500.0f && t < 1700.0f, qPrintable(QString::number(t)));
    QVERIFY(wordsFloat(m_client->read(5, "chan2OxActivity")) > 0.0f);
    // 64 registers are 32 points. Array 4 therefore starts at point 4 * 32 = 128, and its last
    // entry, at word 62, is point 159.
    const QVector<quint16> curve = m_client->read(5, "chan2TEMParray4");
    QCOMPARE(curve.size(), 64);
    QCOMPARE(wordsFloat(curve, 0), float(1580 + 50 + 10)); // point 128: on the plateau
    QCOMPARE(wordsFloat(curve, 2 * 31), 32767.0f); // beyond the sampled points
    // The acknowledgement makes the input ready again.
    QVERIFY(m_client->write(5, "chan2VerificationRead", { 3 }));
    QCOMPARE(m_client->read(5, "chan2SteelStatus"), QVector<quint16>({ 1 }));
}

void tst_SlotSim::calibrationRuns()
{
    QVERIFY(m_client->write(1, "chan1SysOCR", { 1, 1 }));
    // Both words must read back as written while the run is still going on; the module clears them
    // itself when it ends, and the test waits up to 15 seconds for that.
    QCOMPARE(m_client->read(1, "chan1SysOCR", 2), QVector<quint16>({ 1, 1 }));
    QTRY_COMPARE_WITH_TIMEOUT(
        m_client->read(1, "chan1SysOCR", 2), QVector<quint16>({ 0, 0 }), 15000);
    // The whole calibration block in one read of 136 bytes.
    QCOMPARE(m_client->read(1, "chan1SysOCR", 68).size(), 68);
    QVERIFY(m_client->write(1, "chan1OCR3x1000", floatWords(2.5f)));
    QCOMPARE(wordsFloat(m_client->read(1, "chan1OCR3x1000")), 2.5f);
}

void tst_SlotSim::pacedReplyTakesWireTime()
{
    // A bus of its own, started with the second argument true, so the shared simulator keeps its
    // own timing.
    SimBus paced({ "1=STEEL" }, true);
    QVERIFY2(paced.start(), qPrintable(paced.errorString()));
    Client client(paced.devicePath());
    QVERIFY(client.ok());
    QCOMPARE(client.read(1, "chan0TEMParray0", 122).size(), 122);
    // 122 registers make 3 header bytes, 244 data bytes and 2 CRC bytes: 249. Waiting for this
    // frame makes sure the loop below has a reply to check.
    QVERIFY(paced.waitForFrame([](const SimFrame& f) { return f.reply && f.raw.size() == 249; }));
    for (const SimFrame& f : paced.frames()) {
        if (!f.reply)
            continue;
        // 249 bytes at 115200 8N1 take 21.6 ms on the wire.
        QVERIFY2(f.endUs - f.timeUs >= 20000, qPrintable(QString::number(f.endUs - f.timeUs)));
    }
}

// A late module holds its own answer, not the line: another slot asked in
// the meantime answers at once, and the late answer follows in its time.
void tst_SlotSim::lateReplyHoldsOnlyItsSlot()
{
    m_bus->markFrames();
    QVERIFY(m_bus->send("delay 2 400"));
    // 100 ms is well below the 400 ms delay, so the client gives up on slot 2 while the answer is
    // still pending, and slot 1 has to answer within the same short time.
    modbus_set_response_timeout(m_client->ctx(), 0, 100000);
    // A failed QVERIFY returns from the function early. The guard still clears the delays and
    // restores the 500 ms that the other tests count on.
    auto restore = qScopeGuard([this] {
        m_bus->send("delay * 0");
        modbus_set_response_timeout(m_client->ctx(), 0, 500000);
    });
    QVERIFY(m_client->read(2, "deviceType").isEmpty());
    QCOMPARE(m_client->lastErrno, int(ETIMEDOUT));
    QCOMPARE(m_client->read(1, "deviceType"), QVector<quint16>({ 1 }));
    // Finds the first reply of slot 2 since the mark and copies it out, so the checks after the
    // wait can use its times and note.
    auto lateReply = [this](SimFrame* out) {
        for (const SimFrame& f : m_bus->framesSinceMark())
            if (f.reply && f.slave == 2) {
                *out = f;
                return true;
            }
        return false;
    };
    SimFrame late;
    QTRY_VERIFY_WITH_TIMEOUT(lateReply(&late), 10000);
    QVERIFY2(late.note.contains(QLatin1String("late")), qPrintable(late.note));
    const QList<SimFrame> frames = m_bus->framesSinceMark();
    QVERIFY(!frames.isEmpty() && !frames.first().reply && frames.first().slave == 2);
    // Both times come from the simulator's log, in microseconds, so the client's own delays play
    // no part.
    QVERIFY(late.timeUs - frames.first().timeUs >= 400000);
    // The late answer may lie unread on the client's side and would be taken for the reply to the
    // next request.
    modbus_flush(m_client->ctx());
}

void tst_SlotSim::replyDelay()
{
    m_bus->markFrames();
    QVERIFY(m_bus->send("delay 2 150"));
    QCOMPARE(m_client->read(2, "deviceType"), QVector<quint16>({ 2 }));
    QVERIFY(m_bus->send("delay 2 900")); // beyond the client's 500 ms
    QVERIFY(m_client->read(2, "deviceType").isEmpty());
    QCOMPARE(m_client->lastErrno, int(ETIMEDOUT));
    // Clears the delay for new requests. The answer already held back for 900 ms still comes,
    // which is why the test waits for it below.
    QVERIFY(m_bus->send("delay * 0"));
    // The late reply is gone once the simulator has logged it as sent, and
    // its last byte is a moment old.
    auto lateReplySent = [this] {
        int n = 0;
        for (const SimFrame& f : m_bus->framesSinceMark())
            if (f.reply && ++n == 2)
                return SimBus::monotonicUs() > qMax(f.timeUs, f.endUs) + 20000;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(lateReplySent(), 10000);
    modbus_flush(m_client->ctx());
    QCOMPARE(m_client->read(2, "deviceType"), QVector<quint16>({ 2 }));

    const QList<SimFrame> frames = m_bus->framesSinceMark();
    QVERIFY(frames.size() >= 2);
    QVERIFY(!frames[0].reply && frames[1].reply);
    // Frames 0 and 1 are the first request and its reply. The limit is 140 ms for a delay of 150
    // ms, which allows for some spread in the timestamps.
    const qint64 waited = frames[1].timeUs - frames[0].timeUs;
    QVERIFY2(waited >= 140000, qPrintable(QString::number(waited)));
}

// Runs the simulator without socat: it makes the pseudo-terminal itself and puts a link to it at
// the given path. On terminate it must exit with code 0 and take the link away.
void tst_SlotSim::ownPseudoTerminal()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath("bus");
    const QString reports = dir.filePath("sanitizer");
    QProcess sim;
    sim.setProcessChannelMode(QProcess::MergedChannels);
    sim.setProcessEnvironment(ChildReports::environment(reports));
    sim.start(QStringLiteral(RAVELSTOCK_SIMULATOR), { "--create-pty", link, "--slot", "3=6DI6RO" });
    QVERIFY(sim.waitForStarted(10000));
    // The link shows that the line is ready, so no client opens it earlier.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(link), 10000);
    for (int round = 0; round < 2; ++round) { // the line survives the recorder reopening it
        // Lives for one round. Its destructor closes the line, so the second round is a real
        // reopening.
        Client client(link);
        QVERIFY(client.ok());
        QCOMPARE(client.read(3, "deviceType"), QVector<quint16>({ 4 }));
    }
    sim.terminate();
    QVERIFY(sim.waitForFinished(10000));
    ChildReports::check(reports, QStringLiteral("slot-module simulator"));
    QCOMPARE(sim.exitCode(), 0);
    // exists() follows a link and is false when the target is gone, so a link left dangling is
    // caught by isSymLink().
    QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
}

// Each message is a fragment looked for in the simulator's output, so the wording around it may
// change without breaking the test.
void tst_SlotSim::badCommandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown type") << QStringList { "--device", "/dev/null", "--slot", "1=9AI" }
                                  << "unknown module type 9AI";
    QTest::newRow("type code 8") << QStringList { "--device", "/dev/null", "--slot", "1=8" }
                                 << "unknown module type 8";
    QTest::newRow("slot 7") << QStringList { "--device", "/dev/null", "--slot", "7=4AI" }
                            << "no slot 7";
    QTest::newRow("no equals") << QStringList { "--device", "/dev/null", "--slot", "4AI" }
                               << "bad slot 4AI";
    QTest::newRow("no device") << QStringList { "--slot", "1=4AI" } << "exactly one of";
    QTest::newRow("unknown option")
        << QStringList { "--device", "/dev/null", "--baud" } << "unknown argument --baud";
    QTest::newRow("missing device")
        << QStringList { "--device", "/nonexistent/tty" } << "cannot open";
}

void tst_SlotSim::badCommandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QProcess p;
    // Merges both streams, so the message is found whether it went to standard output or standard
    // error.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(RAVELSTOCK_SIMULATOR), args);
    // A simulator that accepted the arguments and kept running would fail here.
    QVERIFY(p.waitForFinished(20000));
    // A crash can also give a non-zero code, so a normal exit is required first.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY(p.exitCode() != 0);
    QVERIFY2(p.readAll().contains(message.toUtf8()), qPrintable(message));
}

// Runs with a QCoreApplication: there is an event loop for the processes and timers but no need
// for a display.
QTEST_GUILESS_MAIN(tst_SlotSim)
#include "tst_slotsim.moc"
