// The computed channel settings dialog over live inputs and computed
// channels: binding, the live result (a table of formulas), the save's trial,
// what a save stores, the delete and a delete by the PC while it is open.
#include "Access/cExpertAccess.h"
#include "Channels/ChannelOptions.h"
#include "Channels/Ustavka.h"
#include "Channels/cChannelLists.h"
#include "Channels/cMathChannel.h"
#include "CommunicatePC/cPcLinkCommands.h"
#include "CommunicatePC/cPcLinkFramer.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "GUI/cChannelDialogs.h"
#include "GUI/mathChannelSettingsDialog.h"
#include "Grafika/MyComboBox.h"
#include "Grafika/wButtonStyled.h"
#include "support/AccessRegistry.h"
#include "support/DialogRun.h"
#include "support/DrivenClock.h"
#include "support/PcMessages.h"
#include "support/RefusalRecorder.h"
#include "support/RegistryCleanup.h"
#include "support/TempRoot.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

namespace {
using Dialog = RefusalRecorder<mathChannelSettingsDialog>;
// Title and text joined by "|", the form in which the recorder keeps a refusal.
const QString refusal = QStringLiteral("Ошибка настроек матканала!|Настройки не были "
                                       "применены,т.к. введённую формулу невозможно выполнить!");
} // namespace

// Works on the global lists the dialog itself uses: init fills them with four inputs and three
// computed channels, and cleanup empties them. List positions start at 0 and channel numbers at 1,
// and a delete shifts the positions but leaves the numbers.
class tst_mathchanneldialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void binding_data();
    void binding();
    void formFromChannel();
    void liveResult_data();
    void liveResult();
    void resultAtOpening_data();
    void resultAtOpening();
    void emptyFieldPreviewsStoredFormula();
    void saveStores();
    void saveLeavesControlledOnOff();
    void trialRefuses_data();
    void trialRefuses();
    void deleteFirstOfThree();
    void pcDeletesAnEarlierChannelWhileOpen();
    void pcDeletesTheChannelWhileOpen();
    void formulaFieldOpensFormulaKeyboard();

private:
    // Takes a position in listMath, not a channel number, so after a delete the same i means
    // another channel.
    cMathChannel* math(int i) { return listMath.at(i); }
    void prepare(Dialog& d) { DialogRun::open(d, &pc); }
    // For saves that must succeed, since a recorded refusal fails the compare. Tests that expect a
    // refusal call prepare and click the button themselves.
    void save(Dialog& d)
    {
        DialogRun::save(d, &pc);
        QCOMPARE(d.refusals, QStringList());
    }
    // The PC link's "DeleteChannel" of a computed channel, handled as it
    // arrives during the dialog's modal loop.
    void pcDeletes(int index)
    {
        // The message is built by hand and passed straight to the command handler, so no link or
        // framing is involved. The second item is the position in listMath.
        cPcLinkMessage m;
        m.tag = "DeleteChannel";
        m.items = { qint32(TypeMath), qint32(index) };
        cPcLinkCommands().handle(m);
    }
    // Gives null when no child has this type and object name. Callers use the result directly, so
    // a renamed widget crashes the test instead of failing a compare.
    template <class T> T* w(QDialog& d, const char* name) { return d.findChild<T*>(name); }
    // Sets the pickers by row. Row 0 selects nothing, the rows from 1 are the inputs, and computed
    // channel n is row 90 + n: 92 is the second, and 94 would be a fourth, which the three-channel
    // setup does not have.
    void setArgs(Dialog& d, int a1, int a2, int a3, int a4)
    {
        const char* names[]
            = { "comboMathArg1", "comboMathArg2", "comboMathArg3", "comboMathArg4" };
        const int rows[] = { a1, a2, a3, a4 };
        for (int k = 0; k < 4; ++k)
            w<MyComboBox>(d, names[k])->setCurrentIndex(rows[k]);
    }
    std::unique_ptr<TempRoot> root;
    // Collects the bytes sent to the PC; decodePcMessages turns them back into messages. An empty
    // array therefore means that nothing was sent.
    QByteArray pc;
};

