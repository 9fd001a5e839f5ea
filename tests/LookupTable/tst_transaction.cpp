/*
 * Checks the Transaction record and the two CRC-16 functions. A Transaction carries a direction,
 * slot, offset and count beside a fixed payload, whose accessors take an index in 16-bit words and
 * store 32-bit values low word first. An access that does not fit the payload is dropped whole on
 * writing and gives zero or a null array on reading.
 */
#include "LookupTable/Transaction.h"
#include "LookupTable/crc16.h"

#include <QtTest>

#include <cmath>
#include <cstring>

class tst_Transaction : public QObject
{
    Q_OBJECT
private slots:
    void defaults();
    void copiesWholePayload();
    void floatOneLowWordFirst();
    void valuesRoundTrip();
    void outsidePayloadIgnored();
    void crcCheckValue_data();
    void crcCheckValue();
};

void tst_Transaction::defaults()
{
    const Transaction t;
    QCOMPARE(int(t.dir), int(READ));
    QCOMPARE(int(t.slot), 0);
    QCOMPARE(int(t.offset), 0xFFFF);
    QCOMPARE(t.count, 0);
    for (unsigned char b : t.data)
        QCOMPARE(int(b), 0);

    const Transaction w(WRITE, 3, 9000);
    QCOMPARE(int(w.dir), 1);
    QCOMPARE(int(w.slot), 3);
    QCOMPARE(int(w.offset), 9000);
    QCOMPARE(w.count, 0);
    for (unsigned char b : w.data)
        QCOMPARE(int(b), 0);
}

void tst_Transaction::copiesWholePayload()
{
    Transaction a(WRITE, 2, 1011);
    a.count = 14;
    // i * 7 + 1 cut to a byte repeats only after 256 steps, so a shifted or shortened copy shows.
    // The count of 14 must not limit how much is copied.
    for (int i = 0; i < Transaction::payloadSize; ++i)
        a.data[i] = static_cast<unsigned char>(i * 7 + 1);
    const Transaction b(a);
    Transaction c;
    c = a;
    for (const Transaction* t : { &b, static_cast<const Transaction*>(&c) }) {
        QCOMPARE(int(t->dir), 1);
        QCOMPARE(int(t->slot), 2);
        QCOMPARE(int(t->offset), 1011);
        QCOMPARE(t->count, 14);
        QCOMPARE(std::memcmp(t->data, a.data, Transaction::payloadSize), 0);
    }
}

// 1.0f has the bits 0x3F800000, so the low word 0x0000 sits at index 0 and 0x3F80 at index 1.
void tst_Transaction::floatOneLowWordFirst()
{
    Transaction t;
    t.setFloat(0, 1.0f);
    QCOMPARE(t.word(0), quint16(0x0000));
    QCOMPARE(t.word(1), quint16(0x3F80));
    // As a native 32-bit value on a little-endian host.
    quint32 native;
    std::memcpy(&native, t.data, 4);
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        QCOMPARE(native, quint32(0x3F800000));
    QCOMPARE(t.floatAt(0), 1.0f);
}

void tst_Transaction::valuesRoundTrip()
{
    Transaction t;
    // The values lie side by side without overlap: word 0, words 1 and 2, 3 and 4, 5 and 6, the 12
    // bytes in words 7 to 12, then 13 and 14.
    t.setWord(0, 0xBEEF);
    t.setUInt32(1, 0x12345678u);
    t.setInt32(3, -2);
    t.setFloat(5, -1535.25f);
    const unsigned char block[12] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
    t.setBlock(7, block, 12);
    QCOMPARE(t.word(0), quint16(0xBEEF));
    QCOMPARE(t.word(1), quint16(0x5678));
    QCOMPARE(t.word(2), quint16(0x1234));
    QCOMPARE(t.uint32At(1), 0x12345678u);
    QCOMPARE(t.int32At(3), -2);
    QCOMPARE(t.floatAt(5), -1535.25f);
    QCOMPARE(t.block(7, 12), QByteArray(reinterpret_cast<const char*>(block), 12));
    t.setFloat(13, std::nanf(""));
    QVERIFY(std::isnan(t.floatAt(13)));
}

void tst_Transaction::outsidePayloadIgnored()
{
    Transaction t;
    t.setWord(122, 1);
    // Word 121 is the last one. A 32-bit value there would need word 122 too, and must not leave
    // its lower half behind.
    t.setUInt32(121, 1);
    t.setFloat(-1, 1.0f);
    const char bytes[4] = { 1, 2, 3, 4 };
    t.setBlock(121, bytes, 4);
    for (unsigned char b : t.data)
        QCOMPARE(int(b), 0);
    QCOMPARE(t.word(122), quint16(0));
    QCOMPARE(t.uint32At(121), 0u);
    QVERIFY(t.block(120, 8).isNull());
    t.setWord(121, 0x0102);
    QCOMPARE(t.word(121), quint16(0x0102));
}

void tst_Transaction::crcCheckValue_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("crc");
    QTest::newRow("check value") << QByteArray("123456789") << 0x4B37;
    QTest::newRow("empty") << QByteArray() << 0xFFFF;
    // Read of 16 registers from 0 at slave 1, as sent on the wire: 01 03 00 00 00 10 44 06.
    QTest::newRow("read request") << QByteArray::fromHex("010300000010") << 0x0644;
    QTest::newRow("single zero") << QByteArray(1, '\0') << 0x40BF;
}

// Both functions must give the same CRC. It goes on the wire low byte first, so 44 06 is expected
// as 0x0644. Empty input leaves the starting value 0xFFFF.
void tst_Transaction::crcCheckValue()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, crc);
    QCOMPARE(int(crc16(bytes.constData(), quint16(bytes.size()))), crc);
    QCOMPARE(int(ravelstock_crc16(
                 reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()))),
        crc);
}

QTEST_GUILESS_MAIN(tst_Transaction)
#include "tst_transaction.moc"
