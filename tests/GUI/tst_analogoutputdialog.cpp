// The analog output settings dialog over live inputs and outputs: binding,
// the preview that never touches the live output (the mA table with the
// failure currents), what a save stores, the bulk saves and bad input.
#include "Access/cExpertAccess.h"
#include "Channels/ChannelOptions.h"
#include "Channels/analogOutput.h"
#include "CommunicatePC/cPcLinkFramer.h"
#include "Core/GroupChannels.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "GUI/analogOutputSettingsDialog.h"
#include "GUI/cChannelDialogs.h"
#include "Grafika/MyComboBox.h"
#include "Grafika/wButtonStyled.h"
#include "support/AccessRegistry.h"
#include "support/DrivenClock.h"
#include "support/PcMessages.h"
#include "support/RefusalRecorder.h"
#include "support/RegistryCleanup.h"
#include "support/TempRoot.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

// Each test runs the dialog against the global registry lists, which init fills and cleanup
// empties, so no test sees another's changes. A test builds the dialog for an output index, finds
// its widgets by object name, sets them and either reads the preview or goes through save. The
// outcome is then checked in up to three places: the live output objects, the bytes gathered in pc
// and options.txt under the temporary root. Indexes count from 0, while the numbers and names on
// screen count from 1.
class tst_analogoutputdialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void binding_data();
    void binding();
    void formFromOutput();
    void previewCurrent_data();
    void previewCurrent();
    void noSourceKeepsLastValue();
    void saveOne();
    void saveAll();
    void saveGroup();
    void equalLimitsRefused();

private:
    // The pointer is borrowed from the list and is valid until cleanup; the list's mutex is not
    // taken here.
    analogOutput* output(int i) { return listAnalogOut.at(i); }
    // The level is narrowed to an unsigned char, so only 0 to 255 arrive unchanged.
    void setLevel(int level)
    {
        expertAccess->setPanelLogin({ QStringLiteral("Тест"), static_cast<unsigned char>(level) });
    }
    // Presses the save button and follows the dialog until it hides. It takes the dialog by
    // reference, so the caller can still look at the form afterwards.
    void save(analogOutputSettingsDialog& d)
    {
        // Starts from the standard services and replaces only the PC link, so messages land in pc
        // while the rest of the save runs as usual.
        auto s = cSettingsDialogFrame::Services::standard();
        s.sendToPc = [this](QByteArray& m) { pc += m; };
        d.setServices(s);
        d.show();
        // Created before the click, so the closing delay that the click starts is already counted
        // on this clock.
        DrivenClock clock;
        d.findChild<wButtonStyled*>("saveButton")->click();
        // The dialog reports closing straight after the click, while it is still on screen.
        QVERIFY(d.isClosing());
        // Closed 2000 ms after the save.
        clock.advanceMSecs(1999);
        QVERIFY(d.isVisible());
        clock.advanceMSecs(1);
        QVERIFY(!d.isVisible());
    }
    // Yields null when no child has both that name and that class, so a renamed widget shows up as
    // a null dereference in the test.
    template <class T> T* w(QDialog& d, const char* name) { return d.findChild<T*>(name); }
    // Made first in init and released last in cleanup, so it outlives the registry objects of the
    // test.
    std::unique_ptr<TempRoot> root;
    // Grows with each message; init clears it, which is why the message counts in the tests start
    // from zero.
    QByteArray pc;
};

void tst_analogoutputdialog::init()
{
    root = std::make_unique<TempRoot>();
    fillDateTimeFormats();
    testAccess();
    setLevel(0);
    pc.clear();
    {
        // The inner block gives this lock back before the outputs' lock is taken, so the two are
        // never held together here.
        cRankedLocker lock(&mListAnalogIn);
        for (int i = 0; i < 4; ++i) {
            auto* c = new ChannelOptions;
            c->setNumber(i + 1);
            c->setEnable(true);
            // Half of the outputs' 0 to 100 range, which makes 12 mA the expected current once
            // this input is chosen.
            c->currentValue = 50;
            listAnalogIn.append(c);
        }
    }
    cRankedLocker lock(&mListAnalogOut);
    for (int i = 0; i < 8; ++i) {
        auto* o = new analogOutput;
        o->setNumber(i + 1);
        o->setName(QStringLiteral("Выход %1").arg(i + 1));
        o->setSourceHigh(100);
        o->setSourceLow(0);
        // The span is stored beside the limits and has to equal high minus low, here 100 - 0.
        o->setSourceSpan(100);
        o->setEnable(true);
        listAnalogOut.append(o);
    }
}

