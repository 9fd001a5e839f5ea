// Rows of the measured-values page: texts per kind, the lookup against the
// list, the calibration button's conditions and what pressing it sends and says.
#include "Access/cExpertAccess.h"
#include "Channels/ChannelOptions.h"
#include "Channels/cMathChannel.h"
#include "Core/registry.h"
#include "Grafika/cMessageBox.h"
#include "Grafika/diagnostMeasureForm.h"
#include "Grafika/wButtonStyled.h"
#include "LookupTable/cRegistersMap.h"
#include "support/AccessRegistry.h"
#include "support/DrivenClock.h"
#include "support/RegistryCleanup.h"
#include "support/TransactionSink.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QtTest>

namespace {

// The lookup goes by object name, so the names used in these tests must match the object names of
// the form's labels exactly. A name that matches nothing would give a null pointer here.
QString text(QWidget* row, const char* name)
{
    return row->findChild<QLabel*>(QLatin1String(name))->text();
}

// Analog inputs 1..n: input 3 (index 2) is a type L thermocouple with
// cold-junction compensation, on slot 1, position 2.
void addInputs(int n)
{
    // The lock is held to the end of the function, so it covers both the appends and the later
    // change to input 3.
    cRankedLocker lock(&mListAnalogIn);
    for (int i = 0; i < n; ++i) {
        auto* input = new ChannelOptions();
        input->setNumber(i + 1);
        input->enabled = true;
        input->setName(QStringLiteral("Input %1").arg(i + 1));
        input->setUnits(QStringLiteral("°C"));
        input->setSlot(1);
        // Positions repeat after four inputs: indexes 0 to 3 take positions 0 to 3, and a fifth
        // input would take position 0 again.
        input->setSlotChannel(i % 4);
        listAnalogIn.append(input);
    }
    // Needs at least three inputs in the list, so n must be 3 or more.
    ChannelOptions* tc = listAnalogIn.at(2);
    tc->signalType = ChannelOptions::MeasureTC;
    tc->diapason = 2;
    tc->enShiftCJ = true;
}

} // namespace

class tst_diagnostmeasureform : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void kindTexts_data();
    void kindTexts();
    void valueFormat_data();
    void valueFormat();
    void counterRow();
    void refreshes();
    void calibrationOffered_data();
    void calibrationOffered();
    void calibrationRequests_data();
    void calibrationRequests();
    void calibrationOfDisabledInput();
};

void tst_diagnostmeasureform::init()
{
    // Runs before every test and every data row. Level 255 is the one at which the calibration
    // button is offered, so tests that press it need no login of their own.
    addInputs(4);
    testAccess();
    expertAccess->setPanelLogin({ QStringLiteral("ЗАВОД"), 255 });
}

void tst_diagnostmeasureform::cleanup()
{
    // topLevelWidgets() returns its list by value, so deleting widgets does not change the list
    // being walked.
    for (QWidget* w : QApplication::topLevelWidgets())
        delete w;
    // qDeleteAll frees the channels but leaves their pointers in the list. Without clear() the
    // next row of kindTexts would append behind a dangling pointer, and index 0 would no longer be
    // its own channel.
    qDeleteAll(listMath);
    listMath.clear();
    deleteRegistryObjects();
    // The login outlives a single test, so it is put back to level 0 here.
    expertAccess->setPanelLogin({ cExpertAccess::ordinaryName(), 0 });
}

void tst_diagnostmeasureform::kindTexts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    // The index counts from zero and the text from one: index 2 reads as 3, and index -1 reads as
    // 0. A known kind keeps its numbered text even when the index finds no channel; only the other
    // labels turn to the unknown word.
    QTest::newRow("analog input 3") << 1 << 2 << "АНАЛОГ. ВХОД 3"
                                    << "Input 3";
    QTest::newRow("computed 1") << 2 << 0 << "МАТЕМ. КАНАЛ 1"
                                << "Math one";
    QTest::newRow("discrete past the list") << 3 << 0 << "ДИСКРЕТ. ВХОД 1"
                                            << "НЕИЗВЕСНО";
    QTest::newRow("modbus past the list") << 4 << 5 << "МОДБАС КАНАЛ 6"
                                          << "НЕИЗВЕСНО";
    QTest::newRow("output past the list") << 5 << 23 << "АНАЛОГ. ВЫХОД 24"
                                          << "НЕИЗВЕСНО";
    QTest::newRow("analog past the list") << 1 << 4 << "АНАЛОГ. ВХОД 5"
                                          << "НЕИЗВЕСНО";
    QTest::newRow("negative index") << 1 << -1 << "АНАЛОГ. ВХОД 0"
                                    << "НЕИЗВЕСНО";
    // Kinds 0 and 7 lie on either side of the kinds 1 to 6, so here the kind text itself is the
    // unknown word.
    QTest::newRow("kind 0") << 0 << 0 << "НЕИЗВЕСНО"
                            << "НЕИЗВЕСНО";
    QTest::newRow("kind 7") << 7 << 0 << "НЕИЗВЕСНО"
                            << "НЕИЗВЕСНО";
}

