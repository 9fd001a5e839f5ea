// The analog input settings dialog and its counter dialog on the offscreen
// platform, over live inputs in listAnalogIn: binding, the form a channel
// gives, what a save stores and sends to the module and the PC, the counter
// reset, copies, bulk saves and bad input.
#include "Access/cExpertAccess.h"
#include "Channels/ChannelOptions.h"
#include "Channels/Ustavka.h"
#include "CommunicatePC/cPcLinkFramer.h"
#include "Core/GroupChannels.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "GUI/analogInputSettingsDialog.h"
#include "GUI/cChannelDialogs.h"
#include "GUI/counterSettingsDialog.h"
#include "GUI/keyboard.h"
#include "Grafika/MyComboBox.h"
#include "Grafika/wButtonStyled.h"
#include "Grafika/wValueBar.h"
#include "LookupTable/cRegistersMap.h"
#include "support/AccessRegistry.h"
#include "support/DrivenClock.h"
#include "support/KeyboardEntry.h"
#include "support/LogCapture.h"
#include "support/PcMessages.h"
#include "support/RefusalRecorder.h"
#include "support/RegistryCleanup.h"
#include "support/TempRoot.h"
#include "support/TransactionSink.h"

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QStyleOptionButton>
#include <QStyleOptionSpinBox>
#include <QTimeEdit>
#include <QtTest>

// Each test edits the dialog's widgets by object name and then looks at what came out on four
// sides: the ChannelOptions object in listAnalogIn, the module writes caught by sink, the bytes
// for the PC collected in pc, and options.txt under the temporary root. init() builds four enabled
// inputs afresh and cleanup() removes them, so tests share no channels. Most saves go through the
// save() helper, which also checks the delayed close.
class tst_analoginputdialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void binding_data();
    void binding();
    void frameShell();
    void formFromChannel_data();
    void formFromChannel();
    void visibility_data();
    void visibility();
    void save_data();
    void save();
    void counterReset();
    void counterResetWithdrawn();
    void leavingConvertedSwitchesCounterOff();
    void copyFromKeepsNameAndCounted();
    void saveAllThree();
    void saveGroup();
    void periodLimitsFollowTheTrendSpan_data();
    void periodLimitsFollowTheTrendSpan();
    void periodPointLimit_data();
    void periodPointLimit();
    void longNameAndUnitCut();
    void numberWithDotUnderRussianLocale_data();
    void numberWithDotUnderRussianLocale();
    void directoryAsSettingsFile();
    void noPcConnected();
    void tileMakerOpensAnalogDialog();
    void counterDialog();
    void counterDialogClose();
    void counterDialogForAFinger();

private:
    // The index counts from 0 while names and numbers count from 1: input(2) is "Канал 3".
    ChannelOptions* input(int i) { return listAnalogIn.at(i); }
    // The tests use 0, 63 and 127. Of the two tried in binding_data(), 127 opens the form for all
    // inputs and 63 does not.
    void setLevel(int level)
    {
        expertAccess->setPanelLogin({ QStringLiteral("Тест"), static_cast<unsigned char>(level) });
    }
    // Saves with the PC message recorded; waits for the close.
    void save(analogInputSettingsDialog& d);
    wButtonStyled* saveButton(QDialog& d) { return d.findChild<wButtonStyled*>("saveButton"); }
    // T must be the widget's own class or a base of it, otherwise findChild gives null.
    template <class T> T* w(QDialog& d, const char* name) { return d.findChild<T*>(name); }

    // The directory that holds options.txt for one test, made anew each time, so a file found
    // there was written by that test.
    std::unique_ptr<TempRoot> root;
    std::unique_ptr<LogCapture> log;
    // Filled through direct connections, so a write is on record as soon as the channel emits it
    // and no event loop has to run.
    TransactionSink sink;
    // Collects the bytes of all sends, while pcCalls counts the sends themselves. Both are needed
    // because one send may carry several messages, as in counterReset().
    QByteArray pc;
    int pcCalls = 0;
};

void tst_analoginputdialog::init()
{
    root = std::make_unique<TempRoot>();
    log = std::make_unique<LogCapture>();
    fillDateTimeFormats();
    testAccess();
    setLevel(0);
    {
        cRankedLocker lock(&mSysOpt);
        // A span of 300 s gives the period box its limits of 0.5 and 3.0 s, which
        // formFromChannel() and the typed-number test count on.
        systemOptions.XRange = 300;
        systemOptions.ChannelSettingsLock = false;
    }
    cRankedLocker lock(&mListAnalogIn);
    for (int i = 0; i < 4; ++i) {
        auto* c = new ChannelOptions;
        c->setNumber(i + 1);
        c->setSlot(1);
        c->setSlotChannel(i);
        c->setName(QStringLiteral("Канал %1").arg(i + 1));
        c->setEnable(true);
        // Connected after the setters, so setting up the input leaves nothing in the sink.
        connect(c, &ChannelOptions::sendToWorker, &sink, &TransactionSink::record,
            Qt::DirectConnection);
        listAnalogIn.append(c);
    }
    // The sink and the PC buffer are members that outlive a test, so whatever the previous one
    // left has to go.
    sink.clear();
    pc.clear();
    pcCalls = 0;
}

void tst_analoginputdialog::cleanup()
{
    qDeleteAll(listGroup);
    listGroup.clear();
    deleteRegistryObjects();
    // The default locale is global to the process, and numberWithDotUnderRussianLocale() changes
    // it. Without this line the later tests would run under the Russian one.
    QLocale::setDefault(QLocale::c());
    log.reset();
    root.reset();
}

// Only the PC sender is replaced, the other services stay the standard ones, so the settings file
// and the module writes take their usual path. A failed QVERIFY leaves just this helper, and the
// calling test goes on with its own checks.
void tst_analoginputdialog::save(analogInputSettingsDialog& d)
{
    auto services = cSettingsDialogFrame::Services::standard();
    services.sendToPc = [this](QByteArray& m) {
        pc += m;
        ++pcCalls;
    };
    d.setServices(services);
    d.show();
    // The clock is taken over before the click, so the delay started by the save is stepped by
    // hand. Both sides of the limit are checked: still visible after 1999 ms, gone with one more.
    DrivenClock clock;
    saveButton(d)->click();
    QVERIFY(d.isClosing());
    // Closed 2000 ms after the save.
    clock.advanceMSecs(1999);
    QVERIFY(d.isVisible());
    clock.advanceMSecs(1);
    QVERIFY(!d.isVisible());
}

