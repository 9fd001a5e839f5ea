// The setpoint settings dialog over live setpoints, relays and channels of
// every kind: opening (index beyond the list, no setpoint), the PID and
// threshold frames, the channel picker's flat numbering with and without the
// RS-485 master, the relay picker, the delay and PID clamps, save (right 2,
// PC message before the file, 1000 ms close), delete (the relay is
// released), a PC-side delete while open, and bad input.
#include "Channels/ChannelOptions.h"
#include "Channels/Ustavka.h"
#include "Channels/cRelay.h"
#include "CommunicatePC/cPcLinkCommands.h"
#include "CommunicatePC/cPcLinkFramer.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "GUI/cChannelDialogs.h"
#include "GUI/ustavkaSettingsDialog.h"
#include "Grafika/MyComboBox.h"
#include "Grafika/cPanelLook.h"
#include "Grafika/wButtonStyled.h"
#include "support/DrivenClock.h"
#include "support/KeyboardEntry.h"
#include "support/KindChannels.h"
#include "support/PcMessages.h"
#include "support/RefusalRecorder.h"
#include "support/RegistryCleanup.h"
#include "support/SetpointRig.h"
#include "support/SettingsDialogRig.h"
#include "support/TempRoot.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QtTest>

using Dialog = RefusalRecorder<ustavkaSettingsDialog>;

class tst_ustavkadialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void opening_data();
    void opening();
    void formFromSetpoint();
    void noSetpoint();
    void modeFrames();
    void fieldsInOneColumn();
    void channelPicker_data();
    void channelPicker();
    void relayPicker_data();
    void relayPicker();
    void delay_data();
    void delay();
    void pidClamps_data();
    void pidClamps();
    void saveStores();
    void saveCloseAndSecondSave();
    void rightRefused();
    void fileNotWrittenPcStillTold();
    void deleteReleasesRelay();
    void otherRelayReleasesOld();
    void deleteOnly();
    void pcDeletesWhileOpen();
    void badTypedInput_data();
    void badTypedInput();
    void menuOpensDialog();
    void deleteButtonWhole();

private:
    Ustavka* setpoint(int i) { return listUstavok.at(i); }
    // With allow false the recorded rights check refuses, yet the request is still noted in
    // rightsAsked.
    void services(ustavkaSettingsDialog& d, bool allow = true)
    {
        d.setServices(SettingsDialogRig::recording(&pc, &logged, &rightsAsked, allow));
    }
    // An alarm above 10 on analog input 1, reading 50, that has switched the relay.
    void switchOn(Ustavka* u, int relay)
    {
        // The arguments after the name are channel index 0, its kind, the mode, level 10,
        // hysteresis 1 and the relay's index from 0.
        u->setUstavka(u->name, 0, TypeAnalog, Ustavka::FixAbove, 10, 1, relay);
        u->setEnable(true);
        SetpointRig::setValue(0, 50);
        // 50 is above 10, so check() finds the alarm. timeoutToWorkRelay() is then called
        // directly, so the relay switches without waiting for the setpoint's delay.
        u->check();
        u->timeoutToWorkRelay();
    }
    void clickSave(ustavkaSettingsDialog& d) { d.findChild<wButtonStyled*>("saveButton")->click(); }
    // Reads the file anew at each call. A missing file or record gives an empty object, whose
    // values read as defaults, and not a crash.
    QJsonObject fileRecord(int i)
    {
        const QJsonObject file = QJsonDocument::fromJson(root->read("appoptions.txt")).object();
        return file.value("ustavki").toArray().at(i).toObject();
    }
    // Finds a child by type and object name. It returns null if either does not match, so a
    // renamed field in the form breaks the tests that use it.
    template <class T> T* w(QDialog& d, const char* name) { return d.findChild<T*>(name); }
    MyComboBox* combo(QDialog& d, const char* name) { return w<MyComboBox>(d, name); }
    QDoubleSpinBox* box(QDialog& d, const char* name) { return w<QDoubleSpinBox>(d, name); }
    std::unique_ptr<TempRoot> root;
    QByteArray pc;
    QStringList logged;
    QList<int> rightsAsked;
};