void tst_mathchanneldialog::init()
{
    root = std::make_unique<TempRoot>();
    fillDateTimeFormats();
    testAccess();
    expertAccess->setPanelLogin({ QStringLiteral("Тест"), 0 });
    pc.clear();
    {
        // The braces end this lock before the one for listMath is taken, so the two are not held
        // together.
        cRankedLocker lock(&mListAnalogIn);
        for (int i = 0; i < 4; ++i) {
            auto* c = new ChannelOptions;
            c->setNumber(i + 1);
            c->setEnable(true);
            c->currentValue = 0;
            listAnalogIn.append(c);
        }
    }
    cRankedLocker lock(&mListMath);
    for (int i = 0; i < 3; ++i) {
        auto* m = new cMathChannel;
        m->setNumber(i + 1);
        m->setName(QStringLiteral("Мат %1").arg(i + 1));
        // The formulas are x1+0, x1+1 and x1+2, all with input 1 as x1, so a result or a stored
        // text tells which channel it came from.
        m->SetMathEquation(QStringLiteral("x1+%1").arg(i));
        m->setArguments({ 1, 0, 0, 0 });
        listMath.append(m);
    }
}

void tst_mathchanneldialog::cleanup()
{
    // init only appends, so channels left in the global lists would shift every position the next
    // test relies on.
    deleteRegistryObjects();
    root.reset();
}

// With three channels the positions 0 to 2 exist. Besides the one good row, the cases are a
// channel that is switched off, a position past the end, and two negative indexes.
void tst_mathchanneldialog::binding_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("bound");
    QTest::newRow("channel 2") << 0 << 1 << true;
    QTest::newRow("switched off") << 0 << 2 << false;
    QTest::newRow("beyond the list") << 0 << 3 << false;
    QTest::newRow("-1") << 0 << -1 << false;
    QTest::newRow("all, quality level") << 127 << -2 << false;
}

void tst_mathchanneldialog::binding()
{
    QFETCH(int, level);
    QFETCH(int, index);
    QFETCH(bool, bound);
    {
        cRankedLocker lock(&mListMath);
        // Applied for every row, but it matters only to the one that asks for position 2.
        math(2)->enabled = false;
    }
    expertAccess->setPanelLogin({ QStringLiteral("Тест"), static_cast<unsigned char>(level) });
    // Built through the factory, as opposed to the other tests, so that the choice of dialog class
    // for TypeMath is covered too. Without a parent, the unique_ptr is the owner.
    std::unique_ptr<QDialog> d(cChannelDialogs::make(TypeMath, index, nullptr));
    auto* dialog = qobject_cast<mathChannelSettingsDialog*>(d.get());
    QVERIFY(dialog);
    QCOMPARE(dialog->isBound(), bound);
    // An unbound dialog must leave exec by itself with 0, which is QDialog::Rejected; if it stayed
    // open, the test would hang here.
    if (!bound)
        QCOMPARE(d->exec(), 0);
    else
        QCOMPARE(w<wButtonStyled>(*d, "saveButton")->text(), QStringLiteral("СОХРАНИТЬ"));
}

void tst_mathchanneldialog::formFromChannel()
{
    {
        cRankedLocker lock(&mListMath);
        math(1)->setNumber(7); // numbers stay after an earlier delete
        math(1)->setUnits(QStringLiteral("кг"));
        math(1)->SetMathEquation(QStringLiteral("sqrt(x1)*x2"));
        math(1)->setArguments({ 3, 92, 0, 61 });
    }
    // Opened by position 1, yet the title has to show number 7.
    Dialog d(1);
    QCOMPARE(w<QLabel>(d, "labelNumChannel")->text(), QStringLiteral("МАТЕМАТИЧЕСКИЙ КАНАЛ #7"));
    QCOMPARE(w<QLineEdit>(d, "nameMath")->text(), QStringLiteral("Мат 2"));
    QCOMPARE(w<QLineEdit>(d, "unitMath")->text(), QStringLiteral("кг"));
    QCOMPARE(w<QLineEdit>(d, "formulaMath")->text(), QStringLiteral("sqrt(x1)*x2"));
    const char* names[] = { "comboMathArg1", "comboMathArg2", "comboMathArg3", "comboMathArg4" };
    const int rows[] = { 3, 92, 0, 61 };
    for (int k = 0; k < 4; ++k) {
        MyComboBox* box = w<MyComboBox>(d, names[k]);
        // Rows 0 to 98: the first is "not selected", and the last stands for a channel that is
        // absent.
        QCOMPARE(box->count(), 99);
        QCOMPARE(box->currentIndex(), rows[k]);
    }
    QCOMPARE(w<MyComboBox>(d, "comboMathArg1")->itemText(0), QStringLiteral("НЕ ВЫБРАН"));
    QCOMPARE(w<MyComboBox>(d, "comboMathArg1")->itemText(98), QStringLiteral("ОТСУТСТВУЕТ"));
    // The result from the opening, not the form's sample: sqrt(0) times this
    // channel's own value.
    QCOMPARE(w<QLabel>(d, "labelResultFormula")->text(), QStringLiteral("0.000000"));
}