// Index -2 asks for all inputs and group -1 means no group. With -2 a group turns the caption into
// a group save, while at level 63 the same group with index 0 binds the one channel as usual.
// Valid indices are 0 to 3, so 4 is the first one past the list.
void tst_analoginputdialog::binding_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("group");
    QTest::addColumn<bool>("bound");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("caption");
    QTest::newRow("channel 2") << 0 << 1 << -1 << true << "АНАЛОГОВЫЙ ВХОД #2"
                               << "СОХРАНИТЬ";
    QTest::newRow("disabled") << 0 << 3 << -1 << false << ""
                              << "";
    QTest::newRow("past the list") << 0 << 4 << -1 << false << ""
                                   << "";
    QTest::newRow("all, expert") << 63 << -2 << -1 << false << ""
                                 << "";
    QTest::newRow("all, quality") << 127 << -2 << -1 << true << "АНАЛОГОВЫЕ ВХОДЫ"
                                  << "СОХР. ВСЕ";
    QTest::newRow("all and group, quality") << 127 << -2 << 0 << true << "АНАЛОГОВЫЕ ВХОДЫ"
                                            << "СОХР. ГРУППУ";
    QTest::newRow("group, expert") << 63 << 0 << 0 << true << "АНАЛОГОВЫЙ ВХОД #1"
                                   << "СОХРАНИТЬ";
}

void tst_analoginputdialog::binding()
{
    QFETCH(int, level);
    QFETCH(int, index);
    QFETCH(int, group);
    QFETCH(bool, bound);
    // Channel 4 is switched off for the "disabled" row. The other rows do not use it.
    input(3)->setEnable(false);
    setLevel(level);
    analogInputSettingsDialog d(index, nullptr, group);
    QCOMPARE(d.isBound(), bound);
    QCOMPARE(d.objectName(), QStringLiteral("analogInputSettingsDialog"));
    if (!bound) {
        // An unbound dialog has to return from exec() at once without being shown. If it opened
        // instead, the test would hang here.
        QCOMPARE(d.exec(), 0);
        QVERIFY(!d.isVisible());
        return;
    }
    QTEST(w<QLabel>(d, "labelNumChannel")->text(), "title");
    QTEST(saveButton(d)->text(), "caption");
}

void tst_analoginputdialog::frameShell()
{
    analogInputSettingsDialog d(0);
    QCOMPARE(d.windowTitle(), QStringLiteral("НАСТРОЙКИ КАНАЛА"));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(d.minimumSize(), QSize(1024, 768));
    QCOMPARE(d.maximumSize(), QSize(1024, 768));
    QCOMPARE(w<QLabel>(d, "name")->text(), QStringLiteral("РАВЕЛСТОК\nVer. 1.184"));
    QCOMPARE(w<QLabel>(d, "nameSubMenu")->text(), QStringLiteral("НАСТРОЙКИ\nКАНАЛА"));
    QCOMPARE(w<wButtonStyled>(d, "exitButton")->text(), QStringLiteral("ВЫХОД"));
    // The clock from the start, not the form's sample time.
    QLabel* clock = w<QLabel>(d, "date_time");
    QVERIFY(clock->text() != QStringLiteral("08:40:12\n12.12.2017"));
    d.show();
    QVERIFY(!w<QLabel>(d, "load")->isVisible());
    QVERIFY(clock->text().contains(QLatin1Char('\n')));
    w<wButtonStyled>(d, "exitButton")->click();
    QVERIFY(!d.isVisible());
}

// For voltage and current the visible range follows sub, the place in the list: code 3 with sub 1
// shows ±300 мВ. For thermocouples and resistance it follows the range code itself. Values outside
// the lists must still give a usable form: precision 9 and -1 both come up as "X", the text of
// precision 0.
void tst_analoginputdialog::formFromChannel_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("diapason");
    QTest::addColumn<int>("sub");
    QTest::addColumn<int>("precision");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("precisionText");
    // The escape takes exactly four hex digits, so this is the Cyrillic letter А (U+0410) followed
    // by the digit 1.
    QTest::newRow("thermocouple А1") << 3 << 4 << 0 << 2 << "Тип \u04101"
                                     << "X.XX";
    QTest::newRow("resistance Pt1000") << 4 << 9 << 0 << 6 << "Pt1000"
                                       << "X.XXXXXX";
    QTest::newRow("voltage ±300 мВ") << 2 << 3 << 1 << 0 << "±300 мВ"
                                     << "X";
    QTest::newRow("current 0-5") << 1 << 2 << 2 << 3 << "0-5 мА"
                                 << "X.XXX";
    QTest::newRow("stored range out of the list") << 3 << 40 << 0 << 9 << "Тип S"
                                                  << "X";
    QTest::newRow("stored sub-range out of the list") << 2 << 0 << 99 << -1 << "±150 мВ"
                                                      << "X";
}