void tst_ustavkadialog::init()
{
    // A new directory for each test, so appoptions.txt does not exist at the start. saveStores()
    // and rightRefused() depend on that.
    root = std::make_unique<TempRoot>();
    fillDateTimeFormats();
    systemOptions.TypeModbusRTU = 0;
    systemOptions.deviceMode = 0;
    pc.clear();
    logged.clear();
    rightsAsked.clear();
    // The full flat numbering: 24 analog inputs, 36 digital inputs, 24
    // outputs, 6 Modbus and 8 computed channels.
    const QList<QPair<InputTypes, int>> kinds { { TypeAnalog, 24 }, { TypeFreq, 36 },
        { TypeAnalogOut, 24 }, { TypeModbus, 6 }, { TypeMath, 8 } };
    // These counts fix the picker's rows: 0 is none, 1-24 analog, 25-60 digital, 61-84 outputs,
    // 85-90 Modbus and 91-98 computed. Changing a count shifts the rows expected in the tables
    // below.
    for (const auto& k : kinds) {
        for (int i = 0; i < k.second; ++i)
            KindChannels::add(k.first, i + 1, 1000)
                ->setName(QStringLiteral("K%1-%2").arg(k.first).arg(i + 1));
    }
    // Six relays, the last two on no present module.
    SetpointRig::addRelays(6);
    // Disabled relays must stay out of the relay picker, which then has "НЕТ" and four outputs.
    listRelays.at(4)->setEnable(false);
    listRelays.at(5)->setEnable(false);
    // Taken here and held to the end of init(), so the setpoints are appended under their lock.
    cRankedLocker lock(&mListUstvok);
    for (int i = 0; i < 3; ++i) {
        auto* u = new Ustavka;
        // Setpoint i watches analog input i + 1 with a level of 10, 20 or 30 and hysteresis 1.
        // Relay -1 means none.
        u->setUstavka(QStringLiteral("Уставка %1").arg(i + 1), i, TypeAnalog, Ustavka::FixAbove,
            10.0 * (i + 1), 1, -1);
        listUstavok.append(u);
    }
}

void tst_ustavkadialog::cleanup()
{
    {
        // The setpoints go first, while the channels and relays they refer to still exist.
        cRankedLocker lock(&mListUstvok);
        qDeleteAll(listUstavok);
        listUstavok.clear();
    }
    // Objects released with deleteLater() wait for an event of this kind; sending it now destroys
    // them before the registry is emptied.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    KindChannels::clear();
    deleteRegistryObjects();
    // channelPicker() sets this global to 2, so it is put back for the next test.
    systemOptions.TypeModbusRTU = 0;
    root.reset();
}

void tst_ustavkadialog::opening_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("edited");
    QTest::addColumn<QString>("title");
    QTest::newRow("first") << 0 << 0 << "УСТАВКА #1";
    QTest::newRow("last") << 2 << 2 << "УСТАВКА #3";
    // With three setpoints, index 7 falls back to 2, and the title counts from 1, hence #3.
    QTest::newRow("beyond the list edits the last") << 7 << 2 << "УСТАВКА #3";
}

void tst_ustavkadialog::opening()
{
    QFETCH(int, index);
    QFETCH(int, edited);
    Dialog d(index);
    // index() gives the setpoint really edited, which differs from the constructor's argument in
    // the last row.
    QCOMPARE(d.index(), edited);
    QTEST(w<QLabel>(d, "labelNumUsatvka")->text(), "title");
    QCOMPARE(w<QLineEdit>(d, "identifikator")->text(), setpoint(edited)->name);
    QCOMPARE(d.windowTitle(), QStringLiteral("НАСТРОЙКИ УСТАВКИ"));
    QCOMPARE(w<QLabel>(d, "nameSubMenu")->text(), QStringLiteral("НАСТРОЙКИ\nУСТАВКИ"));
    QCOMPARE(w<QLabel>(d, "name")->text(), QStringLiteral("РАВЕЛСТОК\nVer. 1.184"));
    // The clock is filled at once.
    QVERIFY(w<QLabel>(d, "date_time")->text() != QStringLiteral("08:40:12\n12.12.2017"));
}

void tst_ustavkadialog::formFromSetpoint()
{
    Ustavka* u = setpoint(1);
    // Each property differs from what init() gave setpoint 2, so a field left unfilled cannot pass
    // by chance.
    u->setUstavka(QStringLiteral("Котёл"), 3, TypeFreq, Ustavka::FixBelow, -12.5, 0.75, 2);
    u->messOn = QStringLiteral("Низко");
    u->messOff = QStringLiteral("Норма");
    u->kvitir = true;
    u->setTimeUpdate(2500);
    // The order is Kp, Ki, Kd, dT. These values are exact in single precision, so the boxes can be
    // compared with plain double literals.
    u->setPID(1.5f, 0.25f, 3.0f, 2.0f);
    Dialog d(1);
    // Row 0 is "none" and 24 analog rows follow, so digital index 3 stands in row 28. The relay
    // picker also has a first row for "none", which puts relay index 2 in row 3.
    QCOMPARE(combo(d, "ustavkaChannel")->currentIndex(), 1 + 24 + 3);
    QCOMPARE(combo(d, "typeFix")->currentIndex(), 1);
    QCOMPARE(box(d, "ustavkaVol")->value(), -12.5);
    QCOMPARE(box(d, "gisterezis")->value(), 0.75);
    QCOMPARE(combo(d, "reley")->currentIndex(), 3);
    QCOMPARE(w<QLineEdit>(d, "messageOn")->text(), QStringLiteral("Низко"));
    QCOMPARE(w<QLineEdit>(d, "messageOff")->text(), QStringLiteral("Норма"));
    QCOMPARE(combo(d, "kvitir")->currentIndex(), 1);
    // The setpoint keeps its delay in milliseconds and the box shows seconds: 2500 becomes 2.5.
    QCOMPARE(box(d, "ustavkaTimer")->value(), 2.5);
    QCOMPARE(box(d, "Kp")->value(), 1.5);
    QCOMPARE(box(d, "Ki")->value(), 0.25);
    QCOMPARE(box(d, "Kd")->value(), 3.0);
    QCOMPARE(box(d, "dT")->value(), 2.0);
}

