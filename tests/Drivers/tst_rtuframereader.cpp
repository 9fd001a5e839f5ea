/*
 * Feeds a frame reader with Modbus RTU bytes cut up as a serial line might deliver them, and
 * checks which frames come out. Bytes go in through append, and takeFrame is then called until it
 * returns false, each frame coming out without its CRC. Passing true as its second argument says
 * the line has gone quiet, so an unfinished start is given up instead of waited for. The length
 * rule and the question whether a given reply is still on its way are tested separately.
 */
#include "Drivers/cRtuFrameReader.h"
#include "support/RtuFrames.h"

#include <QtTest>

using namespace RtuFrames;

namespace {

QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}

// A frame as the line carries it, and as the reader hands it on (no CRC).
QByteArray line(const char* h)
{
    // The CRC adds two bytes: line("058302") is five bytes long.
    return withCrc(hex(h));
}

} // namespace

class tst_rtuframereader : public QObject
{
    Q_OBJECT

private slots:
    void frames_data();
    void frames();
    void lengths_data();
    void lengths();
    void replyStillComing();
};

void tst_rtuframereader::frames_data()
{
    QTest::addColumn<QList<QByteArray>>("reads"); // as the line hands them over
    QTest::addColumn<bool>("quietAfter"); // the line then goes quiet
    QTest::addColumn<QList<QByteArray>>("expected");

    const QByteArray read = line("05030400013dcc"); // FC3, two registers
    const QByteArray other = line("0603020042");
    QTest::newRow("a whole read reply")
        << QList<QByteArray> { read } << false << QList<QByteArray> { hex("05030400013dcc") };
    QTest::newRow("two frames back to back")
        << QList<QByteArray> { read + other } << false
        << QList<QByteArray> { hex("05030400013dcc"), hex("0603020042") };
    // The nine bytes arrive as 1, 4 and 4, so the first read does not even hold the function code.
    QTest::newRow("a frame split across three reads") << QList<QByteArray> { read.left(1),
        read.mid(1, 4), read.mid(5) } << false << QList<QByteArray> { hex("05030400013dcc") };
    // The garbage starts with 0x00, which is no slave address, so the reader has to search forward
    // for the real start.
    QTest::newRow("garbage before") << QList<QByteArray> { hex("00a513") + read } << false
                                    << QList<QByteArray> { hex("05030400013dcc") };
    QByteArray bad = read;
    // XOR with a nonzero value always changes the byte, so the CRC is certain to be wrong.
    bad[bad.size() - 1] = char(bad.at(bad.size() - 1) ^ 0x5A);
    QTest::newRow("a bad CRC, then a good frame")
        << QList<QByteArray> { bad, other } << false << QList<QByteArray> { hex("0603020042") };
    // 0x83 is function 3 with the top bit set; the byte after it is the exception code, not a byte
    // count.
    QTest::newRow("an exception frame")
        << QList<QByteArray> { line("058302") } << false << QList<QByteArray> { hex("058302") };
    QTest::newRow("write echoes, 6 and 16")
        << QList<QByteArray> { line("05060009beef") + line("051000c80003") } << false
        << QList<QByteArray> { hex("05060009beef"), hex("051000c80003") };
    // One byte too many in front and one missing at the end leave the length at nine, so the frame
    // must be recognised by its first CRC byte alone.
    QTest::newRow("a stray 0xFF, the last CRC byte lost")
        << QList<QByteArray> { strayLed(read) } << false
        << QList<QByteArray> { hex("05030400013dcc") };
    // Here both CRC bytes are present, and the second must not get in the way of the frame that
    // follows.
    QTest::newRow("a stray 0xFF before a whole frame, then another")
        << QList<QByteArray> { QByteArray(1, char(0xFF)) + read + other } << false
        << QList<QByteArray> { hex("05030400013dcc"), hex("0603020042") };
    // A start claiming 240 data bytes, then a reply, the line not yet quiet.
    QTest::newRow("a long start that never ends hides no frame")
        << QList<QByteArray> { hex("0103f0"), other } << false
        << QList<QByteArray> { hex("0603020042") };
    // Half-duplex: the master's own request heard before the reply.
    QTest::newRow("a request heard, then the reply")
        << QList<QByteArray> { readRequest(5, 100, 2) + read } << false
        << QList<QByteArray> { hex("05030400013dcc") };
    // Six of nine bytes came; with the line quiet they are dropped and nothing is reported.
    QTest::newRow("a cut reply, the line quiet")
        << QList<QByteArray> { read.left(6) } << true << QList<QByteArray> {};
    // The cut start still wants three bytes and takes them from the next frame. When its CRC then
    // fails, the search must resume inside the bytes already held, or the second frame would be
    // lost with the first.
    QTest::newRow("a cut reply, then the next frame") << QList<QByteArray> { read.left(6),
        other } << false << QList<QByteArray> { hex("0603020042") };
    // 0xfa announces 250 data bytes, so the frame is 3 + 250 + 2 = 255 bytes long and arrives as
    // 100 and 155.
    QByteArray longest = hex("0103fa");
    for (int i = 0; i < 250; ++i)
        longest.append(char(i));
    QTest::newRow("the longest reply, 250 data bytes, in two reads")
        << QList<QByteArray> { withCrc(longest).left(100), withCrc(longest).mid(100) } << false
        << QList<QByteArray> { longest };
    // These bytes all lie from 0xa0 to 0xaf, above 0x90, the exception form of function 16, so
    // none can serve as a function code.
    QTest::newRow("noise only") << QList<QByteArray> { hex("a5a4a7a6a1a0a3a2adacafae") } << true
                                << QList<QByteArray> {};
}

