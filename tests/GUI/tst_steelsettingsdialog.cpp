// The steel input settings dialog over live steel inputs and relays: what it
// shows (relay lists, stored values bounded to the fields, thermocouple
// codes), the span check, what a save stores and sends (the module, the file,
// the PC bytes decoded as the PC reads them), the name limit, the closing
// time, reset and group change that apply nothing.
#include "Access/cExpertAccess.h"
#include "Access/cPermissionPrompt.h"
#include "Channels/cRelay.h"
#include "Channels/cSteel.h"
#include "CommunicatePC/cPcLinkFramer.h"
#include "Core/registry.h"
#include "GUI/cChannelDialogs.h"
#include "GUI/keyboard.h"
#include "GUI/steelSettingsDialog.h"
#include "Grafika/MyComboBox.h"
#include "Grafika/wButtonStyled.h"
#include "LookupTable/cRegistersMap.h"
#include "support/AccessRegistry.h"
#include "support/DrivenClock.h"
#include "support/PcMessages.h"
#include "support/RegistryCleanup.h"
#include "support/TempRoot.h"
#include "support/TouchKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <functional>

#include <cstring>

namespace {

// Types into the on-screen keyboard that a tap on `field` opens, then OK.
void typeInto(QLineEdit* field, const QString& text)
{
    // The timer is armed before the click because callers read the field as soon as this helper
    // returns. The keyboard therefore has to be found, filled and confirmed while the click is
    // still being handled.
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, text] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // A keyboard that was closed but not yet deleted can still be listed among the
            // top-level widgets, so only a visible one counts.
            if (auto* kb = qobject_cast<keyboard*>(w); kb && kb->isVisible()) {
                // Stopping comes before the tap, so a tick that arrives while the tap is handled
                // cannot fill the keyboard a second time. The timer is released with deleteLater
                // because this code runs inside its own signal.
                poll->stop();
                poll->deleteLater();
                kb->findChild<QLineEdit*>(QStringLiteral("textEdit"))->setText(text);
                TouchKeys::tap(kb->findChild<QAbstractButton*>(QStringLiteral("pushButton_13")));
                return;
            }
        }
    });
    poll->start();
    QTest::mouseClick(field, Qt::LeftButton);
}

} // namespace

// Each private slot is one test, and a slot ending in _data supplies the rows for the test of the
// same name. QtTest runs init and cleanup around every row, so rows share no inputs, relays, group
// records or recorded output.
class tst_steelsettingsdialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void titleAndInput_data();
    void titleAndInput();
    void relayLists();
    void shownValues_data();
    void shownValues();
    void span_data();
    void span();
    void saveAppliesAndSends();
    void probePicker_data();
    void probePicker();
    void name_data();
    void name();
    void exitIgnoredWhileClosing();
    void failedWriteStillSendsAndCloses();
    void resetShowsFactoryOnly();
    void refusedRightChangesNothing();
    void promptLoginHoldsForTheNextSave();
    void groupChangeAppliesOnlyOnSave();
    void keyboardEntry_data();
    void keyboardEntry();
    void listInThePanelsLook();

private:
    cSteel* steel(int i) { return listSteel.at(i); }
    // Replaces the dialog's outside effects with recorders in this object. Call it after the
    // dialog is built and before anything is saved or reset.
    void setUp(steelSettingsDialog& d);
    // Finds a child by object name and type and gives null if either does not match. Callers use
    // the result at once, so renaming a widget in the dialog crashes the test instead of failing a
    // check.
    template <class T> T* w(QDialog& d, const char* name) { return d.findChild<T*>(name); }
    void save(steelSettingsDialog& d) { w<wButtonStyled>(d, "saveButton")->click(); }
    // Enables the first n relays and disables the rest. Call it before building a dialog whose
    // lists should show the change.
    void enableRelays(int n)
    {
        for (int i = 0; i < listRelays.size(); ++i)
            listRelays.at(i)->setEnable(i < n);
    }

    std::unique_ptr<TempRoot> root;
    // Raw bytes of all messages to the PC, joined in sending order, so one buffer may hold several
    // messages.
    QByteArray pc;
    // Refusal messages shown to the user, each stored as "title|text".
    QStringList refusals;
    // Log entries, each stored as "text|kind|category".
    QStringList logged;
    // Transactions sent by inputs 0 and 1, one list per input. The other inputs are not recorded.
    QList<Transaction> sent[2];
    // The answer to a request for right 1; a request for another right is refused whatever this
    // holds.
    bool allowed = true;
    // What the settings writer reports while realWrite is false; failedWriteStillSendsAndCloses
    // uses 1 as the failure.
    int writeResult = 0;
    // When true, the standard writer runs and the file can be read back through root.
    bool realWrite = false;
};

