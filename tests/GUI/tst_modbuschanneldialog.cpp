// The Modbus channel settings dialog and its page over live channels: binding,
// the (function, data type, byte order) coupling from the stored channel to
// the screen and back, limits and period, bad input, the delete and a delete
// by the PC while it is open.
#include "Access/cExpertAccess.h"
#include "Channels/cChannelLists.h"
#include "Channels/cMb_channel.h"
#include "CommunicatePC/cPcLinkCommands.h"
#include "CommunicatePC/cPcLinkFramer.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "GUI/ModbusChannelsSettings.h"
#include "GUI/cChannelDialogs.h"
#include "GUI/modbusChannelSettingsDialog.h"
#include "Grafika/MyComboBox.h"
#include "Grafika/wButtonStyled.h"
#include "support/AccessRegistry.h"
#include "support/DialogRun.h"
#include "support/PcMessages.h"
#include "support/RefusalRecorder.h"
#include "support/RegistryCleanup.h"
#include "support/TempRoot.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

namespace {
using Dialog = RefusalRecorder<modbusChannelSettingsDialog>;
} // namespace

// The tests start from three registered channels, "Mb 1" to "Mb 3", whose number is the list index
// plus one. A saved value can be followed to three places: the channel object, the message bytes
// gathered in pc, and appoptions.txt below the temporary root. Tests that only need a successful
// save go through save(); those that click the buttons themselves call prepare() first.
class tst_modbuschanneldialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void binding_data();
    void binding();
    void formFromChannel();
    void shownAndSaved_data();
    void shownAndSaved();
    void typeAndFunctionChoices();
    void limitsAndPeriodRoundTrip_data();
    void limitsAndPeriodRoundTrip();
    void badInputRefused_data();
    void badInputRefused();
    void deleteFirstOfThree();
    void deleteDuringCloseDelay();
    void pcDeletesWhileOpen();
    void numberFieldOpensKeyboard();

private:
    // The index is looked up at the moment of the call. After a deletion mb(0) is another channel,
    // so hold a pointer when the old one is meant.
    cMb_channel* mb(int i) { return listMbChannels.at(i); }
    void prepare(Dialog& d) { DialogRun::open(d, &pc); }
    // The comparison returns only from this helper when it fails. The test is marked as failed,
    // but the caller goes on with its next line.
    void save(Dialog& d)
    {
        DialogRun::save(d, &pc);
        QCOMPARE(d.refusals, QStringList());
    }
    // The PC link's "DeleteChannel" of a Modbus channel, handled as it
    // arrives during the dialog's modal loop.
    void pcDeletes(int index)
    {
        cPcLinkMessage m;
        m.tag = "DeleteChannel";
        // The type comes first and the index second, the same order in which the tests find them
        // in the dialog's own messages.
        m.items = { qint32(TypeModbus), qint32(index) };
        cPcLinkCommands().handle(m);
    }
    // The lookup goes by object name and type through all descendants and gives null when either
    // differs. Renaming a widget in the dialog therefore breaks these tests at run time, not at
    // build time.
    template <class T> T* w(QWidget& d, const char* name) { return d.findChild<T*>(name); }
    std::unique_ptr<TempRoot> root;
    QByteArray pc;
};

void tst_modbuschanneldialog::init()
{
    // The temporary root comes before anything that could save, and a new one for every test lets
    // badInputRefused demand that no appoptions.txt exists.
    root = std::make_unique<TempRoot>();
    fillDateTimeFormats();
    testAccess();
    expertAccess->setPanelLogin({ QStringLiteral("Тест"), 0 });
    {
        cRankedLocker lock(&mSysOpt);
        systemOptions.TypeModbusRTU = 2; // master: the channels are written
    }
    // The test object lives through all the tests, so bytes from the previous one would otherwise
    // be counted again.
    pc.clear();
    cRankedLocker lock(&mListModbus);
    for (int i = 0; i < 3; ++i) {
        auto* c = new cMb_channel;
        c->setNumber(i + 1);
        c->setName(QStringLiteral("Mb %1").arg(i + 1));
        // Function 3 with one register is a combination the dialog accepts for 16 bit types. The
        // refusal tests rely on this count of 1 as the value that must survive.
        c->setMbFunction(3);
        c->setRegisterCount(1);
        listMbChannels.append(c);
    }
}