void tst_analoginputdialog::formFromChannel()
{
    QFETCH(int, type);
    QFETCH(int, diapason);
    QFETCH(int, sub);
    QFETCH(int, precision);
    ChannelOptions* c = input(1);
    c->setSignalType(static_cast<unsigned short>(type));
    c->setSensorAndSchema(diapason, 0);
    c->subDiapason = sub;
    c->setPrecision(precision);
    // Stored in milliseconds but edited in seconds: 1500 shows as 1.5.
    c->setUpdatePeriodMs(1500);
    analogInputSettingsDialog d(1);
    QTEST(w<MyComboBox>(d, "sensorDiapazon")->currentText(), "range");
    QTEST(w<MyComboBox>(d, "comboPrecision")->currentText(), "precisionText");
    QCOMPARE(w<MyComboBox>(d, "typeSignal")->currentIndex(), type);
    QCOMPARE(w<QDoubleSpinBox>(d, "periodCh")->value(), 1.5);
    QCOMPARE(w<QLineEdit>(d, "nameChannel")->text(), QStringLiteral("Канал 2"));
    auto* src = w<MyComboBox>(d, "srcChannel");
    // Item 0 is the "---" entry and the four inputs follow, so item n is input(n - 1).
    // copyFromKeepsNameAndCounted() uses this shift.
    QCOMPARE(src->count(), 5);
    QCOMPARE(src->itemText(0), QStringLiteral("---"));
    QCOMPARE(src->itemText(4), QStringLiteral("Канал 4 (4)"));
    QCOMPARE(w<QDoubleSpinBox>(d, "periodCh")->minimum(), 0.5);
    QCOMPARE(w<QDoubleSpinBox>(d, "periodCh")->maximum(), 3.0);
    QVERIFY(w<QWidget>(d, "typeReg")->isHidden());
    QVERIFY(w<QWidget>(d, "label_20")->isHidden());
    // QCOMPARE wants the same type on both sides, so the input is cast to the base class pointer
    // that getChannel() gives.
    QCOMPARE(w<wValueBar>(d, "bar")->getChannel(), static_cast<cParrentChannel*>(c));
}

// The mode is the item of comboTypeValue: 0 real value, 1 percent, 2 converted. The unit picker
// belongs to a real voltage only. The free unit text, the counter button and the multiplier come
// with the converted mode.
void tst_analoginputdialog::visibility_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("shown");
    const QStringList all { "sensorDiapazon", "sensorShema", "enableColdJunction",
        "shiftColdJunction", "comboTypeValue", "comboUnit", "lineUnit", "counterButton",
        "Multiplier" };
    QTest::newRow("off") << 0 << 0 << QStringList {};
    QTest::newRow("current, real") << 1 << 0 << QStringList { "sensorDiapazon", "comboTypeValue" };
    QTest::newRow("voltage, real")
        << 2 << 0 << QStringList { "sensorDiapazon", "comboTypeValue", "comboUnit" };
    QTest::newRow("voltage, percent")
        << 2 << 1 << QStringList { "sensorDiapazon", "comboTypeValue" };
    QTest::newRow("voltage, converted") << 2 << 2
                                        << QStringList { "sensorDiapazon", "comboTypeValue",
                                               "lineUnit", "counterButton", "Multiplier" };
    QTest::newRow("thermocouple") << 3 << 0
                                  << QStringList { "sensorDiapazon", "enableColdJunction",
                                         "shiftColdJunction" };
    QTest::newRow("resistance") << 4 << 0 << QStringList { "sensorDiapazon", "sensorShema" };
}

void tst_analoginputdialog::visibility()
{
    QFETCH(int, type);
    QFETCH(int, mode);
    QFETCH(QStringList, shown);
    analogInputSettingsDialog d(0);
    // Children of a hidden window report isVisible() as false, so without this every widget would
    // count as hidden.
    d.show();
    w<MyComboBox>(d, "typeSignal")->setCurrentIndex(type);
    w<MyComboBox>(d, "comboTypeValue")->setCurrentIndex(mode);
    // Checks both directions: a listed widget must be visible and one that is not listed must be
    // hidden. The failure message names the widget.
    for (const char* name :
        { "sensorDiapazon", "sensorShema", "enableColdJunction", "shiftColdJunction",
            "comboTypeValue", "comboUnit", "lineUnit", "counterButton", "Multiplier" })
        QVERIFY2(w<QWidget>(d, name)->isVisible() == shown.contains(QLatin1String(name)), name);
}

// The first four columns are items chosen in the pickers, the rest is what the channel must hold
// afterwards. For voltage several list positions share one range code: positions 0 and 1 both
// store code 3, and sub keeps them apart. valueMultiplier converts from the range's own unit to
// the chosen one: 0.001 for a мВ range shown in В, 1000 for a В range shown in мВ.
void tst_analoginputdialog::save_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("storedType");
    QTest::addColumn<int>("storedMode");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("sub");
    QTest::addColumn<QString>("units");
    QTest::addColumn<double>("valueMultiplier");

    QTest::newRow("±150 мВ in мВ") << 2 << 0 << 0 << 0 << 2 << 0 << 3 << 0 << "мВ" << 1.0;
    // The float 0.001 widened to double differs from the double 0.001 by more than QCOMPARE
    // tolerates, so the expected value is widened in the same way.
    QTest::newRow("±300 мВ in В") << 2 << 1 << 1 << 0 << 2 << 0 << 3 << 1 << "В" << double(0.001f);
    QTest::newRow("0-10 В in мВ") << 2 << 5 << 0 << 0 << 2 << 0 << 2 << 5 << "мВ" << 1000.0;
    QTest::newRow("±30 В in В") << 2 << 7 << 1 << 0 << 2 << 0 << 2 << 7 << "В" << 1.0;
    QTest::newRow("voltage percent") << 2 << 4 << 0 << 1 << 2 << 1 << 1 << 4 << "%" << 1.0;
    QTest::newRow("voltage converted") << 2 << 2 << 0 << 2 << 2 << 2 << 0 << 2 << "м3/ч" << 1.0;
    QTest::newRow("current 4-20") << 1 << 1 << 0 << 0 << 1 << 0 << 1 << 1 << "мА" << 1.0;
    QTest::newRow("current converted") << 1 << 1 << 0 << 2 << 1 << 2 << 1 << 1 << "м3/ч" << 1.0;
    // A temperature type forces the real value.
    QTest::newRow("thermocouple К") << 3 << 1 << 0 << 2 << 3 << 0 << 1 << 1 << "°C" << 1.0;
    QTest::newRow("resistance Pt100") << 4 << 5 << 0 << 1 << 4 << 0 << 5 << 5 << "°C" << 1.0;
    QTest::newRow("off") << 0 << 0 << 0 << 0 << 0 << 0 << 0 << 0 << "ОТКЛ" << 1.0;
}