void tst_steelsettingsdialog::init()
{
    root = std::make_unique<TempRoot>();
    fillDateTimeFormats();
    cRegistersMap::initMap();
    // Tests edit the global group records in place, so the factory copy is put back before each
    // row. Without it, a value saved by one row would be the starting value of the next.
    std::memcpy(steelTech, defTech, sizeof(steelTech));
    cSteel::countSteel = 0;
    {
        cRankedLocker lock(&mListSteel);
        for (int i = 0; i < 12; ++i) {
            auto* s = new cSteel;
            // Input i starts on group i, which is why the tests expect "Group 1" for input 0 and
            // "Group 2" for input 1.
            s->technology = &steelTech[i];
            listSteel.append(s);
        }
    }
    // Two inputs are enough to show that a save reaches its own module and leaves the neighbour
    // alone. The objects are new for each row, so the connections are made anew as well.
    for (int k = 0; k < 2; ++k) {
        sent[k].clear();
        cSteel* s = listSteel.at(k);
        s->enabled = true; // on a module, without its tick
        s->moduleSlot = 2;
        // Input 0 gets module channel 0 and input 1 gets channel 2.
        s->moduleChannel = 2 * k;
        connect(s, &cSteel::sendTransToWorker, this, [this, k](Transaction& tr) { sent[k] << tr; });
    }
    {
        cRankedLocker lock(&mListRelay);
        // Relay numbers start at 1 while list positions start at 0, so position 2 is the relay
        // shown as "РЕЛЕ 3".
        for (int i = 0; i < 48; ++i)
            listRelays.append(new cRelay(quint8(i + 1), 0));
    }
    enableRelays(8);
    pc.clear();
    refusals.clear();
    logged.clear();
    allowed = true;
    writeResult = 0;
    realWrite = false;
}

void tst_steelsettingsdialog::cleanup()
{
    // Inputs and relays go first and the temporary root last, the reverse of the order in init.
    deleteRegistryObjects();
    cSteel::countSteel = 0;
    root.reset();
}

// Starts from the standard services and overrides them one by one, so a service not named here
// keeps its real behaviour. The lambdas hold a pointer to this test object, which outlives the
// dialogs made inside its tests.
void tst_steelsettingsdialog::setUp(steelSettingsDialog& d)
{
    steelSettingsDialog::Services s = steelSettingsDialog::Services::standard();
    // Tying the answer to right 1 also checks the dialog's request: if it asked for another right,
    // the saves in these tests would be refused.
    s.permission = [this](int rights) { return rights == 1 && allowed; };
    s.sendToPc = [this](QByteArray& m) { pc += m; };
    s.log = [this](const QString& text, int kind, int category) {
        logged << QStringLiteral("%1|%2|%3").arg(text).arg(kind).arg(category);
    };
    // The standard writer is copied out before the member is overwritten. A lambda that called the
    // member itself would end up calling itself.
    auto real = s.writeSettings;
    s.writeSettings
        = [this, real](const QString& path) { return realWrite ? real(path) : writeResult; };
    s.refusal = [this](const QString& title, const QString& text) {
        refusals << title + QLatin1Char('|') + text;
    };
    d.setServices(s);
}

void tst_steelsettingsdialog::titleAndInput_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("input");
    QTest::newRow("first") << 0 << "СТАЛЬ #1" << 0;
    QTest::newRow("seventh") << 6 << "СТАЛЬ #7" << 6;
    QTest::newRow("last") << 11 << "СТАЛЬ #12" << 11;
    // The inputs run from 0 to 11. Index 12 is one past the end and has to fall back to input 0,
    // in the title as well as in inputIndex.
    QTest::newRow("past the inputs") << 12 << "СТАЛЬ #1" << 0;
}

void tst_steelsettingsdialog::titleAndInput()
{
    QFETCH(int, index);
    // The dialog is made without a parent, so the test owns it and frees it through the
    // unique_ptr.
    std::unique_ptr<QDialog> made(cChannelDialogs::makeSteel(index, nullptr));
    auto* d = qobject_cast<steelSettingsDialog*>(made.get());
    QVERIFY(d);
    QTEST(w<QLabel>(*d, "labelNumSteel")->text(), "title");
    QTEST(d->inputIndex(), "input");
    QCOMPARE(d->windowTitle(), QStringLiteral("НАСТРОЙКА КАНАЛА"));
    QCOMPARE(w<QLabel>(*d, "name")->text(), QStringLiteral("РАВЕЛСТОК-\nСТАЛЬ\nVer. 1.184S"));
    QCOMPARE(w<MyComboBox>(*d, "groupTech")->currentIndex(), d->inputIndex());
    QCOMPARE(
        w<QLineEdit>(*d, "groupName")->text(), QStringLiteral("Group %1").arg(d->inputIndex() + 1));
    QVERIFY(!w<QLabel>(*d, "load")->isVisible());
}