void tst_modbuschanneldialog::cleanup()
{
    // The registered channels go while the temporary folder still exists; the folder is dropped
    // last.
    deleteRegistryObjects();
    root.reset();
}

// The test extends the list to six channels, so 5 is the last valid index and 6 the first one
// outside. Neither negative index binds, whatever the login level.
void tst_modbuschanneldialog::binding_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("bound");
    QTest::newRow("channel 1") << 0 << 0 << true;
    QTest::newRow("switched off channel 3") << 0 << 2 << true;
    QTest::newRow("index 6 of 6") << 0 << 6 << false;
    QTest::newRow("-1") << 0 << -1 << false;
    QTest::newRow("all, quality level") << 127 << -2 << false;
}

void tst_modbuschanneldialog::binding()
{
    QFETCH(int, level);
    QFETCH(int, index);
    QFETCH(bool, bound);
    {
        // The lock is confined to this block so that it is not held while the dialog is built.
        cRankedLocker lock(&mListModbus);
        for (int i = 3; i < 6; ++i)
            listMbChannels.append(new cMb_channel);
    }
    expertAccess->setPanelLogin({ QStringLiteral("Тест"), static_cast<unsigned char>(level) });
    // The dialog is created without a parent, which leaves the unique_ptr as its only owner. An
    // index that matches no channel still gives a dialog of the right class, only without a page.
    std::unique_ptr<QDialog> d(cChannelDialogs::make(TypeModbus, index, nullptr));
    auto* dialog = qobject_cast<modbusChannelSettingsDialog*>(d.get());
    QVERIFY(dialog);
    QCOMPARE(dialog->isBound(), bound);
    QCOMPARE(dialog->page() != nullptr, bound);
    if (!bound) {
        // An unbound dialog must return 0 from exec() by itself; nobody is there to close it, and
        // the test would hang in the modal loop.
        QCOMPARE(d->exec(), 0);
        return;
    }
    // The title counts from one: index 2 reads "#3".
    QCOMPARE(w<QLabel>(*d, "labelNumChannel")->text(),
        QStringLiteral("MODBUS КАНАЛ #") + QString::number(index + 1));
    QCOMPARE(w<MyComboBox>(*d, "comboActivity")->currentText(), QStringLiteral("ОТКЛЮЧЕНО"));
}

void tst_modbuschanneldialog::formFromChannel()
{
    cMb_channel* c = mb(1);
    c->enabled = true;
    c->setName(QStringLiteral("Давление"));
    c->setUnits(QStringLiteral("МПа"));
    c->setSlaveAddress(17);
    c->setMbFunction(4);
    c->setFirstRegister(300);
    c->setRegisterCount(2);
    c->setDataType(cMb_channel::Float32);
    c->SetByteOrder(3);
    c->setHigherMeasLimit(2.5);
    c->setLowerMeasLimit(0.5);
    c->setUpdatePeriodMs(1500);
    // The channel is filled before the dialog is constructed, because the checks below read the
    // form without opening or refreshing it.
    Dialog d(1);
    QWidget* page = d.page();
    QCOMPARE(page->size(), QSize(813, 500));
    QCOMPARE(w<QTabWidget>(*page, "tabWidget")->currentIndex(), 0);
    QCOMPARE(w<MyComboBox>(*page, "comboActivity")->currentIndex(), 1);
    QCOMPARE(w<QLineEdit>(*page, "nameModbus")->text(), QStringLiteral("Давление"));
    QCOMPARE(w<QLineEdit>(*page, "unitModbus")->text(), QStringLiteral("МПа"));
    QCOMPARE(w<MyComboBox>(*page, "comboDataType")->currentText(), QStringLiteral("Float 32 bit"));
    QCOMPARE(w<MyComboBox>(*page, "comboByteOrder")->currentText(),
        QStringLiteral("Little-endian byte swap (CD AB)"));
    QCOMPARE(w<QSpinBox>(*page, "deviceSlaveId")->value(), 17);
    QCOMPARE(w<MyComboBox>(*page, "comboFunction")->currentText(),
        QStringLiteral("04 Регистры входа (Input Register)"));
    QCOMPARE(w<QSpinBox>(*page, "registerAddress")->value(), 300);
    QCOMPARE(w<QSpinBox>(*page, "registerQuantity")->value(), 2);
    // The channel keeps milliseconds and the form shows seconds, so 1500 becomes 1.5.
    QCOMPARE(w<QDoubleSpinBox>(*page, "scanRate")->value(), 1.5);
    QCOMPARE(w<QDoubleSpinBox>(*page, "modbusHigherLimit")->value(), 2.5);
    QCOMPARE(w<QDoubleSpinBox>(*page, "modbusLowerLimit")->value(), 0.5);
}

