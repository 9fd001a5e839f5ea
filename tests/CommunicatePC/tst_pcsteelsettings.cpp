// "SteelSettings" and a steel "ImportChannelOptions" from the PC meet the
// same limits as the panel's steel settings dialog: a record the dialog
// could not have saved is refused whole, nothing applied, sent or written.
#include "Channels/cRelay.h"
#include "Channels/cSteel.h"
#include "CommunicatePC/cPcLinkCommands.h"
#include "Core/registry.h"
#include "LookupTable/cRegistersMap.h"
#include "Settings/cSteelRecords.h"
#include "support/RegistryCleanup.h"
#include "support/TempRoot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <cstring>
#include <functional>

using Change = std::function<void(QJsonObject& steel, QJsonObject& tech)>;
// A data column can only hold a type known to Qt's meta-type system. Registering Change lets each
// row carry a function, which refused() gets back through QFETCH.
Q_DECLARE_METATYPE(Change)

class tst_pcsteelsettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void acceptedRecordApplies();
    void refused_data();
    void refused();
    void importRefusedWithOneBadTechnology();

private:
    // Passes the record in the form handle() reads here: the steel index first, then one compact
    // JSON text holding both objects. The call is direct, so callers check the outcome as soon as
    // it returns.
    void send(int index, const QJsonObject& steel, const QJsonObject& tech)
    {
        cPcLinkMessage m;
        m.tag = "SteelSettings";
        const QJsonObject o { { "Steel", steel }, { "Tech", tech } };
        m.items << index << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
        commands->handle(m);
    }
    // A record the dialog would save: input 0 on group 3, limits 1400..2000.
    void goodRecords(QJsonObject* steel, QJsonObject* tech)
    {
        // Covers both pack calls, as in the import test. It ends with this method, so the list is
        // free again before send() runs.
        cRankedLocker lock(&mListSteel);
        *steel = cSteelRecords::packSteelSettings(0);
        *tech = cSteelRecords::packSteelTechnologies(2);
        // Packing the live state first supplies the keys that are not overridden. The values set
        // here differ from what init() leaves (technology 0, smelt 1, relay -1), so an applied
        // record can be told from a refused one.
        steel->insert("NumTech", 2);
        steel->insert("NumSmelt", 77);
        steel->insert("Relays", QJsonArray { 0, -1, 7, -1 });
        // The span is 2000 - 1400 = 600. Rows that move one end work from here: HiTemp 1790 leaves
        // a span of 390.
        tech->insert("LowTemp", 1400);
        tech->insert("HiTemp", 2000);
        tech->insert("Name", "Печь 2");
    }

    std::unique_ptr<TempRoot> root;
    std::unique_ptr<cPcLinkCommands> commands;
    QList<Transaction> sent;
};

void tst_pcsteelsettings::init()
{
    root = std::make_unique<TempRoot>();
    cRegistersMap::initMap();
    systemOptions.TypeRavelstock = 1;
    // steelTech is global and the accepted record changes entry 2, so the defaults are copied back
    // before each test and each data row.
    std::memcpy(steelTech, defTech, sizeof(steelTech));
    cSteel::countSteel = 0;
    {
        cRankedLocker lock(&mListSteel);
        for (int i = 0; i < 12; ++i) {
            auto* s = new cSteel;
            // Steel i starts on technology i. The refusal checks rely on steel 0 still pointing at
            // entry 0.
            s->technology = &steelTech[i];
            listSteel.append(s);
        }
    }
    cSteel* s = listSteel.at(0);
    s->enabled = true;
    s->moduleSlot = 2;
    sent.clear();
    // Only steel 0 is listened to. It lives in the same thread as the test object, so a signal
    // emitted from that thread is recorded at once, without an event loop.
    connect(s, &cSteel::sendTransToWorker, this, [this](Transaction& tr) { sent << tr; });
    {
        cRankedLocker lock(&mListRelay);
        // Eight relays make 0 to 7 the usable indexes, so 7 in the good record is the last one and
        // 8 in a refused row is the first past the end.
        for (int i = 0; i < 8; ++i)
            listRelays.append(new cRelay(quint8(i + 1), 0));
    }
    commands = std::make_unique<cPcLinkCommands>();
}

void tst_pcsteelsettings::cleanup()
{
    // Teardown runs against the order of init(): the command handler goes before the registry
    // objects, and the temporary root goes last.
    commands.reset();
    deleteRegistryObjects();
    cSteel::countSteel = 0;
    systemOptions.TypeRavelstock = 0;
    root.reset();
}

void tst_pcsteelsettings::acceptedRecordApplies()
{
    QJsonObject steel, tech;
    goodRecords(&steel, &tech);
    send(0, steel, tech);
    QCOMPARE(listSteel.at(0)->technology, &steelTech[2]);
    QCOMPARE(int(listSteel.at(0)->numSmelt), 77);
    QCOMPARE(int(listSteel.at(0)->relays[2]), 7);
    QCOMPARE(steelTech[2].LowTemp, 1400.0f);
    QCOMPARE(steelTechName(steelTech[2]), QStringLiteral("Печь 2"));
    QCOMPARE(sent.size(), 2); // the module gets the group
    // The search text has no space after the colon, so it matches only compact JSON.
    QVERIFY(root->read("steeloptions.txt").contains("\"NumSmelt\":77"));
}