void tst_ustavkadialog::noSetpoint()
{
    {
        // The list is emptied under its lock before the dialog is made, so the constructor meets
        // no setpoint at all.
        cRankedLocker lock(&mListUstvok);
        qDeleteAll(listUstavok);
        listUstavok.clear();
    }
    Dialog d(0);
    services(d);
    // Opens all the same, with the design values.
    QCOMPARE(w<QLabel>(d, "labelNumUsatvka")->text(), QStringLiteral("УСТАВКА #1"));
    QCOMPARE(w<QLineEdit>(d, "identifikator")->text(), QStringLiteral("Ustavka 1"));
    QCOMPARE(box(d, "ustavkaVol")->value(), 20.0);
    QCOMPARE(box(d, "Ki")->value(), 20.0);
    QCOMPARE(w<QLineEdit>(d, "messageOn")->text(), QStringLiteral("Превышение"));
    // With no setpoint there is no mode to choose a frame by, so both stay as designed.
    QVERIFY(!w<QFrame>(d, "framePID")->isHidden());
    QVERIFY(!w<QFrame>(d, "frameNoPID")->isHidden());
    d.show();
    QVERIFY(d.isVisible());
    clickSave(d);
    // The recorder joins title and text with a bar. The refusal leaves the dialog open and sends
    // nothing.
    QCOMPARE(d.refusals,
        QStringList { "Ошибка настроек уставки|Настройки не были применены, т.к. "
                      "уставка не найдена!" });
    QVERIFY(pc.isEmpty());
    QVERIFY(d.isVisible());
    // Delete removes nothing, so it tells the PC nothing, and closes.
    w<wButtonStyled>(d, "bDeleteUstavka")->click();
    QVERIFY(!d.isVisible());
    QVERIFY(pc.isEmpty());
}

void tst_ustavkadialog::modeFrames()
{
    setpoint(0)->setTypeFix(Ustavka::FixPID);
    Dialog d(0);
    // isHidden() is used because the dialog is never shown: isVisible() would be false for both
    // frames in either mode.
    QVERIFY(!w<QFrame>(d, "framePID")->isHidden());
    QVERIFY(w<QFrame>(d, "frameNoPID")->isHidden());
    combo(d, "typeFix")->setCurrentIndex(0);
    QVERIFY(w<QFrame>(d, "framePID")->isHidden());
    QVERIFY(!w<QFrame>(d, "frameNoPID")->isHidden());
    // Hidden values are still saved.
    box(d, "Kp")->setValue(4);
    services(d);
    // Kp sits in the frame that is hidden by now, so this save must read the fields of both frames
    // and not just those in view.
    clickSave(d);
    QCOMPARE(setpoint(0)->getKp(), 4.0f);
    QCOMPARE(setpoint(0)->getTypeFix(), Ustavka::FixAbove);
}

void tst_ustavkadialog::fieldsInOneColumn()
{
    // The frames' own grids below the first rows keep the fields' column.
    for (Ustavka::TypeFixEnum mode : { Ustavka::FixAbove, Ustavka::FixPID }) {
        // The mode is set before the dialog is made, as it decides which frame the dialog opens
        // with.
        setpoint(0)->setTypeFix(mode);
        Dialog d(0);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // The common field above the frames gives the reference; the others are mapped to the
        // dialog because they sit inside nested widgets.
        const int left = box(d, "ustavkaVol")->mapTo(&d, QPoint()).x();
        for (const char* field : { "gisterezis", "ustavkaTimer", "Kp", "dT" }) {
            QWidget* f = d.findChild<QWidget*>(QLatin1String(field));
            QVERIFY(f);
            // Fields in the hidden frame are passed over, so each mode checks the fields it shows.
            if (f->isVisibleTo(&d))
                QCOMPARE(f->mapTo(&d, QPoint()).x(), left);
        }
    }
}

