/*
 * Runs two table-driven tests on Intel HEX text: one turns a single line into a fixed-size binary
 * frame, the other judges a whole file and returns a verdict, a record count and an error text.
 * QtTest calls each _data slot first and then its partner once per row, so a new case needs only a
 * new row. The rows share no state, and the tests run without an application object.
 */
#include "Modules/cFirmwareHex.h"

#include <QtTest>

// Frames as the module's loader takes them, and the check a file passes
// before any of it is sent.
class tst_firmwarehex : public QObject
{
    Q_OBJECT

private slots:
    void frame_data();
    void frame();
    void check_data();
    void check();
};

void tst_firmwarehex::frame_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("frameHex");

    // A frame is 22 bytes, so 44 hex digits: here the mark 3a, five decoded bytes and 16 zero
    // bytes of fill. The expected digits are lower case because QByteArray::toHex writes them so.
    QTest::newRow("end-of-file record, CR LF")
        << QByteArray(":00000001FF\r\n") << QByteArray("3a00000001ff") + QByteArray(32, '0');
    QTest::newRow("blank line") << QByteArray("\r\n") << QByteArray("3a") + QByteArray(42, '0');
    QTest::newRow("16 data bytes") << QByteArray(":10010000214601360121470136007EFE09D2190140\r\n")
                                   << QByteArray("3a10010000214601360121470136007efe09d2190140");
    QTest::newRow("lower-case digits")
        << QByteArray(":10010000214601360121470136007efe09d2190140\n")
        << QByteArray("3a10010000214601360121470136007efe09d2190140");
    QTest::newRow("short record, zero fill") << QByteArray(
        ":0300300002337A1E\r\n") << QByteArray("3a0300300002337a1e") + QByteArray(26, '0');
    // The mark takes one byte and leaves 21: four header bytes and 17 data bytes use them up, so
    // the checksum 55 is cut off. frame() does this silently; check() is what refuses such a
    // record.
    QTest::newRow("17 data bytes: first 21 bytes only")
        << QByteArray(":110100000102030405060708090A0B0C0D0E0F101155\r\n")
        << QByteArray("3a110100000102030405060708090a0b0c0d0e0f1011");
}

void tst_firmwarehex::frame()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, frameHex);
    const QByteArray out = cFirmwareHex::frame(line);
    QCOMPARE(out.size(), 22);
    QCOMPARE(out.toHex(), frameHex);
}

void tst_firmwarehex::check_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("errorPart");

    const QByteArray data1(":10010000214601360121470136007EFE09D2190140\r\n");
    const QByteArray data2(":0300300002337A1E\r\n");
    const QByteArray eof(":00000001FF\r\n");

    // The count includes the end-of-file record: two data records and the end make 3.
    QTest::newRow("good") << data1 + data2 + eof << true << 3 << QString();
    QTest::newRow("good, LF only, no final line end")
        << QByteArray(":0300300002337A1E\n:00000001FF") << true << 2 << QString();
    QTest::newRow("lower case") << data1.toLower() + eof << true << 2 << QString();
    QTest::newRow("blank lines after the end") << data2 + eof + "\r\n\r\n"
                                               << true << 2 << QString();
    QTest::newRow("empty file") << QByteArray() << false << 0 << QString("конца файла");
    QTest::newRow("no end-of-file record") << data1 + data2 << false << 0 << QString("конца файла");
    // The bytes of a record must add up to 0 modulo 256: with 1E this one sums to 0x100, with 1F
    // to 0x101.
    QTest::newRow("bad checksum") << QByteArray(":0300300002337A1F\r\n") + eof << false << 0
                                  << QString("строка 1: неверная контрольная сумма");
    QTest::newRow("not hex") << QByteArray(":0300300002337G1E\r\n") + eof << false << 0
                             << QString("шестнадцатеричный");
    QTest::newRow("odd digit count")
        << QByteArray(":0300300002337A1\r\n") + eof << false << 0 << QString("длина записи");
    // The checksum fits the changed length byte (04 with 1D still sums to 0x100), so only the
    // length can cause the refusal.
    QTest::newRow("length field disagrees")
        << QByteArray(":0400300002337A1D\r\n") + eof << false << 0 << QString("не совпадает");
    QTest::newRow("17 data bytes")
        << QByteArray(":110100000102030405060708090A0B0C0D0E0F101155\r\n") + eof << false << 0
        << QString("16 байт");
    QTest::newRow("no record mark")
        << QByteArray("0300300002337A1E\r\n") + eof << false << 0 << QString("':'");
    QTest::newRow("blank line inside")
        << data2 + "\r\n" + eof << false << 0 << QString("строка 2: пустая строка");
    QTest::newRow("record after the end")
        << eof + data2 << false << 0 << QString("строка 2: запись после конца файла");
    QTest::newRow("unknown record type")
        << QByteArray(":00000006FA\r\n") + eof << false << 0 << QString("тип записи");
}

void tst_firmwarehex::check()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, ok);
    QFETCH(int, records);
    QFETCH(QString, errorPart);
    const cFirmwareHex::Check c = cFirmwareHex::check(content);
    QCOMPARE(c.ok, ok);
    if (ok) {
        // Failing rows hold 0 here just to fill the column; their count is not compared.
        QCOMPARE(c.records, records);
        QVERIFY(c.error.isEmpty());
    } else {
        QVERIFY2(c.error.contains(errorPart), qPrintable(c.error));
    }
}

QTEST_APPLESS_MAIN(tst_firmwarehex)
#include "tst_firmwarehex.moc"