void tst_rtuframereader::frames()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(bool, quietAfter);
    QFETCH(QList<QByteArray>, expected);
    cRtuFrameReader reader;
    QList<QByteArray> got;
    QByteArray frame;
    for (const QByteArray& r : qAsConst(reads)) {
        reader.append(r);
        // Emptied after every read, since one read can complete several frames.
        while (reader.takeFrame(&frame))
            got << frame;
    }
    // Quiet is declared only after the last read; earlier it would discard a frame still split
    // between reads.
    while (quietAfter && reader.takeFrame(&frame, true))
        got << frame;
    QCOMPARE(got, expected);
    // After quiet, no rest may stay behind to be taken for the start of a later frame.
    if (quietAfter)
        QCOMPARE(reader.waiting(), 0);
}

void tst_rtuframereader::lengths_data()
{
    QTest::addColumn<QByteArray>("head");
    // The whole frame with its CRC; -1 means no frame can start like this, 0 that more bytes are
    // needed to tell.
    QTest::addColumn<int>("length");
    // Address, function and count, 3 data bytes and 2 of CRC: 3 + 3 + 2 = 8.
    QTest::newRow("FC1, 3 bytes of coils") << hex("010103") << 8;
    // 0xf7 is 247, the highest slave address; 248 is refused below.
    QTest::newRow("FC4, 4 bytes") << hex("f70404") << 9;
    // Registers are two bytes each, so an odd count cannot belong to a register reply.
    QTest::newRow("FC3, odd byte count") << hex("010303") << -1;
    QTest::newRow("FC3, no bytes") << hex("010300") << -1;
    QTest::newRow("FC3, 251 bytes") << hex("0103fb") << -1;
    // A write echo has a fixed length, so two bytes are enough to know it.
    QTest::newRow("FC15 echo") << hex("010f") << 8;
    QTest::newRow("FC6 exception") << hex("0186") << 5;
    QTest::newRow("function 7") << hex("0107") << -1;
    QTest::newRow("exception of function 7") << hex("0187") << -1;
    QTest::newRow("address 0") << hex("000302") << -1;
    QTest::newRow("address 248") << hex("f80302") << -1;
    QTest::newRow("too few bytes to tell") << hex("0103") << 0;
}

void tst_rtuframereader::lengths()
{
    QFETCH(QByteArray, head);
    QFETCH(int, length);
    QCOMPARE(cRtuFrameReader::frameLength(head.constData(), head.size()), length);
}

// What tells a reply still coming from one that ended or never began.
void tst_rtuframereader::replyStillComing()
{
    cRtuFrameReader reader;
    QVERIFY(!reader.startsFrameOf(5, 3));
    // Four of nine bytes: address, function, byte count and the first data byte.
    reader.append(line("05030400013dcc").left(4));
    QByteArray frame;
    QVERIFY(!reader.takeFrame(&frame));
    QVERIFY(reader.startsFrameOf(5, 3));
    QVERIFY(!reader.startsFrameOf(6, 3));
    QVERIFY(!reader.startsFrameOf(5, 4));
    // Quiet gives up the partial reply, which is why the same question is answered with no just
    // after.
    QVERIFY(!reader.takeFrame(&frame, true));
    QVERIFY(!reader.startsFrameOf(5, 3));
    // Its exception, behind a stray 0xFF.
    reader.append(hex("ff0583"));
    QVERIFY(!reader.takeFrame(&frame));
    // The exception 0x83 counts as an answer to function 3, and the stray byte in front does not
    // hide it.
    QVERIFY(reader.startsFrameOf(5, 3));
}

// Nothing here needs a display or a serial device; the reader works on bytes in memory.
QTEST_GUILESS_MAIN(tst_rtuframereader)
#include "tst_rtuframereader.moc"