void tst_ustavkadialog::channelPicker_data()
{
    QTest::addColumn<bool>("master");
    // Kinds are the numbers of InputTypes, and their order is not the picker's: computed channels
    // are kind 2 but stand last, after Modbus, which is kind 4.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("savedKind");
    QTest::addColumn<int>("savedIndex");
    for (bool master : { false, true }) {
        const char* m = master ? "master" : "no master";
        // Returns a QByteArray and not a pointer into it: the temporary lives to the end of the
        // statement, by which time newRow() has copied the name.
        auto row = [m](const char* what) { return QByteArray(what) + ", " + m; };
        QTest::newRow(row("none")) << master << 0 << -1 << 0 << 0 << -1;
        QTest::newRow(row("analog 1")) << master << 1 << 0 << 1 << 1 << 0;
        QTest::newRow(row("analog 24")) << master << 1 << 23 << 24 << 1 << 23;
        QTest::newRow(row("digital 1")) << master << 3 << 0 << 25 << 3 << 0;
        QTest::newRow(row("digital 36")) << master << 3 << 35 << 60 << 3 << 35;
        QTest::newRow(row("output 1")) << master << 5 << 0 << 61 << 5 << 0;
        QTest::newRow(row("output 24")) << master << 5 << 23 << 84 << 5 << 23;
        // The row is 1 + 24 + 36 + 24 + 6 = 91 with and without the master, because the Modbus
        // rows keep their places either way.
        QTest::newRow(row("computed 1")) << master << 2 << 0 << 91 << 2 << 0;
        QTest::newRow(row("computed 8")) << master << 2 << 7 << 98 << 2 << 7;
    }
    QTest::newRow("Modbus 1, master") << true << 4 << 0 << 85 << 4 << 0;
    QTest::newRow("Modbus 6, master") << true << 4 << 5 << 90 << 4 << 5;
    // Without the master role the Modbus rows name no channel.
    QTest::newRow("Modbus 1, no master") << false << 4 << 0 << 0 << 0 << -1;
}

void tst_ustavkadialog::channelPicker()
{
    QFETCH(bool, master);
    QFETCH(int, kind);
    QFETCH(int, index);
    QFETCH(int, item);
    // Must be set before the dialog is made, since the picker's rows are filled from it.
    systemOptions.TypeModbusRTU = master ? 2 : 0;
    setpoint(0)->setChannel(index, InputTypes(kind));
    Dialog d(0);
    MyComboBox* picker = combo(d, "ustavkaChannel");
    // One row for "none" plus 24 + 36 + 24 + 6 + 8 channels.
    QCOMPARE(picker->count(), 99);
    QCOMPARE(picker->itemText(0), QStringLiteral("НЕ ВЫБРАН"));
    if (!master)
        QCOMPARE(picker->itemText(85), QStringLiteral("ОТСУТСТВУЕТ"));
    QTEST(picker->currentIndex(), "item");
    services(d);
    // Saved without touching the picker, so row and channel must convert back into each other
    // without loss.
    clickSave(d);
    QTEST(int(setpoint(0)->getChannelType()), "savedKind");
    QTEST(setpoint(0)->getChannelIndex(), "savedIndex");
    // The other way: the row chosen by the operator.
    Dialog again(1);
    // A second setpoint is used, so the result cannot be left over from the first save.
    again.findChild<MyComboBox*>("ustavkaChannel")->setCurrentIndex(item);
    services(again);
    clickSave(again);
    QTEST(int(setpoint(1)->getChannelType()), "savedKind");
    QTEST(setpoint(1)->getChannelIndex(), "savedIndex");
    QTEST(fileRecord(1).value("UstavkaChannel").toInt(), "savedIndex");
}

void tst_ustavkadialog::relayPicker_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("item");
    // -2 marks "do not touch" because -1 is taken: in a combo box it means that no row is
    // selected.
    QTest::addColumn<int>("chosen"); // -2: leave as it opened
    QTest::addColumn<int>("saved");
    QTest::newRow("none") << -1 << 0 << -2 << -1;
    QTest::newRow("relay 1") << 0 << 1 << -2 << 0;
    QTest::newRow("relay 4") << 3 << 4 << -2 << 3;
    // Relay index 4 was disabled in init(), so no row matches and the picker opens at -1. Saving
    // like that stores -1, which drops the relay.
    QTest::newRow("absent module, not chosen") << 4 << -1 << -2 << -1;
    // Row r stores relay r - 1, so row 2 gives index 1.
    QTest::newRow("absent module, relay 2 chosen") << 4 << -1 << 2 << 1;
    QTest::newRow("relay 2, НЕТ chosen") << 1 << 2 << 0 << -1;
}

