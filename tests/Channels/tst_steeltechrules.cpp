/*
 * Feeds records with different NumTech values to cSteelTechRules::acceptableInput() and compares
 * both the verdict and the reason it reports. Each row carries one expected text that serves
 * twice: empty means accepted with no reason, otherwise the record must be refused with exactly
 * that text.
 */
#include "Channels/cSteelTechRules.h"

#include <QJsonArray>
#include <QtTest>

// The input record a PC sends for one steel input, checked before anything is
// applied: of the twelve technologies only numbers 0 to 11 exist.
class tst_steeltechrules : public QObject
{
    Q_OBJECT

private slots:
    void inputRecord_data();
    void inputRecord();
};

void tst_steeltechrules::inputRecord_data()
{
    QTest::addColumn<QJsonValue>("numTech");
    QTest::addColumn<QString>("why"); // empty: accepted
    QTest::newRow("technology 0") << QJsonValue(0) << QString();
    QTest::newRow("technology 11") << QJsonValue(11) << QString();
    QTest::newRow("technology 12") << QJsonValue(12) << QStringLiteral("NumTech");
    QTest::newRow("technology -1") << QJsonValue(-1) << QStringLiteral("NumTech");
    QTest::newRow("technology 2.5") << QJsonValue(2.5) << QStringLiteral("NumTech");
    QTest::newRow("technology as text")
        << QJsonValue(QStringLiteral("3")) << QStringLiteral("NumTech");
}

void tst_steeltechrules::inputRecord()
{
    QFETCH(QJsonValue, numTech);
    QFETCH(QString, why);
    // Only NumTech varies. The other fields hold values that pass in the accepted rows, so a
    // refusal can come from NumTech alone.
    const QJsonObject record { { QStringLiteral("NumTech"), numTech },
        { QStringLiteral("NumSmelt"), 15 },
        { QStringLiteral("Relays"), QJsonArray { 0, -1, 7, -1 } } };
    QString reason;
    QCOMPARE(cSteelTechRules::acceptableInput(record, 8, &reason), why.isEmpty());
    QCOMPARE(reason, why);
}

QTEST_GUILESS_MAIN(tst_steeltechrules)
#include "tst_steeltechrules.moc"