void tst_analoginputdialog::save()
{
    QFETCH(int, type);
    QFETCH(int, range);
    QFETCH(int, unit);
    QFETCH(int, mode);
    analogInputSettingsDialog d(2);
    // The mode first: a temperature type chosen afterwards forces the real value.
    w<MyComboBox>(d, "typeSignal")->setCurrentIndex(2);
    w<MyComboBox>(d, "comboTypeValue")->setCurrentIndex(mode);
    w<MyComboBox>(d, "typeSignal")->setCurrentIndex(type);
    // Chosen after the type, because the items of this picker depend on it: the same position is a
    // voltage span for one type and a sensor for another.
    w<MyComboBox>(d, "sensorDiapazon")->setCurrentIndex(range);
    w<MyComboBox>(d, "comboUnit")->setCurrentIndex(unit);
    w<QLineEdit>(d, "lineUnit")->setText(QStringLiteral("м3/ч"));
    w<QDoubleSpinBox>(d, "scaleUp")->setValue(250.5);
    w<QDoubleSpinBox>(d, "scaleDown")->setValue(-5);
    w<QSpinBox>(d, "dempfer")->setValue(7);
    w<MyComboBox>(d, "comboPrecision")->setCurrentIndex(4);
    w<QDoubleSpinBox>(d, "periodCh")->setValue(2.0);
    w<QDoubleSpinBox>(d, "Multiplier")->setValue(2.5);
    // Drops anything sent before the save, so the count of writes below covers the save alone.
    sink.clear();
    save(d);

    ChannelOptions* c = input(2);
    // QTEST reads the column as the type of its first argument, hence the casts to int where the
    // channel's field has another type.
    QTEST(int(c->signalType), "storedType");
    QTEST(c->valueType, "storedMode");
    QTEST(c->diapason, "code");
    QTEST(c->subDiapason, "sub");
    QTEST(c->units, "units");
    QTEST(c->valueMultiplier, "valueMultiplier");
    QCOMPARE(c->higherMeasLimit, 250.5);
    QCOMPARE(c->lowerMeasLimit, -5.0);
    QCOMPARE(c->dempher, 7);
    QCOMPARE(c->precision, 4);
    QCOMPARE(c->updatePeriod, 2000u);
    QCOMPARE(c->multiplier, 2.5);
    QCOMPARE(c->name, QStringLiteral("Канал 3"));

    // The module got the type and range code in one write.
    const QList<Transaction> writes = sink.of(QStringLiteral("chan2SignalType"));
    QCOMPARE(writes.size(), 1);
    QCOMPARE(int(writes.at(0).word(0)), c->signalType);
    QTEST(int(writes.at(0).word(1)), "code");
    // 250.5 has an exact float form, so nothing is lost on the way from the double in the channel.
    QCOMPARE(sink.of(QStringLiteral("chan2TransferSignalHighLim")).at(0).floatAt(0), 250.5f);

    const QList<cPcLinkMessage> messages = decodePcMessages(pc);
    QCOMPARE(pcCalls, 1);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0).tag, QByteArray("ChannelSettings"));
    QCOMPARE(messages.at(0).items.at(0).toInt(), 1);
    // The second item is the index of the input counted from 0, and the third is the channel's
    // record as JSON text.
    QCOMPARE(messages.at(0).items.at(1).toInt(), 2);
    const QJsonObject sent
        = QJsonDocument::fromJson(messages.at(0).items.at(2).toString().toUtf8()).object();
    QTEST(sent.value("Diapason").toInt(), "code");
    QTEST(sent.value("Units").toString(), "units");

    // The settings file holds the input's new record.
    const QJsonObject file = QJsonDocument::fromJson(root->read("options.txt")).object();
    // The file must agree with the message: both are compared on the same input, the third entry
    // of the array.
    QCOMPARE(file.value("channelsAnalogIn").toArray().at(2).toObject().value("Units").toString(),
        sent.value("Units").toString());
}

// The reset passes through two dialogs before it takes effect. Applying the counter dialog only
// notes the request in the settings dialog, and the save then zeroes the counted values and tells
// the PC. The settings of the counter, such as state and delimiter, must survive it.
void tst_analoginputdialog::counterReset()
{
    ChannelOptions* c = input(1);
    c->setSignalType(ChannelOptions::MeasureCurrent);
    c->setValueType(2);
    Counter counter;
    counter.state = true;
    counter.delimiter = 60;
    counter.unit = QStringLiteral("м3");
    counter.name = QStringLiteral("Расход");
    counter.prevValue = 10;
    counter.totalValue = 20;
    c->setCounter(counter);
    // Together with prevValue and totalValue above, all three counted numbers are now non-zero, so
    // each zero found after the save comes from the reset.
    c->setCounterValue(30);

    analogInputSettingsDialog d(1);
    d.show();
    QCOMPARE(w<QLabel>(d, "counterLabel")->text(), QStringLiteral("ЗАДАН"));
    // Set up before the click below, since the handler has to work the counter dialog when that
    // click brings it up.
    whenShown<counterSettingsDialog>([](counterSettingsDialog* cd) {
        QCOMPARE(cd->findChild<MyComboBox*>("statusComboBox")->currentIndex(), 1);
        // A delimiter of 60 seconds is item 1 of the picker.
        QCOMPARE(cd->findChild<MyComboBox*>("delimCombo")->currentIndex(), 1);
        QCOMPARE(cd->findChild<QLineEdit*>("Name")->text(), QStringLiteral("Расход"));
        QVERIFY(!cd->findChild<QCheckBox*>("needReset")->isChecked());
        cd->findChild<QCheckBox*>("needReset")->setChecked(true);
        cd->findChild<QLineEdit*>("Unit")->setText(QStringLiteral("л"));
        cd->findChild<wButtonStyled*>("applyButton")->click();
    });
    w<wButtonStyled>(d, "counterButton")->click();
    QVERIFY(d.resetRequested());
    save(d);

    const Counter stored = c->getCounter();
    QVERIFY(stored.state);
    QCOMPARE(stored.unit, QStringLiteral("л"));
    QCOMPARE(stored.delimiter, 60);
    QCOMPARE(stored.prevValue, 0.f);
    QCOMPARE(stored.totalValue, 0.0);
    QCOMPARE(stored.value, 0.f);
    const QList<cPcLinkMessage> messages = decodePcMessages(pc);
    QCOMPARE(pcCalls, 1);
    QCOMPARE(messages.size(), 2);
    // The reset goes ahead of the new settings, in the same send. Its only item is the input's
    // index.
    QCOMPARE(messages.at(0).tag, QByteArray("ResetCounter"));
    QCOMPARE(messages.at(0).items, (QVariantList { 1 }));
    QCOMPARE(messages.at(1).tag, QByteArray("ChannelSettings"));
}