void tst_steelsettingsdialog::relayLists()
{
    // A stored relay is a position counted from 0 and -1 means none, while row 0 of the list is
    // "НЕ ВЫБРАНО". Relay r therefore sits in row r + 1: 2 gives row 3, -1 gives row 0 and 7 gives
    // row 8. Position 10 is outside the eight enabled relays and has no row, so the box shows
    // index -1, which is different from the "none" row.
    steel(0)->relays[0] = 2;
    steel(0)->relays[1] = -1;
    steel(0)->relays[2] = 10; // its module went away
    steel(0)->relays[3] = 7;
    steelSettingsDialog d(0);
    QStringList expected { "НЕ ВЫБРАНО" };
    for (int i = 1; i <= 8; ++i)
        expected << QStringLiteral("РЕЛЕ %1").arg(i);
    for (const char* name :
        { "steelRelayBreak", "steelRelayReady", "steelRelayMeasure", "steelRelayTimeOut" }) {
        auto* box = w<MyComboBox>(d, name);
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        QCOMPARE(items, expected);
    }
    QCOMPARE(w<MyComboBox>(d, "steelRelayBreak")->currentText(), QStringLiteral("РЕЛЕ 3"));
    QCOMPARE(w<MyComboBox>(d, "steelRelayReady")->currentIndex(), 0);
    QCOMPARE(w<MyComboBox>(d, "steelRelayMeasure")->currentIndex(), -1);
    QCOMPARE(w<MyComboBox>(d, "steelRelayTimeOut")->currentText(), QStringLiteral("РЕЛЕ 8"));

    // With no relay enabled, a newly built dialog still offers the "none" row, so a relay can be
    // deselected even when no module is present.
    enableRelays(0);
    steelSettingsDialog none(0);
    QCOMPARE(w<MyComboBox>(none, "steelRelayBreak")->count(), 1);
    QCOMPARE(w<MyComboBox>(none, "steelRelayBreak")->itemText(0), QStringLiteral("НЕ ВЫБРАНО"));
}

// A stored record shown by the fields: each bounded to its range and rounded
// to its decimals; a save then stores what is shown.
void tst_steelsettingsdialog::shownValues_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<float>("stored");
    QTest::addColumn<double>("shown");
    QTest::newRow("FinalOx 60") << "FinalOx"
                                << "steel_O" << 60.0f << 50.0;
    QTest::newRow("FinalOx -5") << "FinalOx"
                                << "steel_O" << -5.0f << 0.0;
    QTest::newRow("TimeSquareTemp 0.2") << "TimeSquareTemp"
                                        << "steel_dSt" << 0.2f << 0.5;
    QTest::newRow("TimeSquareTemp 9") << "TimeSquareTemp"
                                      << "steel_dSt" << 9.0f << 8.0;
    // This field keeps one decimal, so 2.34 is in range but is shown as 2.3, and a save then
    // stores 2.3.
    QTest::newRow("TimeSquareTemp 2.34") << "TimeSquareTemp"
                                         << "steel_dSt" << 2.34f << 2.3;
    QTest::newRow("RangeTemp 25") << "RangeTemp"
                                  << "steel_dt" << 25.0f << 20.0;
    QTest::newRow("TimeMeasureTemp 0") << "TimeMeasureTemp"
                                       << "steel_tPt" << 0.0f << 1.0;
    QTest::newRow("LowTemp 200") << "LowTemp"
                                 << "steel_LPtl" << 200.0f << 300.0;
    QTest::newRow("HiTemp 3000") << "HiTemp"
                                 << "steel_LPth" << 3000.0f << 2510.0;
    QTest::newRow("RangeEDS 1") << "RangeEDS"
                                << "steel_dE" << 1.0f << 2.0;
    QTest::newRow("TimeMeasureEDS 10") << "TimeMeasureEDS"
                                       << "steel_tPE" << 10.0f << 9.0;
    QTest::newRow("Crystallization 1700") << "Crystallization"
                                          << "steel_b1" << 1700.0f << 1600.0;
    // 12.6 lies below the range and is raised to 30. The next row, 55.6, is in range and is only
    // rounded to a whole number, 56.
    QTest::newRow("MassCoeff 12.6") << "MassCoeff"
                                    << "steel_b2" << 12.6f << 30.0;
    QTest::newRow("MassCoeff 55.6") << "MassCoeff"
                                    << "steel_b2" << 55.6f << 56.0;
    QTest::newRow("Assimilation 0") << "Assimilation"
                                    << "steel_Y" << 0.0f << 10.0;
    QTest::newRow("MassMelting 500") << "MassMelting"
                                     << "steel_G" << 500.0f << 400.0;
    // NaN fails every ordered comparison, so it is neither below nor above a range. The row fixes
    // the outcome: the field shows 10 and a save replaces the NaN with 10.
    QTest::newRow("NaN") << "MassMelting"
                         << "steel_G" << std::numeric_limits<float>::quiet_NaN() << 10.0;
}