void tst_ustavkadialog::relayPicker()
{
    QFETCH(int, stored);
    QFETCH(int, chosen);
    setpoint(0)->setNumRelay(stored);
    Dialog d(0);
    MyComboBox* relays = combo(d, "reley");
    QCOMPARE(relays->count(), 5);
    QCOMPARE(relays->itemText(0), QStringLiteral("НЕТ"));
    QCOMPARE(relays->itemText(4), QStringLiteral("Выход 4"));
    QTEST(relays->currentIndex(), "item");
    // Skipped for -2, so those rows save what the dialog itself made of the stored relay.
    if (chosen != -2)
        relays->setCurrentIndex(chosen);
    services(d);
    clickSave(d);
    QTEST(setpoint(0)->getNumRelay(), "saved");
}

void tst_ustavkadialog::delay_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("shown");
    // A float column because getTimeUpdate() returns one, and QTEST wants the column's type to
    // match the value's exactly.
    QTest::addColumn<float>("ms");
    QTest::newRow("shortest") << 0.1 << 0.1 << 100.0f;
    QTest::newRow("longest") << 60.0 << 60.0 << 60000.0f;
    QTest::newRow("2.5 s") << 2.5 << 2.5 << 2500.0f;
    QTest::newRow("below the box") << 0.01 << 0.1 << 100.0f;
    QTest::newRow("zero") << 0.0 << 0.1 << 100.0f;
    // The box holds 0.1 to 60 s: 600 is cut to 60.0 and stored as 60000 ms, while 0.01 and 0 are
    // raised to 0.1 and stored as 100 ms.
    QTest::newRow("above the box") << 600.0 << 60.0 << 60000.0f;
}

void tst_ustavkadialog::delay()
{
    QFETCH(double, seconds);
    // Five seconds is in none of the rows, so each row really changes the box.
    setpoint(0)->setTimeUpdate(5000);
    Dialog d(0);
    QCOMPARE(box(d, "ustavkaTimer")->value(), 5.0);
    box(d, "ustavkaTimer")->setValue(seconds);
    QTEST(box(d, "ustavkaTimer")->value(), "shown");
    services(d);
    clickSave(d);
    QTEST(setpoint(0)->getTimeUpdate(), "ms");
    // A new dialog reads the stored milliseconds back, which checks the conversion in the other
    // direction.
    Dialog again(0);
    QTEST(box(again, "ustavkaTimer")->value(), "shown");
}

void tst_ustavkadialog::pidClamps_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("typed");
    QTest::addColumn<float>("saved");
    // The period is kept between 0.5 and 60 s and the three gains use a limit of 9999 in both
    // directions, as far as the rows reach.
    QTest::newRow("period zero") << "dT" << 0.0 << 0.5f;
    QTest::newRow("period 90 s") << "dT" << 90.0 << 60.0f;
    QTest::newRow("period 1.5 s") << "dT" << 1.5 << 1.5f;
    QTest::newRow("Kp above") << "Kp" << 20000.0 << 9999.0f;
    QTest::newRow("Ki below") << "Ki" << -20000.0 << -9999.0f;
    // Single precision: a typed 0.1 comes back as the nearest float.
    QTest::newRow("Kd 0.1") << "Kd" << 0.1 << 0.1f;
}

void tst_ustavkadialog::pidClamps()
{
    QFETCH(QString, field);
    QFETCH(double, typed);
    setpoint(0)->setTypeFix(Ustavka::FixPID);
    Dialog d(0);
    // The Latin-1 copy is a temporary; its pointer is good until the end of this statement, which
    // covers the lookup.
    box(d, field.toLatin1().constData())->setValue(typed);
    services(d);
    clickSave(d);
    // Float like the getters, so the 0.1 row compares two single-precision values.
    float saved = 0;
    if (field == "dT")
        saved = setpoint(0)->getDT();
    else if (field == "Kp")
        saved = setpoint(0)->getKp();
    else if (field == "Ki")
        saved = setpoint(0)->getKi();
    else
        saved = setpoint(0)->getKd();
    QTEST(saved, "saved");
}

