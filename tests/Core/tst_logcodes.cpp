/*
 * Writes one log entry for each listed pair of kind and category and checks the numbers that reach
 * Log.txt, both as parsed JSON and as raw bytes. The data rows set the cLogger enumerators against
 * literal numbers, so renumbering an enumerator fails here even though the code still compiles.
 */
#include "Core/cLogger.h"
#include "support/TempRoot.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// The named kinds and categories write the numbers the log file has always
// held: the journal, the messages window and the PC read them back.
class tst_logcodes : public QObject
{
    Q_OBJECT

private slots:
    void storedNumbers_data();
    void storedNumbers();
};

// The stored columns are written as literals on purpose: deriving them from the enumerators would
// make the comparison true by definition.
void tst_logcodes::storedNumbers_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("storedKind");
    QTest::addColumn<int>("storedCategory");
    QTest::newRow("setpoint trip")
        << int(cLogger::KindSetpoint) << int(cLogger::CategoryAlarm) << 1 << 2;
    QTest::newRow("setpoint added")
        << int(cLogger::KindSetpoint) << int(cLogger::CategoryService) << 1 << 4;
    QTest::newRow("copy failed") << int(cLogger::KindInfo) << int(cLogger::CategoryFailure) << 2
                                 << 0;
    QTest::newRow("group added") << int(cLogger::KindInfo) << int(cLogger::CategoryStructure) << 2
                                 << 3;
    QTest::newRow("login") << int(cLogger::KindInfo) << int(cLogger::CategoryService) << 2 << 4;
    QTest::newRow("copy done") << int(cLogger::KindInfo) << int(cLogger::CategoryDevice) << 2 << 5;
    QTest::newRow("input state") << int(cLogger::KindChannel) << int(cLogger::CategoryFailure) << 3
                                 << 0;
    QTest::newRow("steel result") << int(cLogger::KindDevice) << int(cLogger::CategorySteel) << 4
                                  << 1;
    QTest::newRow("program started")
        << int(cLogger::KindDevice) << int(cLogger::CategoryDevice) << 4 << 5;
    QTest::newRow("network applied")
        << int(cLogger::KindNetwork) << int(cLogger::CategoryService) << 5 << 4;
    QTest::newRow("write failed") << int(cLogger::KindError) << int(cLogger::CategoryFailure) << 8
                                  << 0;
    QTest::newRow("read failed") << int(cLogger::KindError) << int(cLogger::CategoryService) << 8
                                 << 4;
}

void tst_logcodes::storedNumbers()
{
    QFETCH(int, kind);
    QFETCH(int, category);
    QFETCH(int, storedKind);
    QFETCH(int, storedCategory);
    TempRoot root;
    cLogger log;
    log.addMess(QStringLiteral("событие"), kind, category);
    // Writes the queue at once, so the test does not depend on the logger's timer.
    log.writeMess();
    QByteArray line = root.read("Log.txt");
    QVERIFY(line.endsWith('\n'));
    // Drops the final line feed, so that one found afterwards means the entry was split over
    // several lines.
    line.chop(1);
    QVERIFY2(!line.contains('\n'), line.constData());
    const QJsonObject entry = QJsonDocument::fromJson(line).object();
    QCOMPARE(entry.value("M").toString(), QStringLiteral("событие"));
    // The fallback of -1 matters because 0 is a valid category: a missing key would otherwise pass
    // for CategoryFailure.
    QCOMPARE(entry.value("S").toInt(-1), storedKind);
    QCOMPARE(entry.value("C").toInt(-1), storedCategory);
    // Plain integers, as the file has always held them.
    QVERIFY(line.contains("\"S\":" + QByteArray::number(storedKind) + ","));
    // Relies on the keys being in alphabetical order, C first and S followed by T. That is why one
    // check is anchored at the start and the other expects a comma.
    QVERIFY(line.startsWith("{\"C\":" + QByteArray::number(storedCategory) + ","));
}

QTEST_GUILESS_MAIN(tst_logcodes)
#include "tst_logcodes.moc"