void tst_steelsettingsdialog::shownValues()
{
    QFETCH(QString, field);
    QFETCH(QString, widget);
    QFETCH(float, stored);
    QFETCH(double, shown);
    // The group under test is not the one init gave to input 0, so the input is pointed at it
    // further down, before the dialog is built.
    typeSteelTech& t = steelTech[1];
    // The span must stay 400..800 for the save below.
    struct F
    {
        const char* name;
        float typeSteelTech::*f;
    } fields[] = { { "FinalOx", &typeSteelTech::FinalOx },
        { "TimeSquareTemp", &typeSteelTech::TimeSquareTemp },
        { "RangeTemp", &typeSteelTech::RangeTemp },
        { "TimeMeasureTemp", &typeSteelTech::TimeMeasureTemp },
        { "LowTemp", &typeSteelTech::LowTemp }, { "HiTemp", &typeSteelTech::HiTemp },
        { "RangeEDS", &typeSteelTech::RangeEDS },
        { "TimeMeasureEDS", &typeSteelTech::TimeMeasureEDS },
        { "Crystallization", &typeSteelTech::Crystallization },
        { "MassCoeff", &typeSteelTech::MassCoeff },
        { "Assimilation", &typeSteelTech::Assimilation },
        { "MassMelting", &typeSteelTech::MassMelting } };
    // A data row carries the field as text, and the table above turns that text into a pointer to
    // the member. An unknown name leaves the pointer null and fails the check below instead of
    // testing the wrong field.
    float typeSteelTech::*member = nullptr;
    for (const F& f : fields)
        if (field == QLatin1String(f.name))
            member = f.f;
    QVERIFY(member);
    t.*member = stored;
    // The stored 200 is shown as 300, so an upper limit of 800 gives a span of 500 and the save is
    // accepted.
    if (field == QLatin1String("LowTemp"))
        t.HiTemp = 800;
    // The stored 3000 is shown as 2510. With a lower limit of 1710 the span is exactly 800, the
    // largest one accepted.
    if (field == QLatin1String("HiTemp"))
        t.LowTemp = 1710;
    steel(0)->technology = &t;
    steelSettingsDialog d(0);
    setUp(d);
    QCOMPARE(d.findChild<QDoubleSpinBox*>(widget)->value(), shown);
    save(d);
    QVERIFY2(refusals.isEmpty(), qPrintable(refusals.join(';')));
    // The record holds floats, and a value such as 2.3 differs between float and double. Passing
    // the expected number through float first makes the exact comparison valid.
    QCOMPARE(double(t.*member), double(float(shown)));
}

void tst_steelsettingsdialog::span_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<bool>("saved");
    // Both ends of the allowed span are inclusive: 1700 - 1300 = 400 and 2100 - 1300 = 800 are
    // saved, while 390 and 810 are refused.
    QTest::newRow("400") << 1300.0 << 1700.0 << true;
    QTest::newRow("390") << 1300.0 << 1690.0 << false;
    QTest::newRow("800") << 1300.0 << 2100.0 << true;
    QTest::newRow("810") << 1100.0 << 1910.0 << false;
}

void tst_steelsettingsdialog::span()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(bool, saved);
    steelSettingsDialog d(0);
    setUp(d);
    // The dialog is shown because isVisible is false for a child of a hidden window, and the
    // "load" label is checked below.
    d.show();
    w<QDoubleSpinBox>(d, "steel_LPtl")->setValue(low);
    w<QDoubleSpinBox>(d, "steel_LPth")->setValue(high);
    // An unrelated field is changed too, from 100 to 250. If the span is refused, this edit must
    // not reach the record either, so a save is all or nothing.
    w<QDoubleSpinBox>(d, "steel_G")->setValue(250);
    save(d);
    QCOMPARE(d.isClosing(), saved);
    QCOMPARE(steelTech[0].MassMelting, saved ? 250.0f : 100.0f);
    QCOMPARE(steelTech[0].LowTemp, saved ? float(low) : 1300.0f);
    QCOMPARE(steelTech[0].HiTemp, saved ? float(high) : 1800.0f);
    // A refused save leaves both outputs silent, the PC link and the module.
    QCOMPARE(pc.isEmpty(), !saved);
    QCOMPARE(sent[0].isEmpty(), !saved);
    if (saved) {
        QVERIFY(refusals.isEmpty());
        QVERIFY(w<QLabel>(d, "load")->isVisible());
    } else {
        QCOMPARE(refusals,
            QStringList { "Ошибка!|Разница между верхним и нижним пределами измерения не может "
                          "быть установлена менее 400 гр.С и более 800 гр.С" });
        QVERIFY(d.isVisible()); // the edits stay
        QCOMPARE(w<QDoubleSpinBox>(d, "steel_LPth")->value(), high);
    }
}