void tst_mathchanneldialog::liveResult_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<double>("x1");
    QTest::addColumn<double>("x2");
    // Most rows use 3, which is input 3 with the value 7. x3 then has a channel, so an error in
    // such a row comes from the formula itself.
    QTest::addColumn<int>("row3"); // picker row of x3
    QTest::addColumn<QString>("shown");
    QTest::newRow("x10 is no argument") << "x10" << 3.0 << 0.0 << 3 << "ОШИБКА!";
    QTest::newRow("X1 in capitals") << "X1*2" << 3.0 << 0.0 << 3 << "ОШИБКА!";
    QTest::newRow("asin") << "asin(x1)" << 0.5 << 0.0 << 3 << "ОШИБКА!";
    QTest::newRow("Math.sin") << "Math.sin(x1)" << 0.5 << 0.0 << 3 << "ОШИБКА!";
    // A negative value must enter as a value and not as pasted text: 2 - (-3) is 5, while "2--3"
    // would not parse as a subtraction.
    QTest::newRow("2-x1, x1 = -3") << "2-x1" << -3.0 << 0.0 << 3 << "5.000000";
    QTest::newRow("2*x1, x1 = -3") << "2*x1" << -3.0 << 0.0 << 3 << "-6.000000";
    // The label shows six decimals, so 12.3456789 is rounded to 12.345679; the next row makes sure
    // a large value is not shortened to an exponent form.
    QTest::newRow("full precision") << "x1*1" << 12.3456789 << 0.0 << 3 << "12.345679";
    QTest::newRow("two million and a half") << "x1" << 2000000.5 << 0.0 << 3 << "2000000.500000";
    QTest::newRow("sin") << "sin(x1)+cos(x2)" << 0.0 << 0.0 << 3 << "1.000000";
    // Division by zero and the root of a negative are results, shown as inf and nan; the error
    // text is kept for formulas that cannot be evaluated.
    QTest::newRow("division by zero") << "x1/x2" << 1.0 << 0.0 << 3 << "inf";
    QTest::newRow("root of a negative") << "sqrt(x1-2)" << 1.0 << 0.0 << 3 << "nan";
    // Picker row 0 leaves x3 without a channel. That is an error only if the formula uses x3, as
    // the next row shows with 1 + 2 = 3.
    QTest::newRow("unselected argument used") << "x1+x3" << 1.0 << 0.0 << 0 << "ОШИБКА!";
    QTest::newRow("unselected argument unused") << "x1+x2" << 1.0 << 2.0 << 0 << "3.000000";
    QTest::newRow("absent computed row") << "x3" << 1.0 << 0.0 << 94 << "ОШИБКА!";
    // Row 92 reads the last value of computed channel 2, set by the test to x1 + 1, so 4 gives 5.
    QTest::newRow("computed channel 2 as x3") << "x3" << 4.0 << 0.0 << 92 << "5.000000";
    QTest::newRow("runaway loop") << "while(1){}" << 1.0 << 0.0 << 3 << "ОШИБКА!";
    // It starts with a valid expression, but whatever follows the semicolon must not run or be
    // ignored.
    QTest::newRow("statement") << "x1; for(;;){}" << 1.0 << 0.0 << 3 << "ОШИБКА!";
}

void tst_mathchanneldialog::liveResult()
{
    QFETCH(QString, formula);
    QFETCH(double, x1);
    QFETCH(double, x2);
    QFETCH(int, row3);
    QFETCH(QString, shown);
    listAnalogIn.at(0)->currentValue = x1;
    listAnalogIn.at(1)->currentValue = x2;
    listAnalogIn.at(2)->currentValue = 7;
    {
        // Computed channel 2 (x1+1 over input 1) as it last computed.
        cRankedLocker lock(&mListMath);
        math(1)->currentValue = x1 + 1;
    }
    Dialog d(0);
    d.show();
    setArgs(d, 1, 2, row3, 0);
    w<QLineEdit>(d, "formulaMath")->setText(formula);
    QElapsedTimer clock;
    clock.start();
    d.updateMathResultFormula(); // the result timer's tick
    // The limit matters for the endless loops: the evaluation has to be cut off, or the user
    // interface would freeze at each tick.
    QVERIFY2(clock.elapsed() < 1000, "an evaluation outran its budget");
    QCOMPARE(w<QLabel>(d, "labelResultFormula")->text(), shown);
    // The timer shows the same; the channel itself is untouched.
    w<QLabel>(d, "labelResultFormula")->clear();
    // The label was cleared, so the text can come back only from the dialog's own timer. Three
    // seconds leave room for several ticks.
    QTRY_COMPARE_WITH_TIMEOUT(w<QLabel>(d, "labelResultFormula")->text(), shown, 3000);
    // The formula and pickers were changed in the form alone; without a save the channel must keep
    // its own.
    QCOMPARE(math(0)->GetMathString(), QStringLiteral("x1+0"));
}