void tst_pcsteelsettings::refused_data()
{
    QTest::addColumn<Change>("change");
    // The lambda keeps the bare key pointer, which stays valid because the callers pass string
    // literals. The value is copied into it.
    auto techKey = [](const char* key, const QJsonValue& v) {
        return Change([key, v](QJsonObject&, QJsonObject& t) { t.insert(key, v); });
    };
    auto steelKey = [](const char* key, const QJsonValue& v) {
        return Change([key, v](QJsonObject& s, QJsonObject&) { s.insert(key, v); });
    };
    QTest::newRow("span 390") << techKey("HiTemp", 1790);
    // Both ends move so that each stays within 300 and 2510: 1910 - 1100 = 810, and only the span
    // is out of range.
    QTest::newRow("span 810") << Change([](QJsonObject&, QJsonObject& t) {
        t.insert("LowTemp", 1100);
        t.insert("HiTemp", 1910);
    });
    QTest::newRow("LowTemp below 300") << techKey("LowTemp", 290);
    QTest::newRow("HiTemp above 2510") << techKey("HiTemp", 2520);
    QTest::newRow("FinalOx 60") << techKey("FinalOx", 60);
    QTest::newRow("TimeSquareTemp 0.4") << techKey("TimeSquareTemp", 0.4);
    // A number sent as text is refused, even though its digits would read as 100.
    QTest::newRow("MassMelting as text") << techKey("MassMelting", "100");
    QTest::newRow("TermoCouple 2") << techKey("TermoCouple", 2);
    QTest::newRow("SensorActivity 2") << techKey("SensorActivity", 2);
    QTest::newRow("Name a number") << techKey("Name", 5);
    QTest::newRow("RangeEDS missing")
        << Change([](QJsonObject&, QJsonObject& t) { t.remove("RangeEDS"); });
    QTest::newRow("NumSmelt 0") << steelKey("NumSmelt", 0);
    QTest::newRow("NumSmelt 1000") << steelKey("NumSmelt", 1000);
    // There are twelve technologies, 0 to 11, so 12 is the first index past the end.
    QTest::newRow("NumTech 12") << steelKey("NumTech", 12);
    QTest::newRow("relay 9 of 8") << steelKey("Relays", QJsonArray { 8, -1, -1, -1 });
    QTest::newRow("relay 300") << steelKey("Relays", QJsonArray { 300, -1, -1, -1 });
    QTest::newRow("three relays") << steelKey("Relays", QJsonArray { 0, 1, 2 });
}

void tst_pcsteelsettings::refused()
{
    QFETCH(Change, change);
    QJsonObject steel, tech;
    goodRecords(&steel, &tech);
    change(steel, tech);
    // Taken after init() has restored the defaults and before sending, so the byte comparison
    // below covers every field of the technology at once.
    const typeSteelTech before = steelTech[2];
    send(0, steel, tech);
    QCOMPARE(std::memcmp(&steelTech[2], &before, sizeof(before)), 0);
    QCOMPARE(listSteel.at(0)->technology, &steelTech[0]);
    QCOMPARE(int(listSteel.at(0)->numSmelt), 1);
    QCOMPARE(int(listSteel.at(0)->relays[0]), -1);
    QVERIFY(sent.isEmpty());
    // Each row gets a new root, so a file found here could only come from this record.
    QVERIFY(!QFile::exists(root->file("steeloptions.txt")));
}

void tst_pcsteelsettings::importRefusedWithOneBadTechnology()
{
    QJsonArray steels, techs;
    {
        cRankedLocker lock(&mListSteel);
        for (int k = 0; k < 12; ++k) {
            steels.append(cSteelRecords::packSteelSettings(k));
            techs.append(cSteelRecords::packSteelTechnologies(k));
        }
    }
    // toObject() gives a copy, and the replacement goes into badTechs, so techs stays good for the
    // second import.
    QJsonObject bad = techs.at(4).toObject();
    bad.insert("HiTemp", 3000);
    QJsonArray badTechs = techs;
    badTechs.replace(4, bad);
    auto import = [&](const QJsonArray& t) {
        const QJsonObject file { { "CountSteel", 12 }, { "Steels", steels }, { "CountTech", 12 },
            { "Technologies", t } };
        cPcLinkMessage m;
        m.tag = "ImportChannelOptions";
        m.items << QJsonDocument(file).toJson(QJsonDocument::Compact);
        commands->handle(m);
    };
    import(badTechs);
    // The bad entry follows four good ones, so this also catches an import that saves before it
    // has checked the whole file.
    QVERIFY(!QFile::exists(root->file("steeloptions.txt")));
    // 1700 is the default of technology 4, still in place instead of the 3000 from the file.
    QCOMPARE(steelTech[4].HiTemp, 1700.0f);
    // The same file with the good technology is taken.
    import(techs);
    QVERIFY(QFile::exists(root->file("steeloptions.txt")));
}

QTEST_GUILESS_MAIN(tst_pcsteelsettings)
#include "tst_pcsteelsettings.moc"