void tst_steelsettingsdialog::saveAppliesAndSends()
{
    realWrite = true;
    // The dialog does not edit this number; it is set so that the test can see it survive the save
    // and reach the PC message.
    steel(0)->numSmelt = 15;
    steelSettingsDialog d(0);
    setUp(d);
    // Row 3 stands for relay position 2, row 0 for -1, row 1 for 0 and row 8 for 7, which gives
    // the stored set 2, -1, 0, 7 checked below.
    w<MyComboBox>(d, "steelRelayBreak")->setCurrentIndex(3); // "РЕЛЕ 3"
    w<MyComboBox>(d, "steelRelayReady")->setCurrentIndex(0); // "НЕ ВЫБРАНО"
    w<MyComboBox>(d, "steelRelayMeasure")->setCurrentIndex(1);
    w<MyComboBox>(d, "steelRelayTimeOut")->setCurrentIndex(8);
    // The group is chosen before the other technology fields because changing it reloads them from
    // the chosen record. Set afterwards, it would drop the thermocouple and the limits.
    w<MyComboBox>(d, "groupTech")->setCurrentIndex(5); // "Group 6"
    // The row number is not the stored code: row 1, "Тип B", is saved as code 3.
    w<MyComboBox>(d, "typeTermoCouple")->setCurrentIndex(1); // "Тип B"
    w<MyComboBox>(d, "steel_COH")->setCurrentIndex(1);
    w<QDoubleSpinBox>(d, "steel_LPtl")->setValue(1400);
    w<QDoubleSpinBox>(d, "steel_LPth")->setValue(2000);
    save(d);
    QVERIFY(d.isClosing());

    // The save moves the input to the chosen group, and the edited values go into that group's
    // record, not into group 0.
    QCOMPARE(steel(0)->technology, &steelTech[5]);
    QCOMPARE(QList<int>({ steel(0)->relays[0], steel(0)->relays[1], steel(0)->relays[2],
                 steel(0)->relays[3] }),
        QList<int>({ 2, -1, 0, 7 }));
    QCOMPARE(int(steelTech[5].TermoCouple), 3);
    QCOMPARE(steelTech[5].SensorActivity, 1);
    QCOMPARE(steelTech[5].LowTemp, 1400.0f);
    QCOMPARE(steelTech[5].HiTemp, 2000.0f);
    QCOMPARE(int(steelTech[5].NumTech), 5);
    QCOMPARE(int(steel(0)->numSmelt), 15);

    // Only this input's module: the 60-byte block and the thermocouple word.
    QCOMPARE(sent[0].size(), 2);
    QVERIFY(sent[1].isEmpty());
    QCOMPARE(sent[0].at(0).count, 60);
    // Input 0 sits on module channel 0, so the block has to start at the register of chan0.
    QCOMPARE(sent[0].at(0).offset, cRegistersMap::getOffsetByName("chan0SteelCorrectionjValue"));
    QCOMPARE(sent[0].at(0).floatAt(8), 1400.0f); // LowTemp
    // The second transaction carries the thermocouple code, the same 3 that was stored in the
    // record.
    QCOMPARE(sent[0].at(1).word(0), quint16(3));

    // The file holds the input and the group.
    const QJsonObject file = QJsonDocument::fromJson(root->read("steeloptions.txt")).object();
    // "Steels" is indexed by input and "Technologies" by group, so the edited limit is looked up
    // at 5, not at 0.
    QCOMPARE(file.value("Steels").toArray().at(0).toObject().value("NumTech").toInt(), 5);
    QCOMPARE(
        file.value("Technologies").toArray().at(5).toObject().value("LowTemp").toDouble(), 1400.0);

    // The PC reads tag, input index and the JSON text.
    const QList<cPcLinkMessage> messages = decodePcMessages(pc);
    QCOMPARE(messages.size(), 1);
    // The decoded tag is 13 letters long. In the raw bytes its length field is 14 (0x0e) because
    // the closing zero counts. With 4 bytes of length, 14 of tag and 4 of index, the prefix
    // compared at the end is 22 bytes.
    QCOMPARE(messages.at(0).tag, QByteArray("SteelSettings"));
    QCOMPARE(messages.at(0).items.value(0).toInt(), 0);
    const QString json = messages.at(0).items.value(1).toString();
    // The text must be compact JSON on a single line.
    QVERIFY(!json.contains(QLatin1Char('\n')));
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    // QJsonObject returns its keys sorted, so this fixes which parts exist, not their order in the
    // text.
    QCOMPARE(o.keys(), QStringList({ "Steel", "Tech" }));
    const QJsonObject steelPart = o.value("Steel").toObject();
    QCOMPARE(steelPart.value("NumTech").toInt(), 5);
    QCOMPARE(steelPart.value("NumSmelt").toInt(), 15);
    QCOMPARE(steelPart.value("Relays").toArray(), QJsonArray({ 2, -1, 0, 7 }));
    const QJsonObject tech = o.value("Tech").toObject();
    // A field added to or dropped from the group's JSON changes this count, and the PC side reads
    // the same JSON.
    QCOMPARE(tech.size(), 17);
    QCOMPARE(tech.value("Name").toString(), QStringLiteral("Group 6"));
    QCOMPARE(tech.value("TermoCouple").toInt(), 3);
    QCOMPARE(tech.value("HiTemp").toDouble(), 2000.0);
    // The exact start of the bytes: tag as a C string, then the index.
    QVERIFY(pc.startsWith(QByteArray("\0\0\0\x0eSteelSettings\0\0\0\0\0", 22)));
}

void tst_steelsettingsdialog::probePicker_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("shown");
    QTest::newRow("0 НЕТ") << 0 << 0 << QStringLiteral("НЕТ");
    QTest::newRow("1 CELOX") << 1 << 1 << QStringLiteral("CELOX");
    // No item for it: nothing shown, and a save keeps it.
    QTest::newRow("2 none") << 2 << -1 << QString();
}