// The second visit to the counter dialog ends with the close button and takes back the reset asked
// for in the first. As counterDialogClose() shows, closing leaves the counter's record untouched,
// so it is the settings dialog that has to drop the request.
void tst_analoginputdialog::counterResetWithdrawn()
{
    ChannelOptions* c = input(0);
    c->setSignalType(ChannelOptions::MeasureCurrent);
    c->setValueType(2);
    Counter counter;
    counter.state = true;
    counter.totalValue = 20;
    c->setCounter(counter);
    analogInputSettingsDialog d(0);
    d.show();
    whenShown<counterSettingsDialog>([](counterSettingsDialog* cd) {
        cd->findChild<QCheckBox*>("needReset")->setChecked(true);
        cd->findChild<wButtonStyled*>("applyButton")->click();
    });
    w<wButtonStyled>(d, "counterButton")->click();
    QVERIFY(d.resetRequested());
    whenShown<counterSettingsDialog>(
        [](counterSettingsDialog* cd) { cd->findChild<wButtonStyled*>("closeButton")->click(); });
    w<wButtonStyled>(d, "counterButton")->click();
    QVERIFY(!d.resetRequested());
    save(d);
    // The total survives and the PC gets the settings message alone, with no ResetCounter.
    QCOMPARE(c->getCounter().totalValue, 20.0);
    QCOMPARE(decodePcMessages(pc).size(), 1);
}

// Moving away from the converted mode switches off the counter in the dialog's copy, and coming
// back does not switch it on again. The user has to set it anew, and a save stores the counter as
// off.
void tst_analoginputdialog::leavingConvertedSwitchesCounterOff()
{
    ChannelOptions* c = input(0);
    c->setSignalType(ChannelOptions::MeasureVoltage);
    c->setValueType(2);
    Counter counter;
    counter.state = true;
    c->setCounter(counter);
    analogInputSettingsDialog d(0);
    QVERIFY(d.counterCopy().state);
    w<MyComboBox>(d, "comboTypeValue")->setCurrentIndex(0);
    QCOMPARE(w<QLabel>(d, "counterLabel")->text(), QStringLiteral("НЕ ЗАДАН"));
    w<MyComboBox>(d, "comboTypeValue")->setCurrentIndex(2);
    QVERIFY(!d.counterCopy().state);
    save(d);
    QVERIFY(!c->getCounter().state);
}

// Copying takes the source's settings, counter settings included, but not what identifies or
// belongs to the edited channel: its name and its counted values. The two counters get different
// numbers, 999 and 111 against 5 and 4, so a total of 5 after the save can only be the edited
// channel's own.
void tst_analoginputdialog::copyFromKeepsNameAndCounted()
{
    ChannelOptions* source = input(2);
    source->setSignalType(ChannelOptions::MeasureVoltage);
    source->setValueType(2);
    source->setUnits(QStringLiteral("кПа"));
    source->setHigherMeasLimit(600);
    Counter sc;
    sc.state = true;
    sc.name = QStringLiteral("Источник");
    sc.totalValue = 999;
    sc.prevValue = 111;
    source->setCounter(sc);

    ChannelOptions* edited = input(0);
    Counter ec;
    ec.totalValue = 5;
    ec.prevValue = 4;
    edited->setCounter(ec);

    const QString unitsBefore = edited->units;
    analogInputSettingsDialog d(0);
    // Item 3 is input(2), as item 0 is the "---" entry.
    w<MyComboBox>(d, "srcChannel")->setCurrentIndex(3);
    QCOMPARE(edited->units, unitsBefore); // nothing changes before the save
    // The name box keeps the edited channel's name even while the form shows the source's
    // settings.
    QCOMPARE(w<QLineEdit>(d, "nameChannel")->text(), QStringLiteral("Канал 1"));
    save(d);
    QCOMPARE(edited->name, QStringLiteral("Канал 1"));
    QCOMPARE(edited->units, QStringLiteral("кПа"));
    QCOMPARE(edited->higherMeasLimit, 600.0);
    const Counter got = edited->getCounter();
    QVERIFY(got.state);
    QCOMPARE(got.name, QStringLiteral("Источник"));
    QCOMPARE(got.totalValue, 5.0);
    QCOMPARE(got.prevValue, 4.f);
}