// The rows fix the type numbers: 0 signed 16, 1 unsigned 16, 2 signed 32, 3 unsigned 32, 4 float.
// The byte order matters only from 2 upwards, where a value takes two registers, and its row is
// hidden for the 16 bit types.
void tst_modbuschanneldialog::shownAndSaved_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("shownType");
    QTest::addColumn<bool>("orderShown");
    QTest::addColumn<int>("shownOrder");
    QTest::addColumn<int>("savedType");
    QTest::addColumn<int>("savedOrder");
    QTest::newRow("03, float, CD AB") << 3 << 4 << 3 << "Float 32 bit" << true << 3 << 4 << 3;
    QTest::newRow("04, signed 32, DC BA") << 4 << 2 << 1 << "Signed 32 bit" << true << 1 << 2 << 1;
    // Opening and saving alone changes this channel: the stored type 3 and order 2 are shown as 0
    // and 0, and are saved that way.
    QTest::newRow("02 forces signed 16") << 2 << 3 << 2 << "Signed 16 bit" << false << 0 << 0 << 0;
    // Function 01 differs from 02 here: type 3 and order 1 come through the form and the save
    // untouched.
    QTest::newRow("01 changes no index") << 1 << 3 << 1 << "Unsigned 32 bit" << true << 1 << 3 << 1;
    QTest::newRow("03, unsigned 16") << 3 << 1 << 0 << "Unsigned 16 bit" << false << 0 << 1 << 0;
    QTest::newRow("03, signed 16") << 3 << 0 << 0 << "Signed 16 bit" << false << 0 << 0 << 0;
}