void tst_diagnostmeasureform::kindTexts()
{
    QFETCH(int, type);
    QFETCH(int, index);
    QFETCH(QString, kind);
    QFETCH(QString, name);
    // init() adds no computed channel, so this one sits at index 0 and is the one "computed 1"
    // finds. The list keeps the pointer until cleanup() deletes it.
    auto* math = new cMathChannel();
    math->setName(QStringLiteral("Math one"));
    math->enabled = true;
    listMath.append(math);

    diagnostMeasureForm row(static_cast<InputTypes>(type), index);
    QCOMPARE(text(&row, "chanType"), kind);
    QCOMPARE(text(&row, "ChanName"), name);
    // The expected name doubles as the flag for the other checks: value and unit must show the
    // unknown word exactly when the name does, and a row without a channel must not keep
    // refreshing.
    const bool unknown = name == QStringLiteral("НЕИЗВЕСНО");
    QCOMPARE(text(&row, "ChanValue") == QStringLiteral("НЕИЗВЕСНО"), unknown);
    QCOMPARE(text(&row, "ChanUnit") == QStringLiteral("НЕИЗВЕСНО"), unknown);
    QCOMPARE(row.isRefreshing(), !unknown);
}

void tst_diagnostmeasureform::valueFormat_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    // Six significant digits are shown: 2345678 becomes 2.34568e+06 and -12.3456789 becomes
    // -12.3457, while 0.1 gets no trailing zeros.
    QTest::newRow("large") << 2345678.0 << "2.34568e+06";
    QTest::newRow("tenth") << 0.1 << "0.1";
    QTest::newRow("negative") << -12.3456789 << "-12.3457";
}

void tst_diagnostmeasureform::valueFormat()
{
    QFETCH(double, value);
    QFETCH(QString, shown);
    // Set before the row is built, because the label is read straight after construction with no
    // wait for a refresh.
    listAnalogIn.at(0)->currentValue = value;
    diagnostMeasureForm row(TypeAnalog, 0);
    QCOMPARE(text(&row, "ChanValue"), shown);
    QCOMPARE(text(&row, "ChanUnit"), QStringLiteral("°C"));
}

void tst_diagnostmeasureform::counterRow()
{
    // Input 3 is used because addInputs() made it the compensated type L thermocouple, which the
    // button check at the end depends on.
    ChannelOptions* input = listAnalogIn.at(2);
    Counter c;
    c.name = QStringLiteral("Расход");
    c.unit = QStringLiteral("м3");
    c.state = false; // shown as stored while off, too
    input->setCounter(c);
    input->setCounterValue(42.5);
    diagnostMeasureForm row(TypeCounter, 2);
    QCOMPARE(text(&row, "chanType"), QStringLiteral("Счётчик 3"));
    QCOMPARE(text(&row, "ChanName"), QStringLiteral("Расход"));
    QCOMPARE(text(&row, "ChanUnit"), QStringLiteral("м3"));
    QCOMPARE(text(&row, "ChanValue"), QStringLiteral("42.5"));
    // Kinds 1 and 6 both take the analog input, the button included.
    QVERIFY(row.isCalibrationOffered());
}

void tst_diagnostmeasureform::refreshes()
{
    listAnalogIn.at(0)->currentValue = 1;
    diagnostMeasureForm row(TypeAnalog, 0);
    QCOMPARE(text(&row, "ChanValue"), QStringLiteral("1"));
    listAnalogIn.at(0)->currentValue = 7.25;
    // Nothing is called on the row after the change, so the new value can only arrive through the
    // row's own refresh. The macro runs the event loop while it waits, for up to 5 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(text(&row, "ChanValue"), QStringLiteral("7.25"), 5000);
    // A disabled channel reads NaN, formatted as the framework does.
    listAnalogIn.at(0)->enabled = false;
    QTRY_COMPARE_WITH_TIMEOUT(text(&row, "ChanValue"), QStringLiteral("nan"), 5000);
}

void tst_diagnostmeasureform::calibrationOffered_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("signalType");
    QTest::addColumn<int>("sensor");
    QTest::addColumn<bool>("compensation");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("offered");
    // The first row meets every condition. Each later row changes exactly one column of it, so a
    // failure points to a single condition.
    QTest::newRow("factory, type L, compensation") << 255 << 3 << 2 << true << true << true;
    QTest::newRow("quality level") << 127 << 3 << 2 << true << true << false;
    QTest::newRow("expert level") << 63 << 3 << 2 << true << true << false;
    QTest::newRow("type K") << 255 << 3 << 1 << true << true << false;
    QTest::newRow("compensation off") << 255 << 3 << 2 << false << true << false;
    QTest::newRow("resistance thermometer") << 255 << 4 << 2 << true << true << false;
    QTest::newRow("input off") << 255 << 3 << 2 << true << false << false;
}