void tst_ustavkadialog::saveStores()
{
    Dialog d(2);
    // The PC is told before the file is written.
    bool fileBeforePc = true;
    auto s = SettingsDialogRig::recording(&pc, &logged, &rightsAsked);
    // Keeps the recording sender before the member is replaced. The new lambda holds its own copy
    // and passes the bytes on, so pc is filled as usual.
    const auto send = s.sendToPc;
    s.sendToPc = [&, send](QByteArray& m) {
        // Looks at the disk at the moment of sending; init() began with an empty directory, so a
        // file here would mean the wrong order.
        fileBeforePc = QFile::exists(root->file("appoptions.txt"));
        send(m);
    };
    d.setServices(s);
    // Row 26 is 1 + 24 + 1, thus digital index 1, which is what the setpoint must hold afterwards.
    combo(d, "ustavkaChannel")->setCurrentIndex(26); // digital input 2
    w<QLineEdit>(d, "identifikator")->setText(QStringLiteral("Давление"));
    combo(d, "reley")->setCurrentIndex(2);
    box(d, "ustavkaVol")->setValue(42.5);
    combo(d, "typeFix")->setCurrentIndex(1);
    box(d, "gisterezis")->setValue(0.5);
    box(d, "ustavkaTimer")->setValue(1.2);
    combo(d, "kvitir")->setCurrentIndex(1);
    w<QLineEdit>(d, "messageOn")->setText(QStringLiteral("Мало"));
    w<QLineEdit>(d, "messageOff")->setText(QStringLiteral("Хорошо"));
    clickSave(d);
    // A save asks for right 2, and asks once.
    QCOMPARE(rightsAsked, QList<int> { 2 });
    Ustavka* u = setpoint(2);
    QCOMPARE(u->name, QStringLiteral("Давление"));
    QCOMPARE(u->getChannelType(), TypeFreq);
    QCOMPARE(u->getChannelIndex(), 1);
    QCOMPARE(u->getNumRelay(), 1);
    QCOMPARE(u->getValue(), 42.5);
    QCOMPARE(u->getTypeFix(), Ustavka::FixBelow);
    QCOMPARE(u->getHysteresis(), 0.5);
    QCOMPARE(u->getTimeUpdate(), 1200.0f);
    QVERIFY(u->kvitir);
    QCOMPARE(u->messOn, QStringLiteral("Мало"));
    QCOMPARE(u->messOff, QStringLiteral("Хорошо"));
    const QList<cPcLinkMessage> m = decodePcMessages(pc);
    QCOMPARE(m.size(), 1);
    QCOMPARE(m.at(0).tag, QByteArray("UstavkaSettings"));
    // The message carries the setpoint's index from 0 and then its settings as a JSON text.
    QCOMPARE(m.at(0).items.at(0).toInt(), 2);
    const QJsonObject sent
        = QJsonDocument::fromJson(m.at(0).items.at(1).toString().toUtf8()).object();
    QCOMPARE(sent.value("Identifikator").toString(), QStringLiteral("Давление"));
    QCOMPARE(sent.value("numRelayUp").toInt(), 1);
    QCOMPARE(sent.value("KvitirUp").toBool(), true);
    QCOMPARE(fileRecord(2).value("StateHiValue").toDouble(), 42.5);
    QVERIFY(!fileBeforePc);
    QVERIFY(logged.isEmpty());
}

void tst_ustavkadialog::saveCloseAndSecondSave()
{
    // Made before the dialogs, so that their closing delay runs on this clock and needs no real
    // waiting.
    DrivenClock clock;
    Dialog d(0);
    services(d);
    d.show();
    clickSave(d);
    QVERIFY(d.isClosing());
    QVERIFY(w<QLabel>(d, "load")->isVisible());
    // The buttons stay usable; a second save restarts the delay.
    QVERIFY(w<wButtonStyled>(d, "saveButton")->isEnabled());
    QVERIFY(w<wButtonStyled>(d, "exitButton")->isEnabled());
    // The second save comes 600 ms after the first. 999 ms later the first save is 1599 ms old, so
    // a delay that had not been restarted would have closed the dialog already.
    clock.advanceMSecs(600);
    clickSave(d);
    QCOMPARE(decodePcMessages(pc).size(), 2);
    // 1000 ms from the second save, not from the first.
    clock.advanceMSecs(999);
    QVERIFY(d.isVisible());
    clock.advanceMSecs(1);
    QVERIFY(!d.isVisible());
    // The exit button closes at once, also during the delay.
    Dialog e(0);
    services(e);
    e.show();
    clickSave(e);
    // Pressed while the closing delay is running, with the clock standing still, so the delay
    // cannot be what closes the dialog.
    w<wButtonStyled>(e, "exitButton")->click();
    QVERIFY(!e.isVisible());
}

void tst_ustavkadialog::rightRefused()
{
    Dialog d(1);
    services(d, false);
    d.show();
    w<QLineEdit>(d, "identifikator")->setText(QStringLiteral("Новая"));
    clickSave(d);
    w<wButtonStyled>(d, "bDeleteUstavka")->click();
    // Save and delete each ask for right 2. The extra parentheses are needed because the comma
    // inside the braces would otherwise split the macro's arguments.
    QCOMPARE(rightsAsked, (QList<int> { 2, 2 }));
    QCOMPARE(setpoint(1)->name, QStringLiteral("Уставка 2"));
    QCOMPARE(listUstavok.size(), 3);
    QVERIFY(pc.isEmpty());
    // A refused save must not start the closing delay, and the dialog stays with what the operator
    // typed.
    QVERIFY(!d.isClosing());
    QVERIFY(d.isVisible());
    QVERIFY(!QFile::exists(root->file("appoptions.txt")));
}