void tst_steelsettingsdialog::probePicker()
{
    QFETCH(int, stored);
    QFETCH(int, position);
    QFETCH(QString, shown);
    steelTech[1].SensorActivity = stored;
    steel(0)->technology = &steelTech[1];
    steelSettingsDialog d(0);
    setUp(d);
    auto* picker = w<MyComboBox>(d, "steel_COH");
    // For codes 0 and 1 the row equals the code. Code 2 has no row, so the index is -1 and the
    // text is empty.
    QCOMPARE(picker->currentIndex(), position);
    QCOMPARE(picker->currentText(), shown);
    save(d);
    QVERIFY2(refusals.isEmpty(), qPrintable(refusals.join(';')));
    // With nothing selected, the save must leave the stored code alone; writing the index would
    // turn 2 into -1.
    QCOMPARE(steelTech[1].SensorActivity, stored);
}

void tst_steelsettingsdialog::name_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("short") << "Сталь 3"
                           << "Сталь 3";
    // Two limits apply. The field takes 16 characters, and the record holds 19 bytes plus a
    // closing zero, where a Cyrillic letter needs 2 bytes. Latin names meet the first limit and
    // Cyrillic names the second.
    QTest::newRow("16 Latin") << "ABCDEFGHIJKLMNOP"
                              << "ABCDEFGHIJKLMNOP";
    QTest::newRow("17 Latin, field takes 16") << "ABCDEFGHIJKLMNOPQ"
                                              << "ABCDEFGHIJKLMNOP";
    // Ten letters need 20 bytes, one more than fits, so nine letters (18 bytes) are stored.
    QTest::newRow("10 Cyrillic, 9 fit") << "ЖЖЖЖЖЖЖЖЖЖ"
                                        << "ЖЖЖЖЖЖЖЖЖ";
    QTest::newRow("19 bytes exactly") << "aЖЖЖЖЖЖЖЖЖ"
                                      << "aЖЖЖЖЖЖЖЖЖ";
    // 2 + 9 * 2 = 20 bytes. Cutting at byte 19 would leave half a letter, so the whole last letter
    // goes and 18 bytes remain.
    QTest::newRow("20 bytes, cut before a letter") << "abЖЖЖЖЖЖЖЖЖ"
                                                   << "abЖЖЖЖЖЖЖЖ";
}

void tst_steelsettingsdialog::name()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    steelSettingsDialog d(1);
    setUp(d);
    w<QLineEdit>(d, "groupName")->setText(typed);
    save(d);
    QCOMPARE(steelTechName(steelTech[1]), stored);
    QVERIFY(qstrlen(steelTech[1].Name) <= 19);
    // Byte 19 is the last of the array and must stay zero, or code reading the name as a C string
    // would run past it.
    QCOMPARE(steelTech[1].Name[19], '\0');
}

void tst_steelsettingsdialog::exitIgnoredWhileClosing()
{
    DrivenClock clock;
    steelSettingsDialog d(0);
    setUp(d);
    d.show();
    save(d);
    QVERIFY(d.isClosing());
    // The exit is pressed halfway through the 2000 ms wait. If it restarted the wait, the dialog
    // would still be visible at the final check, 1000 + 999 + 1 ms after the save.
    clock.advanceMSecs(1000);
    w<wButtonStyled>(d, "exitButton")->click();
    QVERIFY(d.isVisible());
    // The exit neither closes nor moves the close: it comes 2000 ms after the save.
    clock.advanceMSecs(999);
    QVERIFY(d.isVisible());
    clock.advanceMSecs(1);
    QVERIFY(!d.isVisible());

    // Without a save the exit closes at once and drops the edits.
    steelSettingsDialog e(0);
    setUp(e);
    e.show();
    w<QDoubleSpinBox>(e, "steel_G")->setValue(333);
    w<wButtonStyled>(e, "exitButton")->click();
    QVERIFY(!e.isVisible());
    QCOMPARE(steelTech[0].MassMelting, 100.0f);
}

void tst_steelsettingsdialog::failedWriteStillSendsAndCloses()
{
    // Any write now reports failure, yet the PC message must still go out and the dialog must
    // still close after the usual 2000 ms. The user's only trace of the problem here is the log
    // entry.
    writeResult = 1;
    DrivenClock clock;
    steelSettingsDialog d(0);
    setUp(d);
    d.show();
    save(d);
    QCOMPARE(logged, QStringList { "Ошибка записи в файл настроек ./steeloptions.txt|8|0" });
    QCOMPARE(decodePcMessages(pc).size(), 1);
    clock.advanceMSecs(1999);
    QVERIFY(d.isVisible());
    clock.advanceMSecs(1);
    QVERIFY(!d.isVisible());
}