void tst_analogoutputdialog::cleanup()
{
    qDeleteAll(listGroup);
    listGroup.clear();
    {
        cRankedLocker lock(&mListAnalogOut);
        qDeleteAll(listAnalogOut);
        listAnalogOut.clear();
    }
    deleteRegistryObjects();
    root.reset();
}

// Index -2 addresses all outputs and group -1 means no group. The picker and item columns matter
// only in bound rows, because binding returns early for the others.
void tst_analogoutputdialog::binding_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("group");
    QTest::addColumn<bool>("bound");
    QTest::addColumn<bool>("picker");
    QTest::addColumn<int>("item");
    QTest::newRow("output 2") << 0 << 1 << -1 << true << true << 0;
    QTest::newRow("absent output") << 0 << 7 << -1 << false << true << 0;
    QTest::newRow("all, factory") << 255 << -2 << -1 << false << true << 0;
    QTest::newRow("all, quality") << 127 << -2 << -1 << true << false << 1;
    // A bulk form preselects an input instead of "НЕ ВЫБРАН": row 0 is no source, so input index 2
    // stands at row 3, and for all outputs index 0 stands at row 1.
    QTest::newRow("group, quality") << 127 << 2 << 0 << true << false << 3;
    QTest::newRow("one, quality") << 127 << 2 << -1 << true << true << 0;
}

void tst_analogoutputdialog::binding()
{
    QFETCH(int, level);
    QFETCH(int, index);
    QFETCH(int, group);
    QFETCH(bool, bound);
    // The output stays in the list but is disabled, which is what makes the "absent output" row
    // unbound.
    output(7)->setEnable(false);
    setLevel(level);
    analogOutputSettingsDialog d(index, nullptr, group);
    QCOMPARE(d.isBound(), bound);
    QCOMPARE(d.preview() != nullptr, bound);
    if (!bound) {
        // An unbound dialog has to return from exec at once; if it entered the event loop, the
        // test would hang here.
        QCOMPARE(d.exec(), 0);
        return;
    }
    QTEST(w<MyComboBox>(d, "comboParrent")->isEnabled(), "picker");
    QTEST(w<MyComboBox>(d, "comboParrent")->currentIndex(), "item");
    QCOMPARE(w<MyComboBox>(d, "comboParrent")->itemText(0), QStringLiteral("НЕ ВЫБРАН"));
}

void tst_analogoutputdialog::formFromOutput()
{
    output(1)->setOutputOn(true);
    output(1)->setSourceHigh(250);
    output(1)->setSourceLow(-5);
    output(1)->setSource(2, TypeAnalog);
    analogOutputSettingsDialog d(1);
    QCOMPARE(w<QLabel>(d, "labelNumChannel")->text(), QStringLiteral("АНАЛОГОВЫЙ ВЫХОД #2"));
    QCOMPARE(w<MyComboBox>(d, "comboActivity")->currentIndex(), 1);
    QCOMPARE(w<QLineEdit>(d, "nameAnalog")->text(), QStringLiteral("Выход 2"));
    QCOMPARE(w<QDoubleSpinBox>(d, "maxV")->value(), 250.0);
    QCOMPARE(w<QDoubleSpinBox>(d, "minV")->value(), -5.0);
    // Source index 2 is shown at row 3, since row 0 means no source.
    QCOMPARE(w<MyComboBox>(d, "comboParrent")->currentIndex(), 3);
    QCOMPARE(d.preview()->getSourceType(), TypeAnalog);
    QCOMPARE(d.preview()->getSourceIndex(), 2);
    // The live output was switched on above, and the form shows it, yet the preview copy stays
    // off.
    QVERIFY(!d.preview()->outputOn);
    QVERIFY(!w<QDoubleSpinBox>(d, "currentvalue")->isEnabled());
}