void tst_ustavkadialog::fileNotWrittenPcStillTold()
{
    // A directory under the file's name makes the file impossible to open for writing, so the save
    // fails on disk and nowhere else.
    QVERIFY(QDir(root->path()).mkdir("appoptions.txt"));
    Dialog d(0);
    services(d);
    box(d, "ustavkaVol")->setValue(77);
    clickSave(d);
    // The failed write does not undo the rest: the setpoint keeps 77, the PC gets its message and
    // the dialog still closes.
    QCOMPARE(setpoint(0)->getValue(), 77.0);
    QCOMPARE(decodePcMessages(pc).size(), 1);
    QCOMPARE(
        logged, QStringList { "Ошибка записи в файл настроек приложения./appoptions.txt|8|0" });
    QVERIFY(d.isClosing());
}

void tst_ustavkadialog::deleteReleasesRelay()
{
    // Setpoint 2 has switched relay 3 on.
    Ustavka* u = setpoint(1);
    switchOn(u, 2);
    QVERIFY(listRelays.at(2)->requestedState);
    // Turns null when the object is destroyed, which lets the test see the deletion without
    // touching freed memory.
    QPointer<Ustavka> gone(u);
    Dialog d(1);
    services(d);
    d.show();
    w<wButtonStyled>(d, "bDeleteUstavka")->click();
    QVERIFY(!d.isVisible());
    QVERIFY(!listRelays.at(2)->requestedState);
    QCOMPARE(listUstavok.size(), 2);
    // The list closes up, so the former third setpoint now answers to index 1.
    QCOMPARE(setpoint(1)->name, QStringLiteral("Уставка 3"));
    // Waits with the event loop running, since the object may be destroyed later than it leaves
    // the list.
    QTRY_VERIFY(gone.isNull());
    const QList<cPcLinkMessage> m = decodePcMessages(pc);
    QCOMPARE(m.size(), 1);
    QCOMPARE(m.at(0).tag, QByteArray("DeleteUstavka"));
    // The PC is told the index the setpoint had before removal, counted from 0.
    QCOMPARE(m.at(0).items.at(0).toInt(), 1);
    const QJsonObject file = QJsonDocument::fromJson(root->read("appoptions.txt")).object();
    QCOMPARE(file.value("ustavki").toArray().size(), 2);
}

void tst_ustavkadialog::otherRelayReleasesOld()
{
    // Setpoint 2 has switched relay 3 on; the operator moves it to relay 1.
    Ustavka* u = setpoint(1);
    switchOn(u, 2);
    QVERIFY(listRelays.at(2)->requestedState);
    Dialog d(1);
    services(d);
    // Row 1 is relay index 0. The old relay must fall at this save, as no setpoint would switch it
    // off later.
    combo(d, "reley")->setCurrentIndex(1);
    clickSave(d);
    QCOMPARE(u->getNumRelay(), 0);
    QVERIFY(!listRelays.at(2)->requestedState);
    // A relay another setpoint still wants stays on.
    switchOn(setpoint(2), 0);
    u->check();
    u->timeoutToWorkRelay();
    QVERIFY(listRelays.at(0)->requestedState);
    Dialog e(1);
    services(e);
    // Setpoint 2 gives the relay up, but setpoint 3 still has its alarm, so releasing must look at
    // the other setpoints first.
    combo(e, "reley")->setCurrentIndex(0);
    clickSave(e);
    QVERIFY(listRelays.at(0)->requestedState);
}

void tst_ustavkadialog::deleteOnly()
{
    {
        cRankedLocker lock(&mListUstvok);
        // Deleting and shortening happen under one lock, so nobody who takes it can find a deleted
        // setpoint in the list.
        qDeleteAll(listUstavok.mid(1));
        listUstavok = listUstavok.mid(0, 1);
    }
    Dialog d(0);
    services(d);
    w<wButtonStyled>(d, "bDeleteUstavka")->click();
    // The last setpoint can be deleted too; the file then holds an empty array.
    QVERIFY(listUstavok.isEmpty());
    const QList<cPcLinkMessage> m = decodePcMessages(pc);
    QCOMPARE(m.size(), 1);
    QCOMPARE(m.at(0).items.at(0).toInt(), 0);
    const QJsonObject file = QJsonDocument::fromJson(root->read("appoptions.txt")).object();
    QCOMPARE(file.value("ustavki").toArray().size(), 0);
}

