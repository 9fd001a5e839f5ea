/*
 * Checks the starting state of the global registry and of the plain records kept in it: empty
 * lists, default values of new groups and diagrams, copying of a counter, date and time formats,
 * and the steel tables. The registry objects are globals shared by the whole process, so tests
 * that expect untouched state depend on nothing having filled them earlier.
 */
#include "Core/cLogger.h"
#include "Core/registry.h"

#include <QtTest>

class tst_registry : public QObject
{
    Q_OBJECT

private slots:
    void startsEmpty();
    void newGroupHasEightEmptyPlaces();
    void newDiagramHasDefaults();
    void counterCopyTakesEveryField();
    void dateAndTimeFormats();
    void steelTechStartsZeroAndDefaultsAreNumbered();
};

// Stands first because Qt Test runs the slots in declaration order, and later tests may change the
// globals.
void tst_registry::startsEmpty()
{
    QVERIFY(listDevice.isEmpty());
    QVERIFY(listRelays.isEmpty());
    QVERIFY(listSteel.isEmpty());
    QVERIFY(!myLogger);
    QVERIFY(!remoteServer);
    QCOMPARE(RelayControlOffset, quint16(0));
    // tryLock() fails at once on a mutex left locked, where lock() would hang the test.
    QVERIFY(mListAnalogIn.tryLock());
    mListAnalogIn.unlock();
}

void tst_registry::newGroupHasEightEmptyPlaces()
{
    const GroupChannels g;
    QVERIFY(!g.enabled);
    QCOMPARE(g.name, QStringLiteral("Группа"));
    QCOMPARE(g.channels.size(), 8);
    for (const auto& place : g.channels) {
        QCOMPARE(place.first, TypeNone);
        QCOMPARE(place.second, -1);
    }
}

void tst_registry::newDiagramHasDefaults()
{
    const Mnemoschema m;
    QCOMPARE(m.name, QStringLiteral("Название мнемосхемы"));
    QCOMPARE(m.fileName, QStringLiteral("fileName"));
    QVERIFY(m.channels.isEmpty() && m.types.isEmpty() && m.channelsRect.isEmpty());
    QVERIFY(m.widgetTypes.isEmpty() && m.ustavki.isEmpty() && m.ustavkiPos.isEmpty());
}

void tst_registry::counterCopyTakesEveryField()
{
    Counter c;
    c.state = true;
    c.delimiter = 3600;
    c.prevValue = 1.5f;
    c.value = 2.25f;
    c.totalValue = 99.75f;
    c.resetTime = QTime(7, 30);
    c.unit = QStringLiteral("м3");
    c.name = QStringLiteral("Расход");
    // Every field was set to a value of its own beforehand, so one forgotten in the copy shows up.
    // A field added to Counter needs a line in both halves.
    const Counter copy(c);
    QCOMPARE(copy.state, true);
    QCOMPARE(copy.delimiter, 3600);
    QCOMPARE(copy.prevValue, 1.5f);
    QCOMPARE(copy.value, 2.25f);
    // Compared with a double, unlike the floats above. 99.75 is exact in binary, so the assignment
    // from a float loses nothing.
    QCOMPARE(copy.totalValue, 99.75);
    QCOMPARE(copy.resetTime, QTime(7, 30));
    QCOMPARE(copy.unit, QStringLiteral("м3"));
    QCOMPARE(copy.name, QStringLiteral("Расход"));
}

void tst_registry::dateAndTimeFormats()
{
    // Must come before fillDateTimeFormats(): with the list still empty, any index has to fall
    // back to the default format.
    QCOMPARE(dateFormat(3), QStringLiteral("dd.MM.yyyy")); // empty lists: a usable format
    fillDateTimeFormats();
    QCOMPARE(datestrings,
        QStringList({ "dd.MM.yyyy", "MM.dd.yyyy", "MM-dd-yyyy", "dd-MM-yyyy", "dd/MM/yyyy",
            "MM/dd/yyyy", "yyyy-MM-dd" }));
    QCOMPARE(timestrings, QStringList({ "hh:mm:ss", "hh.mm.ss", "hh,mm,ss" }));
    const QDateTime t(QDate(2024, 3, 5), QTime(14, 7, 9));
    // Index 6 is the last date format; 7, checked below, is the first one outside the list.
    QCOMPARE(t.toString(dateFormat(6)), QStringLiteral("2024-03-05"));
    QCOMPARE(t.toString(timeFormat(1)), QStringLiteral("14.07.09"));
    // Settings files and peers can deliver indexes outside the lists.
    QCOMPARE(dateFormat(7), QStringLiteral("dd.MM.yyyy"));
    // A negative index must take the fallback too, not only one that is too large.
    QCOMPARE(timeFormat(-1), QStringLiteral("hh:mm:ss"));
}

void tst_registry::steelTechStartsZeroAndDefaultsAreNumbered()
{
    // The working table starts as zeros, while defTech already holds usable values; the two must
    // not be mixed up.
    QCOMPARE(steelTech[5].NumTech, quint8(0));
    QCOMPARE(steelTech[5].Crystallization, 0.0f);
    for (int i = 0; i < steelTechCount; ++i) {
        QCOMPARE(int(defTech[i].NumTech), i);
        // Names count from 1 and NumTech from 0, so the entry with NumTech 5 is called "Group 6".
        QCOMPARE(QString::fromUtf8(defTech[i].Name), QStringLiteral("Group %1").arg(i + 1));
        QCOMPARE(defTech[i].Crystallization, 1535.0f);
    }
    QCOMPARE(int(defTech[5].TermoCouple), 4);
    QCOMPARE(defTech[5].HiTemp, 2200.0f);
    QCOMPARE(int(defTech[1].SensorActivity), 1);
}

QTEST_GUILESS_MAIN(tst_registry)
#include "tst_registry.moc"