void tst_analogoutputdialog::previewCurrent_data()
{
    QTest::addColumn<double>("source");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("mA");
    QTest::newRow("middle") << 50.0 << 100.0 << 12.0;
    QTest::newRow("low end") << 0.0 << 100.0 << 4.0;
    QTest::newRow("high end") << 100.0 << 100.0 << 20.0;
    QTest::newRow("half of a wider span") << 50.0 << 200.0 << 8.0;
    QTest::newRow("below the range") << -10.0 << 100.0 << 3.2;
    QTest::newRow("above the range") << 150.0 << 100.0 << 22.8;
}

void tst_analogoutputdialog::previewCurrent()
{
    QFETCH(double, source);
    QFETCH(double, high);
    QFETCH(double, mA);
    listAnalogIn.at(0)->currentValue = source;
    analogOutputSettingsDialog d(0);
    d.show();
    w<MyComboBox>(d, "comboParrent")->setCurrentIndex(1);
    w<QDoubleSpinBox>(d, "maxV")->setValue(high);
    // The value is refreshed by a timer, so it is polled for up to 3 s instead of being read once.
    QTRY_COMPARE_WITH_TIMEOUT(w<QDoubleSpinBox>(d, "currentvalue")->value(), mA, 3000);
    // The live output was never touched.
    QCOMPARE(output(0)->getSourceType(), TypeNone);
    QCOMPARE(output(0)->sourceHigh, 100.0);
}

void tst_analogoutputdialog::noSourceKeepsLastValue()
{
    analogOutputSettingsDialog d(0);
    d.show();
    w<MyComboBox>(d, "comboParrent")->setCurrentIndex(1);
    QTRY_COMPARE_WITH_TIMEOUT(w<QDoubleSpinBox>(d, "currentvalue")->value(), 12.0, 3000);
    w<MyComboBox>(d, "comboParrent")->setCurrentIndex(0);
    QVERIFY(!d.preview()->enabled);
    // With a source still selected this would move the preview to 20 mA, so an unchanged 12 proves
    // that the tick was ignored.
    listAnalogIn.at(0)->currentValue = 100;
    d.updateCurrentValue(); // the preview timer's tick
    QCOMPARE(w<QDoubleSpinBox>(d, "currentvalue")->value(), 12.0);
    // The output had no source to begin with; giving it one behind the form's back makes sure that
    // the save itself clears it.
    output(0)->setSource(1, TypeAnalog);
    save(d);
    QCOMPARE(output(0)->getSourceType(), TypeNone);
}

void tst_analogoutputdialog::saveOne()
{
    setLevel(127);
    analogOutputSettingsDialog d(2);
    w<MyComboBox>(d, "comboActivity")->setCurrentIndex(1);
    w<QLineEdit>(d, "nameAnalog")->setText(QStringLiteral("Клапан"));
    // Row 4 is input index 3, and the limits below must give a stored span of 80 - 20 = 60.
    w<MyComboBox>(d, "comboParrent")->setCurrentIndex(4);
    w<QDoubleSpinBox>(d, "maxV")->setValue(80);
    w<QDoubleSpinBox>(d, "minV")->setValue(20);
    save(d);
    analogOutput* o = output(2);
    QVERIFY(o->outputOn);
    QCOMPARE(o->name, QStringLiteral("Клапан"));
    QCOMPARE(o->getSourceType(), TypeAnalog);
    QCOMPARE(o->getSourceIndex(), 3);
    QCOMPARE(o->sourceSpan, 60.0);
    const QList<cPcLinkMessage> m = decodePcMessages(pc);
    QCOMPARE(m.size(), 1);
    QCOMPARE(m.at(0).items.at(0).toInt(), 5);
    // For a single output the second item is its index; the save of all outputs sends 0 there.
    QCOMPARE(m.at(0).items.at(1).toInt(), 2);
    const QJsonObject file = QJsonDocument::fromJson(root->read("options.txt")).object();
    QCOMPARE(file.value("channelsAnalogOut").toArray().at(2).toObject().value("Name").toString(),
        QStringLiteral("Клапан"));
}