void tst_modbuschanneldialog::shownAndSaved()
{
    QFETCH(int, function);
    QFETCH(int, type);
    QFETCH(int, order);
    QFETCH(bool, orderShown);
    QFETCH(int, savedType);
    QFETCH(int, savedOrder);
    cMb_channel* c = mb(0);
    c->setMbFunction(function);
    c->setDataType(type);
    c->SetByteOrder(order);
    // The 32 bit rows need two registers, since a save with one is refused and would end the test
    // before the comparison.
    c->setRegisterCount(2);
    Dialog d(0);
    d.show();
    QTEST(w<MyComboBox>(d, "comboDataType")->currentText(), "shownType");
    // isVisibleTo() asks whether the box would appear if the page were shown, so the answer does
    // not depend on the state of the page's own parents.
    QCOMPARE(w<MyComboBox>(d, "comboByteOrder")->isVisibleTo(d.page()), orderShown);
    QTEST(w<MyComboBox>(d, "comboByteOrder")->currentIndex(), "shownOrder");
    QCOMPARE(w<QLabel>(d, "labelByteOrder")->isVisibleTo(d.page()), orderShown);
    save(d);
    QCOMPARE(c->mbFunction, function);
    QCOMPARE(c->dataType, savedType);
    QCOMPARE(c->GetByteOrder(), savedOrder);
    const QList<cPcLinkMessage> msgs = decodePcMessages(pc);
    // One save must send exactly one message. Its items are the channel type, the list index and
    // the settings as JSON text.
    QCOMPARE(msgs.size(), 1);
    QCOMPARE(msgs.at(0).tag, QByteArray("ChannelSettings"));
    QCOMPARE(msgs.at(0).items.at(0).toInt(), 4);
    QCOMPARE(msgs.at(0).items.at(1).toInt(), 0);
    const QJsonObject sent
        = QJsonDocument::fromJson(msgs.at(0).items.at(2).toString().toUtf8()).object();
    // In spite of its key, this value is the full type number and not a flag: a float is sent as 4
    // and an unsigned 32 bit value as 3.
    QCOMPARE(sent.value("IsFloat").toInt(), savedType);
    QCOMPARE(sent.value("ByteOrder").toInt(), savedOrder);
    QCOMPARE(sent.value("Function").toInt(), function);
    // The file is read back separately, because a correct message does not prove that the same
    // values were stored.
    const QJsonObject file = QJsonDocument::fromJson(root->read("appoptions.txt")).object();
    const QJsonObject stored = file.value("ModbusChannels").toArray().at(0).toObject();
    QCOMPARE(stored.value("IsFloat").toInt(), savedType);
    QCOMPARE(stored.value("ByteOrder").toInt(), savedOrder);
}

void tst_modbuschanneldialog::typeAndFunctionChoices()
{
    cMb_channel* c = mb(0);
    c->setDataType(cMb_channel::Float32);
    c->SetByteOrder(3);
    c->setRegisterCount(2);
    Dialog d(0);
    d.show();
    auto* type = w<MyComboBox>(d, "comboDataType");
    auto* order = w<MyComboBox>(d, "comboByteOrder");
    auto* function = w<MyComboBox>(d, "comboFunction");
    // Changing the index in code fires the same change signals as a choice by hand, so the
    // coupling between the boxes runs here. Order 3 falls back to 0 as the row disappears.
    type->setCurrentIndex(1); // Unsigned 16 bit
    QVERIFY(!order->isVisibleTo(d.page()));
    QCOMPARE(order->currentText(), QStringLiteral("Big-endian (AB CD)"));
    // An order set while the row is hidden must not survive: the next 32 bit type brings the row
    // back with order 0 and not 2.
    order->setCurrentIndex(2);
    type->setCurrentIndex(2); // Signed 32 bit: the row again, with the first order
    QVERIFY(order->isVisibleTo(d.page()));
    QCOMPARE(order->currentText(), QStringLiteral("Big-endian (AB CD)"));
    function->setCurrentIndex(1); // 02
    QCOMPARE(type->currentText(), QStringLiteral("Signed 16 bit"));
    QVERIFY(!order->isVisibleTo(d.page()));
    // After 02 has forced signed 16 the type can still be changed. Going on to 03 must then keep
    // the float and not reset it a second time.
    type->setCurrentIndex(4);
    function->setCurrentIndex(2); // 03 changes nothing else
    QCOMPARE(type->currentText(), QStringLiteral("Float 32 bit"));
    QVERIFY(type->isEnabled());
}

// The stored period is the seconds times 1000, so 2.5 gives 2500. The wide row needs spin boxes
// whose range reaches 1e15 both ways, since a QDoubleSpinBox clamps whatever lies outside its
// range.
void tst_modbuschanneldialog::limitsAndPeriodRoundTrip_data()
{
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("period");
    QTest::addColumn<unsigned>("storedMs");
    QTest::newRow("negative scale") << -10.0 << -50.5 << 0.5 << 500u;
    QTest::newRow("scale across zero") << 120.0 << -40.0 << 1.0 << 1000u;
    QTest::newRow("wide scale") << 1e15 << -1e15 << 300.0 << 300000u;
    QTest::newRow("period 2.5 s") << 100.0 << 0.0 << 2.5 << 2500u;
}