void tst_analoginputdialog::saveAllThree()
{
    ChannelOptions* extra = input(3);
    deleteRegistryObjects(); // the test wants exactly three inputs
    Q_UNUSED(extra);
    {
        cRankedLocker lock(&mListAnalogIn);
        for (int i = 0; i < 3; ++i) {
            auto* c = new ChannelOptions;
            c->setNumber(i + 1);
            c->setSlot(2);
            c->setSlotChannel(i);
            c->setName(QStringLiteral("Вход %1").arg(i + 1));
            c->setEnable(true);
            connect(c, &ChannelOptions::sendToWorker, &sink, &TransactionSink::record,
                Qt::DirectConnection);
            listAnalogIn.append(c);
        }
        Counter counted;
        // Only the third input has something counted, to show that a save for all spreads the
        // counter's settings without touching the totals.
        counted.totalValue = 77;
        listAnalogIn.at(2)->setCounter(counted);
    }
    setLevel(127);
    analogInputSettingsDialog d(-2);
    QCOMPARE(saveButton(d)->text(), QStringLiteral("СОХР. ВСЕ"));
    w<MyComboBox>(d, "typeSignal")->setCurrentIndex(1);
    // The converted mode is what brings up the unit text and the counter button used next.
    w<MyComboBox>(d, "comboTypeValue")->setCurrentIndex(2);
    w<QLineEdit>(d, "lineUnit")->setText(QStringLiteral("т/ч"));
    w<QDoubleSpinBox>(d, "scaleUp")->setValue(40);
    // The counter is set once in the form, and the loop after the save expects it in each of the
    // three inputs.
    whenShown<counterSettingsDialog>([](counterSettingsDialog* cd) {
        cd->findChild<MyComboBox*>("statusComboBox")->setCurrentIndex(1);
        cd->findChild<QLineEdit*>("Name")->setText(QStringLiteral("Итого"));
        cd->findChild<wButtonStyled*>("applyButton")->click();
    });
    w<wButtonStyled>(d, "counterButton")->click();
    sink.clear();
    save(d);

    for (int i = 0; i < 3; ++i) {
        const ChannelOptions* c = listAnalogIn.at(i);
        QCOMPARE(c->name, QStringLiteral("Вход %1").arg(i + 1));
        QCOMPARE(int(c->signalType), 1);
        QCOMPARE(c->units, QStringLiteral("т/ч"));
        QCOMPARE(c->higherMeasLimit, 40.0);
        QCOMPARE(c->getCounter().name, QStringLiteral("Итого"));
        QVERIFY(c->getCounter().state);
        // One type write for each input: not skipped for the later ones and not repeated.
        QCOMPARE(sink.of(QStringLiteral("chan%1SignalType").arg(i)).size(), 1);
    }
    QCOMPARE(listAnalogIn.at(2)->getCounter().totalValue, 77.0);
    const QList<cPcLinkMessage> messages = decodePcMessages(pc);
    // Three saved inputs still make a single message, and it carries the index of the first one.
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0).items.at(1).toInt(), 0);
}

// Group entries count channels from 0, so this group covers input(1) and input(3). The TypeFreq
// entry has number 2 on purpose: it is no analog input, and input(2) must keep its limit of 100.
void tst_analoginputdialog::saveGroup()
{
    auto* g = new GroupChannels;
    g->channels = { { TypeAnalog, 1 }, { TypeAnalog, 3 }, { TypeFreq, 2 }, { TypeNone, -1 },
        { TypeNone, -1 }, { TypeNone, -1 }, { TypeNone, -1 }, { TypeNone, -1 } };
    // An empty group takes place 0, so the tested group stands at 1, the group number given to the
    // dialog. cleanup() deletes both.
    listGroup.append(new GroupChannels);
    listGroup.append(g);
    setLevel(127);
    analogInputSettingsDialog d(1, nullptr, 1);
    QCOMPARE(saveButton(d)->text(), QStringLiteral("СОХР. ГРУППУ"));
    w<QDoubleSpinBox>(d, "scaleUp")->setValue(77);
    save(d);
    QCOMPARE(input(1)->higherMeasLimit, 77.0);
    QCOMPARE(input(3)->higherMeasLimit, 77.0);
    // The form was opened on "Канал 2", so this shows that a group save does not spread the name.
    QCOMPARE(input(3)->name, QStringLiteral("Канал 4"));
    QCOMPARE(input(2)->higherMeasLimit, 100.0);
    QCOMPARE(input(0)->higherMeasLimit, 100.0);
}

// The limits are the span divided by 600 and by 100: 300 s gives 0.5 and 3.0, 600 s gives 1.0 and
// 6.0.
void tst_analoginputdialog::periodLimitsFollowTheTrendSpan_data()
{
    QTest::addColumn<int>("xrange");
    QTest::addColumn<double>("lowest");
    QTest::addColumn<double>("highest");
    QTest::newRow("300 s") << 300 << 0.5 << 3.0;
    QTest::newRow("600 s") << 600 << 1.0 << 6.0;
    // Values the trend does not take show the 300 s it draws instead.
    QTest::newRow("0 s") << 0 << 0.5 << 3.0;
    QTest::newRow("30 s") << 30 << 0.5 << 3.0;
    QTest::newRow("100000 s") << 100000 << 0.5 << 3.0;
}

void tst_analoginputdialog::periodLimitsFollowTheTrendSpan()
{
    QFETCH(int, xrange);
    QFETCH(double, lowest);
    QFETCH(double, highest);
    {
        cRankedLocker lock(&mSysOpt);
        // Set before the dialog is built, so that its period box already opens with the limits of
        // this span.
        systemOptions.XRange = xrange;
    }
    // 1 s lies within the limits of every row, so the channel starts with a valid period.
    input(0)->setUpdatePeriodMs(1000);
    RefusalRecorder<analogInputSettingsDialog> d(0);
    QCOMPARE(w<QDoubleSpinBox>(d, "periodCh")->minimum(), lowest);
    QCOMPARE(w<QDoubleSpinBox>(d, "periodCh")->maximum(), highest);
    // The lowest period gives exactly 600 points on the trend, which must still pass without a
    // refusal.
    w<QDoubleSpinBox>(d, "periodCh")->setValue(lowest);
    save(d);
    QVERIFY(d.refusals.isEmpty());
    QCOMPARE(input(0)->updatePeriod, unsigned(lowest * 1000));
}

// The points are the span divided by the period: 300 / 0.5 = 600 passes, 601 / 1.0 = 601 and 301 /
// 0.5 = 602 are refused.
void tst_analoginputdialog::periodPointLimit_data()
{
    QTest::addColumn<int>("xrange");
    QTest::addColumn<double>("period");
    QTest::addColumn<bool>("refused");
    QTest::newRow("600 points of 0.5 s") << 300 << 0.5 << false;
    QTest::newRow("600 points of 1 s") << 600 << 1.0 << false;
    QTest::newRow("601 points of 1 s") << 601 << 1.0 << true;
    QTest::newRow("602 points of 0.5 s") << 301 << 0.5 << true;
}