void tst_steelsettingsdialog::resetShowsFactoryOnly()
{
    // The record is moved away from its factory values first, so that a reset visibly changes the
    // fields.
    steelTech[5].LowTemp = 1200;
    steelTech[5].HiTemp = 1700;
    steelTech[5].TermoCouple = 0;
    setSteelTechName(steelTech[5], QStringLiteral("Своя"));
    steel(0)->technology = &steelTech[5];
    // A copy of the whole record, compared byte by byte later, so a change in a field the test
    // does not name is caught too.
    const typeSteelTech before = steelTech[5];
    steelSettingsDialog d(0);
    setUp(d);
    d.show();
    QCOMPARE(w<QDoubleSpinBox>(d, "steel_LPtl")->value(), 1200.0);
    w<wButtonStyled>(d, "buttonResetSteel")->click();
    // The factory values belong to the selected group: group 6 gets its own 1500 and 2200, not the
    // 1300 and 1800 of group 1.
    QCOMPARE(w<QDoubleSpinBox>(d, "steel_LPtl")->value(), 1500.0);
    QCOMPARE(w<QDoubleSpinBox>(d, "steel_LPth")->value(), 2200.0);
    QCOMPARE(w<MyComboBox>(d, "typeTermoCouple")->currentText(), QStringLiteral("Тип A1"));
    QCOMPARE(w<QLineEdit>(d, "groupName")->text(), QStringLiteral("Group 6"));
    // The reset refills the fields but keeps the group selection.
    QCOMPARE(w<MyComboBox>(d, "groupTech")->currentIndex(), 5);
    // Nothing applied, sent or written.
    QCOMPARE(std::memcmp(&steelTech[5], &before, sizeof(before)), 0);
    QVERIFY(pc.isEmpty() && sent[0].isEmpty());
    w<wButtonStyled>(d, "exitButton")->click();
    QCOMPARE(std::memcmp(&steelTech[5], &before, sizeof(before)), 0);
}

void tst_steelsettingsdialog::refusedRightChangesNothing()
{
    allowed = false;
    steelSettingsDialog d(0);
    setUp(d);
    d.show();
    w<wButtonStyled>(d, "buttonResetSteel")->click();
    QCOMPARE(w<QLineEdit>(d, "groupName")->text(), QStringLiteral("Group 1"));
    w<QDoubleSpinBox>(d, "steel_G")->setValue(300);
    save(d);
    // Without the right, the save ends silently: the dialog stays open, the record keeps 100 and
    // no refusal message is raised by the dialog's own check.
    QVERIFY(!d.isClosing());
    QCOMPARE(steelTech[0].MassMelting, 100.0f);
    QVERIFY(pc.isEmpty() && sent[0].isEmpty() && refusals.isEmpty());
}

void tst_steelsettingsdialog::promptLoginHoldsForTheNextSave()
{
    // Stands in for the user at the login prompt: agrees to log in as someone else, gives the
    // password and counts how often it was asked.
    struct Prompt : cPermissionPrompt
    {
        int asked = 0;
        bool askForOtherUser() override { return ++asked, true; }
        QString askPassword() override { return QStringLiteral("3333"); }
        void showError(const QString&) override { }
    } prompt;
    cPermissionPrompt::install(&prompt);
    cExpertAccess* access = testAccess();
    access->addPasswords({ { QStringLiteral("3333"), { QStringLiteral("Наладчик"), 1 } } });
    // The panel starts with the ordinary login at level 0, so the first request for right 1 has to
    // go through the prompt.
    access->setPanelLogin({ cExpertAccess::ordinaryName(), 0 });
    const auto permission = steelSettingsDialog::Services::standard().permission;
    QVERIFY(permission(1));
    QCOMPARE(access->panelLogin(), cExpertAccess::Login(QStringLiteral("Наладчик"), 1));
    // The login from the first request stays on the panel, so the second is granted without asking
    // and the count remains 1.
    QVERIFY(permission(1));
    QCOMPARE(prompt.asked, 1);
    // The prompt is a local object, so it is uninstalled before it goes out of scope. The password
    // list and the login are put back as well because the access object is shared.
    cPermissionPrompt::install(nullptr);
    access->addPasswords({});
    access->setPanelLogin({ cExpertAccess::ordinaryName(), 0 });
}

void tst_steelsettingsdialog::groupChangeAppliesOnlyOnSave()
{
    steelTech[3].MassMelting = 222;
    steelSettingsDialog d(0);
    setUp(d);
    w<QDoubleSpinBox>(d, "steel_G")->setValue(333); // dropped by the change
    w<MyComboBox>(d, "groupTech")->setCurrentIndex(3);
    QCOMPARE(w<QDoubleSpinBox>(d, "steel_G")->value(), 222.0);
    QCOMPARE(w<QLineEdit>(d, "groupName")->text(), QStringLiteral("Group 4"));
    QCOMPARE(w<MyComboBox>(d, "typeTermoCouple")->currentText(), QStringLiteral("Тип S"));
    // Choosing a group only refills the fields; the input itself still uses group 0.
    QCOMPARE(steel(0)->technology, &steelTech[0]);
    QCOMPARE(steelTech[0].MassMelting, 100.0f);

    // Thermocouple codes 1, 2, 5, 6 show "Тип S"; a save stores 0.
    for (quint8 code : { 1, 2, 5, 6, 3, 4 }) {
        steelTech[2].TermoCouple = code;
        steel(1)->technology = &steelTech[2];
        steelSettingsDialog e(1);
        setUp(e);
        const QString expected = code == 3 ? "Тип B" : code == 4 ? "Тип A1" : "Тип S";
        QCOMPARE(w<MyComboBox>(e, "typeTermoCouple")->currentText(), expected);
        save(e);
        // Codes 3 and 4 survive a save, while 1, 2, 5 and 6 become 0 merely by opening and saving.
        // The probe picker differs: it keeps a code it has no row for.
        QCOMPARE(int(steelTech[2].TermoCouple), code == 3 || code == 4 ? int(code) : 0);
    }
}