void tst_analogoutputdialog::saveAll()
{
    setLevel(127);
    analogOutputSettingsDialog d(-2);
    QCOMPARE(w<QLabel>(d, "labelNumChannel")->text(), QStringLiteral("АНАЛОГОВЫЕ ВЫХОДЫ"));
    w<MyComboBox>(d, "comboActivity")->setCurrentIndex(1);
    w<QDoubleSpinBox>(d, "maxV")->setValue(60);
    save(d);
    // Each output keeps its own name but takes the preselected source, index 0, although the test
    // never touches the picker. One message covers all eight.
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(output(i)->name, QStringLiteral("Выход %1").arg(i + 1));
        QCOMPARE(output(i)->getSourceType(), TypeAnalog);
        QCOMPARE(output(i)->getSourceIndex(), 0);
        QCOMPARE(output(i)->sourceHigh, 60.0);
        QVERIFY(output(i)->outputOn);
    }
    const QList<cPcLinkMessage> m = decodePcMessages(pc);
    QCOMPARE(m.size(), 1);
    QCOMPARE(m.at(0).items.at(1).toInt(), 0);
}

void tst_analogoutputdialog::saveGroup()
{
    auto* g = new GroupChannels;
    // The group's eight slots are filled up with TypeNone and -1, which the save has to pass over.
    g->channels = { { TypeAnalogOut, 2 }, { TypeAnalogOut, 4 }, { TypeAnalogOut, 6 },
        { TypeNone, -1 }, { TypeNone, -1 }, { TypeNone, -1 }, { TypeNone, -1 }, { TypeNone, -1 } };
    listGroup.append(g);
    setLevel(127);
    analogOutputSettingsDialog d(2, nullptr, 0);
    w<QDoubleSpinBox>(d, "minV")->setValue(-40);
    save(d);
    for (int i : { 2, 4, 6 }) {
        QCOMPARE(output(i)->sourceLow, -40.0);
        QCOMPARE(output(i)->getSourceType(), TypeAnalog);
        // The members all take the source preselected from the dialog's index 2, not one matching
        // their own index.
        QCOMPARE(output(i)->getSourceIndex(), 2);
    }
    for (int i : { 0, 1, 3, 5, 7 }) {
        QCOMPARE(output(i)->sourceLow, 0.0);
        QCOMPARE(output(i)->getSourceType(), TypeNone);
    }
}

void tst_analogoutputdialog::equalLimitsRefused()
{
    RefusalRecorder<analogOutputSettingsDialog> d(0);
    d.show();
    // Equal limits would leave a span of 0, so the save must stop before it changes the output,
    // writes the file or starts closing.
    w<QDoubleSpinBox>(d, "maxV")->setValue(30);
    w<QDoubleSpinBox>(d, "minV")->setValue(30);
    d.findChild<wButtonStyled*>("saveButton")->click();
    QCOMPARE(d.refusals.size(), 1);
    QVERIFY(!d.isClosing());
    QCOMPARE(output(0)->sourceHigh, 100.0);
    QVERIFY(!QFile::exists(root->file("options.txt")));
    // The temporary unique_ptr owns the dialog until the whole check is evaluated, then deletes
    // it.
    QVERIFY(qobject_cast<analogOutputSettingsDialog*>(
        std::unique_ptr<QDialog>(cChannelDialogs::make(TypeAnalogOut, 0, nullptr)).get()));
}

QTEST_MAIN(tst_analogoutputdialog)
#include "tst_analogoutputdialog.moc"