void tst_analoginputdialog::periodPointLimit()
{
    QFETCH(int, xrange);
    QFETCH(double, period);
    QFETCH(bool, refused);
    {
        cRankedLocker lock(&mSysOpt);
        systemOptions.XRange = xrange;
    }
    RefusalRecorder<analogInputSettingsDialog> d(0);
    d.show();
    w<QDoubleSpinBox>(d, "periodCh")->setValue(period);
    // Makes sure the box took the period as given. Had it moved the value to its own limit, the
    // refusal would be tested with another number of points.
    QCOMPARE(w<QDoubleSpinBox>(d, "periodCh")->value(), period);
    w<QDoubleSpinBox>(d, "scaleUp")->setValue(5);
    // Clicked directly, because save() requires the dialog to close and a refused one stays open.
    saveButton(d)->click();
    if (refused) {
        QCOMPARE(d.refusals,
            QStringList { QStringLiteral(
                "Ошибка|Период обновления не соотвествует временном интервалу на графике\r\n") });
        QVERIFY(!d.isClosing());
        QVERIFY(d.isVisible());
        // A refusal comes before anything is stored: the channel keeps its limit, the module gets
        // no write and no settings file appears.
        QCOMPARE(input(0)->higherMeasLimit, 100.0);
        QCOMPARE(sink.size(), 0);
        QVERIFY(!QFile::exists(root->file("options.txt")));
    } else {
        QVERIFY(d.refusals.isEmpty());
        QVERIFY(d.isClosing());
        QCOMPARE(input(0)->higherMeasLimit, 5.0);
        QCOMPARE(input(0)->updatePeriod, unsigned(period * 1000));
    }
}

// The name is cut to 16 characters and the unit to 8, so "кубометров" becomes "кубометр". The
// bar's preview follows the name box before the save.
void tst_analoginputdialog::longNameAndUnitCut()
{
    analogInputSettingsDialog d(0);
    d.show();
    w<MyComboBox>(d, "typeSignal")->setCurrentIndex(1);
    // The unit text box is shown for a converted value only, so the mode has to be set before
    // typing into it.
    w<MyComboBox>(d, "comboTypeValue")->setCurrentIndex(2);
    typeInto(w<QLineEdit>(d, "nameChannel"), QStringLiteral("ОченьДлинноеИмяКанала"));
    typeInto(w<QLineEdit>(d, "lineUnit"), QStringLiteral("кубометров"));
    QCOMPARE(w<QLineEdit>(d, "nameChannel")->text(), QStringLiteral("ОченьДлинноеИмяК"));
    QCOMPARE(w<QLineEdit>(d, "lineUnit")->text(), QStringLiteral("кубометр"));
    QCOMPARE(w<wValueBar>(d, "bar")->nameText(), QStringLiteral("ОченьДлинноеИмяК"));
    save(d);
    QCOMPARE(input(0)->name, QStringLiteral("ОченьДлинноеИмяК"));
    QCOMPARE(input(0)->units, QStringLiteral("кубометр"));
}

// Russian uses the decimal comma, but a dot must work as well. A number above the limit ends at
// the maximum of 3.0, and text without a number leaves the period at 0.5.
void tst_analoginputdialog::numberWithDotUnderRussianLocale_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("period");
    QTest::newRow("dot") << "1.5" << 1.5;
    QTest::newRow("comma") << "2,5" << 2.5;
    QTest::newRow("above the limit") << "7.5" << 3.0;
    QTest::newRow("no number") << "abc" << 0.5;
}

void tst_analoginputdialog::numberWithDotUnderRussianLocale()
{
    QFETCH(QString, typed);
    // The default covers widgets made from here on, and setLocale() below sets the dialog itself.
    // cleanup() puts the default back.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    analogInputSettingsDialog d(0);
    d.setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    d.show();
    auto* box = w<QDoubleSpinBox>(d, "periodCh");
    QCOMPARE(box->value(), 0.5);
    // The text goes to the line edit inside the spin box, so it passes the box's own checks,
    // unlike a call to setValue().
    typeInto(box->findChild<QLineEdit*>(), typed);
    QTEST(box->value(), "period");
    save(d);
    QFETCH(double, period);
    QCOMPARE(input(0)->updatePeriod, unsigned(period * 1000));
}

void tst_analoginputdialog::directoryAsSettingsFile()
{
    // A directory with the file's name makes it impossible to open the settings file for writing.
    QVERIFY(QDir(root->path()).mkdir(QStringLiteral("options.txt")));
    analogInputSettingsDialog d(0);
    w<QDoubleSpinBox>(d, "scaleUp")->setValue(42);
    save(d);
    // The failed write must not hold up the rest: the channel still takes the new limit, the
    // dialog closes and the PC gets its message. The log is where the failure shows.
    QCOMPARE(input(0)->higherMeasLimit, 42.0);
    QVERIFY(log->contains(QStringLiteral("Ошибка записи в файл настроек./options.txt"), 8, 0));
    QCOMPARE(decodePcMessages(pc).size(), 1);
}

// Does not use save(), because that helper replaces the PC sender and the missing server would
// then go untested. The dialog has to store the value and close after the same 2000 ms.
void tst_analoginputdialog::noPcConnected()
{
    remoteServer = nullptr;
    analogInputSettingsDialog d(0);
    d.show();
    w<QDoubleSpinBox>(d, "scaleUp")->setValue(12);
    DrivenClock clock;
    saveButton(d)->click();
    clock.advanceMSecs(1999);
    QVERIFY(d.isVisible());
    clock.advanceMSecs(1);
    QVERIFY(!d.isVisible());
    QCOMPARE(input(0)->higherMeasLimit, 12.0);
}

void tst_analoginputdialog::tileMakerOpensAnalogDialog()
{
    // The dialogs are made without a parent, so the smart pointers own them.
    std::unique_ptr<QDialog> a(cChannelDialogs::make(TypeAnalog, 1, nullptr));
    std::unique_ptr<QDialog> counter(cChannelDialogs::make(TypeCounter, 2, nullptr));
    QVERIFY(qobject_cast<analogInputSettingsDialog*>(a.get()));
    // A counter tile opens the analog dialog too, bound to the input the counter belongs to.
    QCOMPARE(qobject_cast<analogInputSettingsDialog*>(counter.get())->boundIndex(), 2);
    // A tile without a channel gives null instead of a dialog, so callers have to check the
    // result.
    QVERIFY(!cChannelDialogs::make(TypeNone, 0, nullptr));
}