void tst_modbuschanneldialog::limitsAndPeriodRoundTrip()
{
    QFETCH(double, high);
    QFETCH(double, low);
    QFETCH(double, period);
    QFETCH(unsigned, storedMs);
    {
        // Stored by another path (file, PC link): shown and saved back as is.
        cRankedLocker lock(&mListModbus);
        mb(2)->setHigherMeasLimit(high);
        mb(2)->setLowerMeasLimit(low);
    }
    {
        // The first dialog is destroyed before the channel is checked, and a second one then reads
        // the stored values afresh. This covers the way back from milliseconds to seconds as well.
        Dialog d(2);
        QCOMPARE(w<QDoubleSpinBox>(d, "modbusHigherLimit")->value(), high);
        QCOMPARE(w<QDoubleSpinBox>(d, "modbusLowerLimit")->value(), low);
        w<QDoubleSpinBox>(d, "scanRate")->setValue(period);
        save(d);
    }
    QCOMPARE(mb(2)->higherMeasLimit, high);
    QCOMPARE(mb(2)->lowerMeasLimit, low);
    QCOMPARE(mb(2)->updatePeriod, storedMs);
    Dialog again(2);
    QCOMPARE(w<QDoubleSpinBox>(again, "scanRate")->value(), period);
    QCOMPARE(w<QDoubleSpinBox>(again, "modbusLowerLimit")->value(), low);
}

// Accepted counts run from 1 to 122 for registers and up to 244 for coils, and the rows sit on
// both sides of these edges. A 32 bit type also needs at least two registers. The lower limit may
// equal the upper one but not exceed it.
void tst_modbuschanneldialog::badInputRefused_data()
{
    QTest::addColumn<int>("function"); // item index + 1
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("low");
    QTest::addColumn<bool>("refused");
    QTest::newRow("count 0") << 3 << 0 << 0 << 100.0 << 0.0 << true;
    QTest::newRow("count 123 registers") << 3 << 0 << 123 << 100.0 << 0.0 << true;
    QTest::newRow("count 122 registers") << 4 << 0 << 122 << 100.0 << 0.0 << false;
    QTest::newRow("count 65535") << 4 << 0 << 65535 << 100.0 << 0.0 << true;
    QTest::newRow("count 245 coils") << 1 << 0 << 245 << 100.0 << 0.0 << true;
    QTest::newRow("count 244 coils") << 1 << 0 << 244 << 100.0 << 0.0 << false;
    QTest::newRow("float in one register") << 3 << 4 << 1 << 100.0 << 0.0 << true;
    QTest::newRow("signed 32 bit in one register") << 3 << 2 << 1 << 100.0 << 0.0 << true;
    QTest::newRow("signed 32 bit in two registers") << 4 << 2 << 2 << 100.0 << 0.0 << false;
    QTest::newRow("unsigned 16 bit in one register") << 3 << 1 << 1 << 100.0 << 0.0 << false;
    QTest::newRow("float in two registers") << 3 << 4 << 2 << 100.0 << 0.0 << false;
    QTest::newRow("lower above upper") << 3 << 0 << 1 << 10.0 << 20.0 << true;
    QTest::newRow("lower equal to upper") << 3 << 0 << 1 << 10.0 << 10.0 << false;
}