void tst_steelsettingsdialog::keyboardEntry_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("lower limit in range") << "steel_LPtl"
                                          << "1450"
                                          << "1450";
    // A typed value out of range is rejected and the field keeps its 1300. Stored values behave
    // differently, being moved to the nearest bound as in shownValues.
    QTest::newRow("lower limit above range") << "steel_LPtl"
                                             << "1800"
                                             << "1300";
    // Too many decimals is a rejection, not a rounding: neither 1450 nor 1451 appears, and the old
    // value stays.
    QTest::newRow("decimals too many") << "steel_LPtl"
                                       << "1450.5"
                                       << "1300";
    QTest::newRow("no number") << "steel_LPtl"
                               << "abc"
                               << "1300";
    // A comma is accepted as the decimal sign as well as a point.
    QTest::newRow("comma decimal") << "steel_dSt"
                                   << "2,5"
                                   << "2.5";
    QTest::newRow("point decimal") << "steel_dSt"
                                   << "7.5"
                                   << "7.5";
    QTest::newRow("two decimals") << "steel_dSt"
                                  << "2.55"
                                  << "2.0";
    // A long name is cut to what the field takes, unlike a wrong number, which is dropped whole.
    QTest::newRow("name cut to 16") << "groupName"
                                    << "ABCDEFGHIJKLMNOPQRST"
                                    << "ABCDEFGHIJKLMNOP";
}

void tst_steelsettingsdialog::keyboardEntry()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    steelSettingsDialog d(0);
    setUp(d);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // A number field is tapped on the line edit inside its spin box, since that is the widget
    // receiving the click; the name field is a line edit already.
    QLineEdit* line = field == QLatin1String("groupName")
        ? w<QLineEdit>(d, "groupName")
        : d.findChild<QDoubleSpinBox*>(field)->findChild<QLineEdit*>();
    typeInto(line, typed);
    if (auto* box = d.findChild<QDoubleSpinBox*>(field))
        QCOMPARE(box->value(), QLocale::c().toDouble(shown));
    else
        QCOMPARE(line->text(), shown);
}

void tst_steelsettingsdialog::listInThePanelsLook()
{
    // The rows seen when the dialog opens are whole ("ОБЩЕЕ ВРЕМЯ ИЗМЕРЕНИЯ,
    // СЕК" stood cut through its letters at the list's edge), and the bar
    // is the panel's: 30 px, a dark rgb(77, 77, 77) handle on a grey
    // rgb(179, 179, 179) groove, no arrow buttons.
    steelSettingsDialog d(0);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    auto* area = w<QScrollArea>(d, "scrollArea");
    QVERIFY(area);
    // Lists the rows crossing the bottom edge of the visible area. With an edge at 400, a row from
    // 380 to 420 is reported, while one ending or starting at 400 is not. Pending events are
    // handled first so that the positions are current.
    const auto cut = [area] {
        QCoreApplication::processEvents();
        QStringList rows;
        const int edge = area->viewport()->height();
        // Only direct children are rows; widgets nested inside a row would otherwise be reported
        // separately.
        for (QWidget* row :
            area->widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            const int top = row->mapTo(area->viewport(), QPoint()).y();
            if (row->isVisible() && top < edge && top + row->height() > edge)
                rows << QStringLiteral("%1 %2..%3 at %4")
                            .arg(row->objectName())
                            .arg(top)
                            .arg(top + row->height())
                            .arg(edge);
        }
        return rows;
    };
    // The check is repeated until it passes or times out because the layout may settle over
    // several rounds of events.
    QTRY_VERIFY2(cut().isEmpty(), qPrintable(cut().join(QLatin1String(", "))));
    QScrollBar* bar = area->verticalScrollBar();
    // The bar must have something to scroll; otherwise the handle would have no groove beside it
    // to sample.
    QVERIFY(bar->isVisible() && bar->maximum() > 0);
    QCOMPARE(bar->width(), 30);
    const QImage image = bar->grab().toImage();
    const int x = image.width() / 2;
    // The list opens at its top, so the handle covers the upper end of the bar and the groove
    // shows at the lower end. Sampling 2 px from each end would hit arrow buttons if there were
    // any.
    QCOMPARE(image.pixelColor(x, 2), QColor(77, 77, 77));
    QCOMPARE(image.pixelColor(x, image.height() - 2), QColor(179, 179, 179));
}

// Creates the application object that widgets need and runs the slots. The .moc include after it
// is required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(tst_steelsettingsdialog)
#include "tst_steelsettingsdialog.moc"