void tst_mathchanneldialog::resultAtOpening_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("shown");
    // The test sets x1 to 4.25 and x2 to 6.375, both exact in binary, so the sum is 10.625 without
    // a rounding error.
    QTest::newRow("x1 + x2") << "x1 + x2"
                             << "10.625000";
    QTest::newRow("division by zero") << "x1/0"
                                      << "inf";
    QTest::newRow("argument without a channel") << "x1+x3"
                                                << "ОШИБКА!";
}

// Neither shown nor waited for: the result is there when the dialog is made,
// not the form's "1.23" until the first tick 500 ms later.
void tst_mathchanneldialog::resultAtOpening()
{
    QFETCH(QString, formula);
    listAnalogIn.at(0)->currentValue = 4.25;
    listAnalogIn.at(1)->currentValue = 6.375;
    {
        cRankedLocker lock(&mListMath);
        math(0)->SetMathEquation(formula);
        math(0)->setArguments({ 1, 2, 0, 0 });
    }
    Dialog d(0);
    QTEST(w<QLabel>(d, "labelResultFormula")->text(), "shown");
}

// With the field empty the preview falls back to the formula stored in the channel: x1+1 with x1 =
// 2 gives 3. A save with an empty field is refused all the same, as trialRefuses checks.
void tst_mathchanneldialog::emptyFieldPreviewsStoredFormula()
{
    listAnalogIn.at(0)->currentValue = 2;
    Dialog d(2 - 1);
    w<QLineEdit>(d, "formulaMath")->clear();
    d.updateMathResultFormula();
    QCOMPARE(w<QLabel>(d, "labelResultFormula")->text(), QStringLiteral("3.000000"));
}

void tst_mathchanneldialog::saveStores()
{
    {
        cRankedLocker lock(&mListMath);
        math(1)->enabled = true;
        // Switching off stops the update timer, but a channel with enabled false would not bind,
        // so the flag alone is put back afterwards.
        math(1)->setEnable(false);
        math(1)->enabled = true; // bound, but the timer is off
    }
    Dialog d(1);
    w<QLineEdit>(d, "nameMath")->setText(QStringLiteral("Расход суммарный"));
    w<QLineEdit>(d, "unitMath")->setText(QStringLiteral("м3/ч"));
    // Only x1 and x4 occur in the formula, so the trial passes although x2 and x3 have no channel.
    w<QLineEdit>(d, "formulaMath")->setText(QStringLiteral("pow(x1,2)+abs(x4)"));
    setArgs(d, 2, 0, 0, 61);
    save(d);
    QVERIFY(d.refusals.isEmpty());
    cMathChannel* m = math(1);
    QCOMPARE(m->name, QStringLiteral("Расход суммарный"));
    QCOMPARE(m->units, QStringLiteral("м3/ч"));
    QCOMPARE(m->GetMathString(), QStringLiteral("pow(x1,2)+abs(x4)"));
    QCOMPARE(m->arguments, (QList<int> { 2, 0, 0, 61 }));
    QVERIFY(m->updateTimer->isActive()); // switched on by the save
    const QList<cPcLinkMessage> msgs = decodePcMessages(pc);
    QCOMPARE(msgs.size(), 1);
    QCOMPARE(msgs.at(0).tag, QByteArray("ChannelSettings"));
    // The items are the channel type, the position in the list (1 for the second channel) and the
    // settings as JSON text.
    QCOMPARE(msgs.at(0).items.at(0).toInt(), 2);
    QCOMPARE(msgs.at(0).items.at(1).toInt(), 1);
    const QJsonObject sent
        = QJsonDocument::fromJson(msgs.at(0).items.at(2).toString().toUtf8()).object();
    QCOMPARE(sent.value("MathString").toString(), QStringLiteral("pow(x1,2)+abs(x4)"));
    QCOMPARE(sent.value("X4").toInt(), 61);
    const QJsonObject file = QJsonDocument::fromJson(root->read("appoptions.txt")).object();
    // The file's array follows the order of listMath, so the saved channel is found at index 1.
    QCOMPARE(file.value("mathChannels").toArray().at(1).toObject().value("Name").toString(),
        QStringLiteral("Расход суммарный"));
}