void tst_modbuschanneldialog::badInputRefused()
{
    QFETCH(int, function);
    QFETCH(int, type);
    QFETCH(int, count);
    QFETCH(double, high);
    QFETCH(double, low);
    QFETCH(bool, refused);
    Dialog d(0);
    prepare(d);
    // The function is chosen before the type, because choosing a function can itself change the
    // type. Item 0 is function 01, hence the minus one.
    w<MyComboBox>(d, "comboFunction")->setCurrentIndex(function - 1);
    w<MyComboBox>(d, "comboDataType")->setCurrentIndex(type);
    w<QSpinBox>(d, "registerQuantity")->setValue(count);
    w<QDoubleSpinBox>(d, "modbusHigherLimit")->setValue(high);
    w<QDoubleSpinBox>(d, "modbusLowerLimit")->setValue(low);
    // The address 9 is valid in every row and serves as a marker. When another field is refused it
    // must not reach the channel either, which shows that a refusal writes nothing at all.
    w<QSpinBox>(d, "deviceSlaveId")->setValue(9);
    d.findChild<wButtonStyled*>("saveButton")->click();
    QCOMPARE(d.refusals.size(), refused ? 1 : 0);
    // An accepted save puts the dialog into its closing state, while a refused one leaves it open
    // for correction.
    QCOMPARE(d.isClosing(), !refused);
    if (refused) {
        QVERIFY(d.refusals.at(0).startsWith(QStringLiteral("Ошибка|")));
        QCOMPARE(mb(0)->slaveAddress, 1);
        QCOMPARE(mb(0)->registerCount, 1);
        QVERIFY(pc.isEmpty());
        QVERIFY(!QFile::exists(root->file("appoptions.txt")));
    } else {
        QCOMPARE(mb(0)->slaveAddress, 9);
        QCOMPARE(mb(0)->registerCount, count);
    }
}

void tst_modbuschanneldialog::deleteFirstOfThree()
{
    // The QPointer turns null when the channel is destroyed. That may happen only once the event
    // loop runs, so it is awaited further down.
    QPointer<cMb_channel> gone = mb(0);
    {
        Dialog d(0);
        prepare(d);
        w<wButtonStyled>(d, "bDelMbChannel")->click();
        // A delete hides the dialog at once and does not start the closing delay that follows a
        // save.
        QVERIFY(!d.isVisible());
        QVERIFY(!d.isClosing());
    }
    QCOMPARE(listMbChannels.size(), 2);
    // The remaining channels keep their numbers 2 and 3 although they move to indexes 0 and 1. The
    // dialog title goes by the index, so the channel with number 2 is then shown as "#1".
    QCOMPARE(mb(0)->number, 2);
    QCOMPARE(mb(1)->number, 3);
    QTRY_VERIFY(gone.isNull());
    const QList<cPcLinkMessage> msgs = decodePcMessages(pc);
    QCOMPARE(msgs.size(), 1);
    QCOMPARE(msgs.at(0).tag, QByteArray("DeleteChannel"));
    QCOMPARE(msgs.at(0).items.at(0).toInt(), 4);
    QCOMPARE(msgs.at(0).items.at(1).toInt(), 0);
    const QJsonObject file = QJsonDocument::fromJson(root->read("appoptions.txt")).object();
    QCOMPARE(file.value("ModbusChannels").toArray().size(), 2);
    Dialog first(0);
    QCOMPARE(w<QLabel>(first, "labelNumChannel")->text(), QStringLiteral("MODBUS КАНАЛ #1"));
    QCOMPARE(w<QLineEdit>(first, "nameModbus")->text(), QStringLiteral("Mb 2"));
}

void tst_modbuschanneldialog::deleteDuringCloseDelay()
{
    Dialog d(1);
    prepare(d);
    d.findChild<wButtonStyled*>("saveButton")->click();
    QVERIFY(d.isClosing());
    // The save has been done and the dialog is only waiting to close, yet the delete button still
    // works. The PC gets the settings first and the deletion second, both about index 1.
    w<wButtonStyled>(d, "bDelMbChannel")->click();
    QVERIFY(!d.isVisible());
    QCOMPARE(listMbChannels.size(), 2);
    const QList<cPcLinkMessage> msgs = decodePcMessages(pc);
    QCOMPARE(msgs.size(), 2);
    QCOMPARE(msgs.at(1).tag, QByteArray("DeleteChannel"));
    QCOMPARE(msgs.at(1).items.at(1).toInt(), 1);
}