void tst_ustavkadialog::pcDeletesWhileOpen()
{
    Dialog d(2);
    services(d);
    d.show();
    cPcLinkCommands commands;
    cPcLinkMessage del;
    // The message is built by hand and given straight to the command handler, so no framing or
    // connection takes part.
    del.tag = "DeleteUstavka";
    del.items = { 0 };
    commands.handle(del);
    // Carries out deferred deletions now, so the dialog is tested with the removed setpoint really
    // gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(listUstavok.size(), 2);
    // Index 2 names no setpoint any more: refused, nothing changed.
    clickSave(d);
    // The dialog still holds index 2 while the list has two entries. Saving into the nearest one
    // instead would overwrite a setpoint the operator did not open.
    QCOMPARE(d.refusals.size(), 1);
    QVERIFY(pc.isEmpty());
    // The setpoint the dialog was opened on has moved to index 1 and is untouched.
    QCOMPARE(setpoint(1)->name, QStringLiteral("Уставка 3"));
    // Delete removes nothing, tells the PC nothing and closes.
    w<wButtonStyled>(d, "bDeleteUstavka")->click();
    QCOMPARE(listUstavok.size(), 2);
    QVERIFY(pc.isEmpty());
    QVERIFY(!d.isVisible());
}

void tst_ustavkadialog::badTypedInput_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    // Results are compared as text, so one table can serve names, messages and numbers.
    QTest::addColumn<QString>("stored");
    QTest::newRow("identifier cut to 16") << "identifikator"
                                          << "ОченьДлинноеИмяУставки"
                                          << "ОченьДлинноеИмяУ";
    // The limit counts characters and not bytes: 64 of these Cyrillic letters take 128 bytes in
    // UTF-8.
    QTest::newRow("message cut to 64")
        << "messageOn" << QString(70, QChar(0x416)) << QString(64, QChar(0x416));
    // Text without a number leaves the level at the 10 that init() gave setpoint 1.
    QTest::newRow("level not a number") << "ustavkaVol"
                                        << "двадцать"
                                        << "10";
    // The comma is taken as a decimal point, so the value is not lost or cut to -3.
    QTest::newRow("level with a comma") << "ustavkaVol"
                                        << "-3,25"
                                        << "-3.25";
    QTest::newRow("hysteresis negative") << "gisterezis"
                                         << "-4"
                                         << "0";
    // The box ends at 60 s, so the setpoint gets 60000 ms.
    QTest::newRow("delay far too long") << "ustavkaTimer"
                                        << "1e6"
                                        << "60000";
    QTest::newRow("delay not a number") << "ustavkaTimer"
                                        << ""
                                        << "100";
}

void tst_ustavkadialog::badTypedInput()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    Dialog d(0);
    services(d);
    d.show();
    // Goes through the typing helper instead of setValue(), because the subject is what the fields
    // do with raw text.
    typeIntoField(&d, field.toLatin1().constData(), typed);
    clickSave(d);
    // Bad text is corrected or dropped by the fields; it does not make the save fail.
    QVERIFY(d.refusals.isEmpty());
    Ustavka* u = setpoint(0);
    QString stored;
    if (field == "identifikator")
        stored = u->name;
    else if (field == "messageOn")
        stored = u->messOn;
    else if (field == "ustavkaVol")
        stored = QString::number(u->getValue());
    else if (field == "gisterezis")
        stored = QString::number(u->getHysteresis());
    else
        stored = QString::number(double(u->getTimeUpdate()));
    QTEST(stored, "stored");
}

void tst_ustavkadialog::menuOpensDialog()
{
    // The parent is null, so the unique_ptr is the sole owner of the dialog.
    std::unique_ptr<QDialog> d(cChannelDialogs::makeSetpoint(1, nullptr));
    auto* u = qobject_cast<ustavkaSettingsDialog*>(d.get());
    // The cast gives null for any other dialog class, which is how a wrong choice by the factory
    // would show.
    QVERIFY(u);
    QCOMPARE(u->index(), 1);
}

void tst_ustavkadialog::deleteButtonWhole()
{
    // In the panel's font the last row, the delete button, is whole in the
    // parameter area as it opens, in both modes.
    cPanelLook::apply();
    for (Ustavka::TypeFixEnum mode : { Ustavka::FixAbove, Ustavka::FixPID }) {
        // The two modes show different frames above the button, so its position has to be checked
        // in both.
        setpoint(0)->setTypeFix(mode);
        Dialog d(0);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        auto* area = d.findChild<QScrollArea*>(QStringLiteral("scrollArea_2"));
        auto* button = d.findChild<QWidget*>(QStringLiteral("bDeleteUstavka"));
        QVERIFY(area && button);
        // The button's rectangle in viewport coordinates: anything outside the viewport's own
        // rectangle would be cut off until the operator scrolls.
        const QRect shown(button->mapTo(area->viewport(), QPoint()), button->size());
        QVERIFY2(area->viewport()->rect().contains(shown),
            qPrintable(QStringLiteral("mode %1: button %2-%3 in a viewport of %4")
                           .arg(int(mode))
                           .arg(shown.top())
                           .arg(shown.bottom())
                           .arg(area->viewport()->height())));
    }
}

// As with other tests whose class lives in a .cpp file, the moc output must be included after the
// class.
QTEST_MAIN(tst_ustavkadialog)
#include "tst_ustavkadialog.moc"