void tst_mathchanneldialog::saveLeavesControlledOnOff()
{
    {
        cRankedLocker lock(&mListMath);
        // A save normally switches the channel on. A controlled channel is the exception, so the
        // timer, stopped by hand here, must still be idle after the save.
        math(0)->setControlled(true);
        math(0)->setEnable(true);
        math(0)->updateTimer->stop();
    }
    Dialog d(0);
    save(d);
    QVERIFY(!math(0)->updateTimer->isActive());
}

void tst_mathchanneldialog::trialRefuses_data()
{
    QTest::addColumn<QString>("formula");
    QTest::newRow("runaway loop") << "while(1){}";
    QTest::newRow("Math.sin") << "Math.sin(x1)";
    QTest::newRow("unknown name") << "X1+1";
    QTest::newRow("half an expression") << "x1+";
    QTest::newRow("empty") << "";
}

void tst_mathchanneldialog::trialRefuses()
{
    QFETCH(QString, formula);
    Dialog d(0);
    prepare(d);
    // The name is changed as well, to show that a refused formula holds back the other fields too
    // and not just itself.
    w<QLineEdit>(d, "nameMath")->setText(QStringLiteral("Другое"));
    w<QLineEdit>(d, "formulaMath")->setText(formula);
    QElapsedTimer clock;
    clock.start();
    d.findChild<wButtonStyled*>("saveButton")->click();
    // The click runs the trial before it returns, so this also bounds the time an endless loop may
    // take.
    QVERIFY(clock.elapsed() < 1000);
    QCOMPARE(d.refusals, QStringList { refusal });
    // The dialog stays open so that the formula can be corrected; channel, PC and settings file
    // must be as before the click.
    QVERIFY(!d.isClosing());
    QVERIFY(d.isVisible());
    QCOMPARE(math(0)->GetMathString(), QStringLiteral("x1+0"));
    QCOMPARE(math(0)->name, QStringLiteral("Мат 1"));
    QVERIFY(pc.isEmpty());
    QVERIFY(!QFile::exists(root->file("appoptions.txt")));
}

void tst_mathchanneldialog::deleteFirstOfThree()
{
    // Tracks the object itself, because after the delete position 0 belongs to the next channel.
    QPointer<cMathChannel> gone = math(0);
    // Setpoints watching the third and the deleted channel.
    auto* onThird = new Ustavka;
    onThird->setChannel(2, TypeMath);
    auto* onFirst = new Ustavka;
    onFirst->setChannel(0, TypeMath);
    {
        cRankedLocker lock(&mListUstvok);
        listUstavok << onThird << onFirst;
    }
    Dialog d(0);
    prepare(d);
    w<wButtonStyled>(d, "bDelMath")->click();
    QVERIFY(!d.isVisible()); // at once, no close delay
    QCOMPARE(listMath.size(), 2);
    // References by position follow the list.
    QCOMPARE(onThird->getChannelType(), TypeMath);
    // Removing position 0 moves the third channel from 2 to 1, and its setpoint follows. The
    // setpoint on the deleted channel is left with -1.
    QCOMPARE(onThird->getChannelIndex(), 1);
    QCOMPARE(onFirst->getChannelIndex(), -1);
    // The numbers stay 2 and 3 although the positions are now 0 and 1.
    QCOMPARE(math(0)->number, 2);
    QCOMPARE(math(1)->number, 3);
    // The object may outlive its place in the list for a while, so its end is waited for.
    QTRY_VERIFY(gone.isNull());
    const QList<cPcLinkMessage> msgs = decodePcMessages(pc);
    QCOMPARE(msgs.size(), 1);
    QCOMPARE(msgs.at(0).tag, QByteArray("DeleteChannel"));
    QCOMPARE(msgs.at(0).items.at(0).toInt(), 2);
    // The position sent is the one the channel had before the delete.
    QCOMPARE(msgs.at(0).items.at(1).toInt(), 0);
    const QJsonObject file = QJsonDocument::fromJson(root->read("appoptions.txt")).object();
    QCOMPARE(file.value("mathChannels").toArray().size(), 2);
    // The title keeps the channel's own number.
    Dialog next(0);
    QCOMPARE(w<QLabel>(next, "labelNumChannel")->text(), QStringLiteral("МАТЕМАТИЧЕСКИЙ КАНАЛ #2"));
}