void tst_modbuschanneldialog::pcDeletesWhileOpen()
{
    // An earlier channel goes: the save follows the edited one to its new place.
    {
        Dialog d(2);
        prepare(d);
        // Channel 2 moves to index 1. The name must land there, and the message sent to the PC
        // must carry 1 and not the index the dialog was opened with.
        pcDeletes(0);
        w<QLineEdit>(d, "nameModbus")->setText(QStringLiteral("Третий"));
        d.findChild<wButtonStyled*>("saveButton")->click();
        QVERIFY(d.refusals.isEmpty());
        // The dialog stays visible during its closing delay, hence the long wait.
        QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 5000);
        QCOMPARE(mb(1)->name, QStringLiteral("Третий"));
        QCOMPARE(mb(0)->name, QStringLiteral("Mb 2"));
        const QList<cPcLinkMessage> msgs = decodePcMessages(pc);
        // The deletion that came from the PC is not echoed back; the one message is the save.
        QCOMPARE(msgs.size(), 1);
        QCOMPARE(msgs.at(0).items.at(1).toInt(), 1);
    }
    // The edited channel itself goes, and another takes its place: neither a
    // save nor a delete reaches the newcomer.
    for (const char* button : { "saveButton", "bDelMbChannel" }) {
        // The first block left two channels and one message behind. Every pass removes one channel
        // and inserts one, so the count is 2 again at its end.
        pc.clear();
        Dialog d(0);
        prepare(d);
        QPointer<cMb_channel> edited = mb(0);
        pcDeletes(0);
        {
            cRankedLocker lock(&mListModbus);
            auto* added = new cMb_channel;
            added->setName(QStringLiteral("Новый"));
            // The newcomer takes index 0, the very place of the deleted channel. A dialog that
            // remembered only the index would now rename or delete it.
            listMbChannels.insert(0, added);
        }
        QTRY_VERIFY(edited.isNull());
        w<QLineEdit>(d, "nameModbus")->setText(QStringLiteral("Чужой"));
        d.findChild<wButtonStyled*>(button)->click();
        // Both buttons report once that the channel is gone and then close the dialog, with
        // nothing sent.
        QCOMPARE(d.refusals.size(), 1);
        QVERIFY(d.refusals.at(0).startsWith(QStringLiteral("Канал удалён|")));
        QVERIFY(!d.isVisible());
        QCOMPARE(listMbChannels.size(), 2);
        QCOMPARE(mb(0)->name, QStringLiteral("Новый"));
        QVERIFY(pc.isEmpty());
    }
}

void tst_modbuschanneldialog::numberFieldOpensKeyboard()
{
    Dialog d(0);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    auto* box = w<QSpinBox>(d, "registerAddress");
    box->setValue(7);
    QString started;
    // The mouse click below does not return until the keyboard closes, so this code is queued
    // beforehand and runs inside the keyboard's modal loop.
    QTimer::singleShot(0, [&started] {
        QWidget* modal = QApplication::activeModalWidget();
        QVERIFY(modal);
        // The window is recognised by its class name, so this test does not need the keyboard's
        // header.
        QCOMPARE(modal->metaObject()->className(), "keyboard");
        QLineEdit* line = modal->findChild<QLineEdit*>();
        QVERIFY(line);
        started = line->text();
        line->setText(QStringLiteral("100"));
        QPushButton* ok = nullptr;
        for (QPushButton* b : modal->findChildren<QPushButton*>())
            if (b->objectName() == QLatin1String("pushButton_13"))
                ok = b;
        QVERIFY(ok);
        // This click ends the modal loop; without it the test would never get past the mouse
        // click.
        ok->click();
    });
    // The click goes to the line edit inside the spin box, as that child covers the number and
    // receives the mouse.
    QTest::mouseClick(box->findChild<QLineEdit*>(), Qt::LeftButton);
    // The text is still empty if the queued code did not get as far as reading it, so this also
    // proves that the keyboard opened with the old value.
    QCOMPARE(started, QStringLiteral("7"));
    QCOMPARE(box->value(), 100);
}

QTEST_MAIN(tst_modbuschanneldialog)
#include "tst_modbuschanneldialog.moc"
