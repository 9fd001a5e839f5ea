/*
 * Checks the conversions from a module's raw numbers to display text: type code to name, error
 * bits to a list of names, packed version to dotted text, and seconds since 1970 to a date. The
 * first three depend on their argument alone; the date also depends on the process time zone,
 * which its test changes and puts back.
 */
#include "Modules/cModuleInfoText.h"

#include <QtTest>

#include <ctime>

// What the slot module page shows for a module object's values.
class tst_moduleinfotext : public QObject
{
    Q_OBJECT

private slots:
    void typeName_data();
    void typeName();
    void errorNames_data();
    void errorNames();
    void versionText();
    void releaseDate_data();
    void releaseDate();
};

void tst_moduleinfotext::typeName_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    // Code 0 gives an empty name, while codes outside 0 to 7, on either side, share one fallback
    // text.
    QTest::newRow("0") << 0 << "";
    QTest::newRow("1") << 1 << "4AI";
    QTest::newRow("2") << 2 << "8RP";
    QTest::newRow("3") << 3 << "STEEL";
    QTest::newRow("4") << 4 << "6DI6RO";
    QTest::newRow("5") << 5 << "4AO";
    QTest::newRow("6") << 6 << "4PO";
    QTest::newRow("7") << 7 << "TABLO";
    QTest::newRow("8") << 8 << "НЕИЗВВЕСТНО";
    QTest::newRow("-1") << -1 << "НЕИЗВВЕСТНО";
}

void tst_moduleinfotext::typeName()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    QCOMPARE(cModuleInfoText::typeName(code), name);
}

void tst_moduleinfotext::errorNames_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("none") << 0 << QStringList();
    QTest::newRow("bit 0") << 0x0001 << QStringList { "MODEL" };
    // 0x0188 is 0x100 + 0x80 + 0x08; the names come out from the lowest bit up.
    QTest::newRow("bits 3, 7, 8") << 0x0188 << QStringList { "CRC32", "MODEL_CHECK", "REZERV" };
    QTest::newRow("bit 15") << 0x8000 << QStringList { "RESERVE" };
    QStringList all { "MODEL", "SERIAL", "FACTORY", "CRC32", "MODE", "ADDRESS", "SPEED",
        "MODEL_CHECK", "REZERV" };
    // Bits 9 to 15 each add their own entry, so equal names are not merged and a full word gives
    // 16 entries.
    for (int i = 0; i < 7; ++i)
        all << "RESERVE";
    QTest::newRow("all") << 0xFFFF << all;
}

void tst_moduleinfotext::errorNames()
{
    QFETCH(int, bits);
    QFETCH(QStringList, names);
    QCOMPARE(cModuleInfoText::errorNames(quint16(bits)), names);
}

void tst_moduleinfotext::versionText()
{
    QCOMPARE(cModuleInfoText::versionText(0x01020304u), QStringLiteral("1.2.3.4"));
    QCOMPARE(cModuleInfoText::versionText(0u), QStringLiteral("0.0.0.0"));
    // The highest byte comes first and is read as unsigned: FF shows as 255, not -1.
    QCOMPARE(cModuleInfoText::versionText(0xFF00FE01u), QStringLiteral("255.0.254.1"));
}

void tst_moduleinfotext::releaseDate_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<uint>("seconds");
    QTest::addColumn<QString>("date");
    QTest::newRow("epoch, UTC") << QByteArray("UTC0") << 0u << "01.01.1970";
    // 2023-11-14 22:13:20 UTC is already the 15th ten hours east.
    QTest::newRow("UTC") << QByteArray("UTC0") << 1700000000u << "14.11.2023";
    // POSIX zone strings count hours west of UTC, so -10 means ten hours east.
    QTest::newRow("UTC+10") << QByteArray("<+10>-10") << 1700000000u << "15.11.2023";
    QTest::newRow("UTC-5, epoch") << QByteArray("<-05>5") << 0u << "31.12.1969";
}

void tst_moduleinfotext::releaseDate()
{
    QFETCH(QByteArray, zone);
    QFETCH(uint, seconds);
    QFETCH(QString, date);
    // An unset TZ and an empty one both read back as an empty array, so whether it was set is kept
    // apart.
    const bool had = qEnvironmentVariableIsSet("TZ");
    const QByteArray old = qgetenv("TZ");
    qputenv("TZ", zone);
    tzset();
    const QString shown = cModuleInfoText::releaseDate(seconds);
    if (had)
        qputenv("TZ", old);
    else
        qunsetenv("TZ");
    // The old zone is restored before the comparison, because a failing QCOMPARE returns at once
    // and would leave later rows in the wrong zone.
    tzset();
    QCOMPARE(shown, date);
}

QTEST_APPLESS_MAIN(tst_moduleinfotext)
#include "tst_moduleinfotext.moc"