void tst_diagnostmeasureform::calibrationOffered()
{
    QFETCH(int, level);
    QFETCH(int, signalType);
    QFETCH(int, sensor);
    QFETCH(bool, compensation);
    QFETCH(bool, enabled);
    QFETCH(bool, offered);
    // Replaces the login made by init(). Login and input must both be set before the row is built,
    // since construction settles the offer.
    expertAccess->setPanelLogin({ QStringLiteral("user"), static_cast<unsigned char>(level) });
    ChannelOptions* input = listAnalogIn.at(2);
    input->signalType = static_cast<quint16>(signalType);
    input->diapason = sensor;
    input->enShiftCJ = compensation;
    input->enabled = enabled;
    // Declared before the row, so it is destroyed after it.
    DrivenClock clock; // the row's refresh runs on it
    diagnostMeasureForm row(TypeAnalog, 2);
    // isVisible() is true only when the parents are visible as well, so without show() even an
    // offered button would count as hidden.
    row.show();
    auto* button = row.findChild<wButtonStyled*>(QStringLiteral("calibCJButton"));
    QCOMPARE(button->isVisible(), offered);
    QCOMPARE(button->text(), QStringLiteral("КАЛИБР. ХС"));
    QCOMPARE(row.isCalibrationOffered(), offered);
    // Fixed at construction: a later login does not bring the button.
    expertAccess->setPanelLogin({ QStringLiteral("ЗАВОД"), 255 });
    // With the login above, the "input off" row now meets every condition of the first row, yet
    // its button must stay hidden.
    input->enabled = true;
    clock.advanceMSecs(3 * 500); // three of the row's refreshes
    QCOMPARE(button->isVisible(), offered);
}

void tst_diagnostmeasureform::calibrationRequests_data()
{
    QTest::addColumn<double>("reading");
    QTest::addColumn<bool>("both");
    // The limit is strict: -5 leads to two writes, while exactly -1 leads to one, the same as 20.
    QTest::newRow("below -1") << -5.0 << true;
    QTest::newRow("exactly -1") << -1.0 << false;
    QTest::newRow("room temperature") << 20.0 << false;
}

void tst_diagnostmeasureform::calibrationRequests()
{
    QFETCH(double, reading);
    QFETCH(bool, both);
    ChannelOptions* input = listAnalogIn.at(2);
    input->currentValue = reading;
    TransactionSink sink;
    // A direct connection records inside the emit itself, so the sink can be read right after the
    // click without running an event loop.
    connect(input, &ChannelOptions::sendToWorker, &sink, &TransactionSink::record,
        Qt::DirectConnection);
    diagnostMeasureForm row(TypeAnalog, 2);
    row.show();
    auto* button = row.findChild<wButtonStyled*>(QStringLiteral("calibCJButton"));
    QTest::mouseClick(button, Qt::LeftButton);

    // The writes; the input then polls the two registers on its own.
    QList<Transaction> got;
    for (const Transaction& t : sink.all()) {
        if (t.dir == WRITE)
            got << t;
    }
    // A wrong count leaves the test here, so the indexing below finds its entries.
    QCOMPARE(got.size(), both ? 2 : 1);
    if (both) {
        // One request writes 1 into SysOCR and SysFSR together.
        QCOMPARE(got.at(0).offset, cRegistersMap::getOffsetByName(QStringLiteral("chan2SysOCR")));
        QCOMPARE(got.at(0).word(0), quint16(1));
        QCOMPARE(got.at(0).word(1), quint16(1));
    }
    // The last write is the same in both cases. At -5 it follows the combined write to SysOCR; at
    // 20 it is the only one.
    QCOMPARE(got.last().offset, cRegistersMap::getOffsetByName(QStringLiteral("chan2SysFSR")));
    QCOMPARE(got.last().word(0), quint16(1));

    // The commands went out: the success box.
    QMessageBox* box = row.findChild<QMessageBox*>(QStringLiteral("calibrationBox"));
    // The box is already a child of the row when the click returns, so pressing the button does
    // not block until the box is answered.
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    // The panel's box, of one width and look on every platform.
    QVERIFY(qobject_cast<cMessageBox*>(box));
    QCOMPARE(box->windowTitle(), QStringLiteral("Успех"));
    QCOMPARE(box->text(), QStringLiteral("Канал 3 откалиброван по холодному спаю"));
}

void tst_diagnostmeasureform::calibrationOfDisabledInput()
{
    ChannelOptions* input = listAnalogIn.at(2);
    TransactionSink sink;
    connect(input, &ChannelOptions::sendToWorker, &sink, &TransactionSink::record,
        Qt::DirectConnection);
    diagnostMeasureForm row(TypeAnalog, 2);
    row.show();
    QVERIFY(row.isCalibrationOffered());
    input->enabled = false; // switched off after the page was built
    QTest::mouseClick(
        row.findChild<wButtonStyled*>(QStringLiteral("calibCJButton")), Qt::LeftButton);
    // Counts transactions of both directions, so not even a poll of the registers may go out.
    QCOMPARE(sink.size(), 0);
    // The refusal uses the same object name as the success box, so only the text and the title
    // tell the two apart.
    QMessageBox* box = row.findChild<QMessageBox*>(QStringLiteral("calibrationBox"));
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Канал 3: команда калибровки не отправлена"));
    QCOMPARE(box->windowTitle(), QStringLiteral("Внимание"));
}

QTEST_MAIN(tst_diagnostmeasureform)
#include "tst_diagnostmeasureform.moc"