// The dialog works on the record behind the pointer and writes the fields back on apply. The ten
// characters of the unit are cut to 8 as the form is filled, so applying stores the short text
// although nobody edited it.
void tst_analoginputdialog::counterDialog()
{
    CounterStruct record;
    record.state = false;
    record.timeUnit = 0;
    record.unit = QStringLiteral("0123456789");
    record.name = QStringLiteral("Счётчик");
    record.fixationTime = QTime(7, 30);
    counterSettingsDialog d(&record);
    QCOMPARE(d.windowTitle(), QStringLiteral("НАСТРОЙКА СЧЕТЧИКА"));
    QCOMPARE(d.size(), QSize(520, 418));
    QCOMPARE(d.findChild<MyComboBox*>("delimCombo")->currentText(), QStringLiteral("СЕКУНДА"));
    QCOMPARE(d.findChild<QLineEdit*>("Unit")->text(), QStringLiteral("01234567"));
    QCOMPARE(d.findChild<QLineEdit*>("Unit")->maxLength(), 8);
    QCOMPARE(d.findChild<QLineEdit*>("Name")->maxLength(), 16);
    QCOMPARE(d.findChild<QTimeEdit*>("timeEdit")->time(), QTime(7, 30));
    QCOMPARE(d.findChild<QTimeEdit*>("timeEdit")->displayFormat(), QStringLiteral("HH:mm"));
    // Item 2 is the hour, stored below as 3600 seconds. Item 1 is the minute, 60 seconds, as
    // counterReset() shows.
    d.findChild<MyComboBox*>("delimCombo")->setCurrentIndex(2);
    d.show();
    d.findChild<wButtonStyled*>("applyButton")->click();
    QVERIFY(!d.isVisible());
    QVERIFY(!record.state);
    QCOMPARE(record.timeUnit, 3600);
    QCOMPARE(record.unit, QStringLiteral("01234567"));
    QVERIFY(!record.resetRequest);
}

// Closing writes nothing back, whatever was changed in the form. resetRequest starts as true here
// to show two things: the check box opens clear in spite of it, and the close leaves the flag as
// it was.
void tst_analoginputdialog::counterDialogClose()
{
    CounterStruct record;
    record.state = true;
    record.timeUnit = 60;
    record.resetRequest = true;
    record.name = QStringLiteral("Имя");
    counterSettingsDialog d(&record);
    QVERIFY(!d.findChild<QCheckBox*>("needReset")->isChecked());
    d.findChild<MyComboBox*>("statusComboBox")->setCurrentIndex(0);
    d.findChild<QLineEdit*>("Name")->setText(QStringLiteral("Другое"));
    d.show();
    d.findChild<wButtonStyled*>("closeButton")->click();
    QVERIFY(record.state);
    QVERIFY(record.resetRequest);
    QCOMPARE(record.timeUnit, 60);
    QCOMPARE(record.name, QStringLiteral("Имя"));
}

// What a finger must hit is 40 px across, as drawn: the reset box and each of the
// fixation time's steps ("40 px up and down buttons"), which really step the
// time; the fields stand in one column under the state picker.
void tst_analoginputdialog::counterDialogForAFinger()
{
    CounterStruct record;
    record.fixationTime = QTime(7, 30);
    counterSettingsDialog d(&record);
    d.show();
    // The layout has to be settled before sizes and positions are measured.
    QVERIFY(QTest::qWaitForWindowExposed(&d));

    auto* reset = d.findChild<QCheckBox*>("needReset");
    QStyleOptionButton box;
    // Gives the style the check box's rectangle, state and font, from which it works out where the
    // indicator is drawn.
    box.initFrom(reset);
    // As drawn: the box within the check box's own height (it was 39).
    const QRect indicator
        = reset->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box, reset) & reset->rect();
    QVERIFY2(indicator.width() >= 40 && indicator.height() >= 40,
        qPrintable(QString("%1x%2").arg(indicator.width()).arg(indicator.height())));
    QTest::mouseClick(reset, Qt::LeftButton, {}, indicator.center());
    QVERIFY(reset->isChecked());

    auto* time = d.findChild<QTimeEdit*>("timeEdit");
    QStyleOptionSpinBox spin;
    spin.initFrom(time);
    // initFrom() fills only the general part of the option. The button symbols and the frame are
    // copied by hand, because the style may place the step buttons by them.
    spin.subControls = QStyle::SC_All;
    spin.buttonSymbols = time->buttonSymbols();
    spin.frame = time->hasFrame();
    const QRect up
        = time->style()->subControlRect(QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxUp, time);
    const QRect down
        = time->style()->subControlRect(QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxDown, time);
    for (const QRect& step : { up, down })
        QVERIFY2(step.width() >= 40 && step.height() >= 40,
            qPrintable(QString("%1x%2").arg(step.width()).arg(step.height())));
    // Overlapping buttons could each measure 40 px and still share the area a finger hits.
    QVERIFY(!up.intersects(down));
    // A step changes the hours, the section the box starts in: one up gives 8:30, then two down
    // give 6:30.
    QTest::mouseClick(time, Qt::LeftButton, {}, up.center());
    QCOMPARE(time->time(), QTime(8, 30));
    QTest::mouseClick(time, Qt::LeftButton, {}, down.center());
    QTest::mouseClick(time, Qt::LeftButton, {}, down.center());
    QCOMPARE(time->time(), QTime(6, 30));

    // Positions are mapped to the dialog, since x() alone is relative to a widget's parent and the
    // fields need not share one.
    const int column = d.findChild<QWidget*>("statusComboBox")->mapTo(&d, QPoint(0, 0)).x();
    for (const char* field : { "Name", "timeEdit", "delimCombo", "Unit" })
        QCOMPARE(d.findChild<QWidget*>(field)->mapTo(&d, QPoint(0, 0)).x(), column);
}

QTEST_MAIN(tst_analoginputdialog)
#include "tst_analoginputdialog.moc"