void tst_mathchanneldialog::pcDeletesAnEarlierChannelWhileOpen()
{
    // The dialog edits the second channel, which moves to position 0 when the PC deletes the
    // first.
    Dialog d(1);
    prepare(d);
    pcDeletes(0);
    w<QLineEdit>(d, "nameMath")->setText(QStringLiteral("Второй"));
    // Must exist before the click, so that the close delay started by the save runs on this clock.
    // 1999 ms leave the dialog open and one more closes it, which puts the delay at exactly 2 s.
    DrivenClock clock;
    d.findChild<wButtonStyled*>("saveButton")->click();
    clock.advanceMSecs(1999);
    QVERIFY(d.isVisible());
    clock.advanceMSecs(1);
    QVERIFY(!d.isVisible());
    // Had the dialog kept the position it was opened with, the new name would have landed on the
    // channel at position 1, "Мат 3".
    QCOMPARE(math(0)->name, QStringLiteral("Второй"));
    QCOMPARE(math(1)->name, QStringLiteral("Мат 3"));
    const QList<cPcLinkMessage> msgs = decodePcMessages(pc);
    QCOMPARE(msgs.size(), 1);
    QCOMPARE(msgs.at(0).items.at(1).toInt(), 0); // its position now
}

void tst_mathchanneldialog::pcDeletesTheChannelWhileOpen()
{
    // The first pass saves and the second deletes, on a list that shrinks: three channels, then
    // two. In both, position 1 exists and is the channel being edited.
    for (const bool deleting : { false, true }) {
        Dialog d(1);
        prepare(d);
        QPointer<cMathChannel> edited = math(1);
        pcDeletes(1);
        // The object has to be really destroyed before the click, so that the dialog cannot still
        // reach it.
        QTRY_VERIFY(edited.isNull());
        d.updateMathResultFormula(); // the preview lives on its own probe
        w<QLineEdit>(d, "nameMath")->setText(QStringLiteral("Чужой"));
        // Taken after the PC's delete, so it shows that the click removes no other channel, such
        // as the one that moved into the freed position.
        const int before = listMath.size();
        d.findChild<wButtonStyled*>(deleting ? "bDelMath" : "saveButton")->click();
        QCOMPARE(d.refusals.size(), 1);
        QVERIFY(d.refusals.at(0).startsWith(QStringLiteral("Канал удалён|")));
        QVERIFY(!d.isVisible());
        QCOMPARE(listMath.size(), before);
        for (cMathChannel* m : qAsConst(listMath))
            QVERIFY(m->name != QStringLiteral("Чужой"));
        // Neither button may report anything to the PC for a channel that is gone.
        QVERIFY(pc.isEmpty());
    }
}

void tst_mathchanneldialog::formulaFieldOpensFormulaKeyboard()
{
    Dialog d(0);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QString seen;
    // Queued before the click, because the click returns only when the keyboard's modal loop ends.
    // The timer fires inside that loop, notes the class of the modal window and closes it.
    QTimer::singleShot(0, [&seen] {
        QWidget* modal = QApplication::activeModalWidget();
        seen = modal ? QString::fromLatin1(modal->metaObject()->className()) : QString();
        if (modal)
            modal->close(); // cancel: the formula stays
    });
    QLineEdit* field = w<QLineEdit>(d, "formulaMath");
    QTest::mouseClick(field, Qt::LeftButton);
    QCOMPARE(seen, QStringLiteral("mathKeyboard"));
    QCOMPARE(field->text(), QStringLiteral("x1+0"));

    // The shot is used up after one firing, so the second field needs its own. This field must
    // bring up the plain keyboard, not the one for formulas.
    QTimer::singleShot(0, [&seen] {
        QWidget* modal = QApplication::activeModalWidget();
        seen = modal ? QString::fromLatin1(modal->metaObject()->className()) : QString();
        if (modal)
            modal->close();
    });
    QTest::mouseClick(w<QLineEdit>(d, "unitMath"), Qt::LeftButton);
    QCOMPARE(seen, QStringLiteral("keyboard"));
}

QTEST_MAIN(tst_mathchanneldialog)
#include "tst_mathchanneldialog.moc"
