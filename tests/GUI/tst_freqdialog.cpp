// The digital input settings dialog over live inputs, relays, setpoints,
// computed channels and groups: binding, the pages by type, function and
// control object, the pickers (the last entries of their lists included),
// units and multiplier by type, clamps, the counter reset, the bulk saves,
// a PC-side delete while it is open, and bad input.
#include "Channels/Ustavka.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cMathChannel.h"
#include "Channels/cRelay.h"
#include "CommunicatePC/cPcLinkCommands.h"
#include "CommunicatePC/cPcLinkFramer.h"
#include "Core/GroupChannels.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "GUI/cChannelDialogs.h"
#include "GUI/freqSettingsDialog.h"
#include "Grafika/MyComboBox.h"
#include "Grafika/wButtonStyled.h"
#include "LookupTable/cRegistersMap.h"
#include "support/KeyboardEntry.h"
#include "support/KindChannels.h"
#include "support/PcMessages.h"
#include "support/RegistryCleanup.h"
#include "support/SetpointRig.h"
#include "support/SettingsDialogRig.h"
#include "support/TempRoot.h"
#include "support/TransactionSink.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QtTest>

// Drives the digital input settings dialog against live global lists and checks what the form
// shows, what a save puts into the input, the settings file and the PC message, and what gets
// logged. Before every test function and data row, init() rebuilds the same set of inputs,
// computed channels, setpoints, groups and relays in a fresh temp root, and cleanup() tears it
// down. A typical test changes an input, builds the dialog on its index, edits widgets found by
// object name, then calls save() and compares. The input must be changed before the dialog is
// built, because the form is filled in the constructor. Dialog services are redirected into the pc
// and logged members, which save() connects before it clicks the button.
class tst_freqdialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void binding_data();
    void binding();
    void formFromInput();
    void visibility_data();
    void visibility();
    void listEndsAtItsRows_data();
    void listEndsAtItsRows();
    void units_data();
    void units();
    void storedUnitsPickUnit_data();
    void storedUnitsPickUnit();
    void pickersKeepChoice_data();
    void pickersKeepChoice();
    void relayPicker_data();
    void relayPicker();
    void clamps_data();
    void clamps();
    void saveStoresForm();
    void newInputSavesNoFunction();
    void counterReset();
    void saveAll();
    void saveGroup();
    void pcDeletesWhileOpen();
    void badTypedInput_data();
    void badTypedInput();
    void fileNotWritten();
    void tileOpensDialog();

private:
    // Indexes are zero-based while the names are one-based, so input(1) is "Вход 2".
    cFreqChannel* input(int i) { return listFreq.at(i); }
    void setLevel(int level) { SettingsDialogRig::setPanelLevel(level); }
    // The recorder gets the addresses of pc and logged, so both members must outlive the dialog.
    // The dialogs are locals of the tests, which keeps that order.
    void recordServices(freqSettingsDialog& d)
    {
        d.setServices(SettingsDialogRig::recording(&pc, &logged));
    }
    // Clicking is synchronous: when click() returns, the input, the file and the PC bytes can be
    // checked. A QVERIFY that fails in here returns from this helper alone; the failure is
    // recorded, but the calling test runs on.
    void save(freqSettingsDialog& d)
    {
        recordServices(d);
        d.show();
        d.findChild<wButtonStyled*>("saveButton")->click();
        // Saved and closing; the frame's own tests wait for the close.
        QVERIFY(d.isClosing());
    }
    // Parses the file afresh on every call, so it shows what the last save wrote. Text that is not
    // JSON, or an index past the array, yields an empty object rather than an error.
    QJsonObject fileRecord(int i)
    {
        const QJsonObject file = QJsonDocument::fromJson(root->read("options.txt")).object();
        return file.value("channelsFreq").toArray().at(i).toObject();
    }
    // Finds a widget by type and object name together. A widget renamed in the form, or changed to
    // another class, gives null here and the tests that use it crash.
    template <class T> T* w(QDialog& d, const char* name) { return d.findChild<T*>(name); }
    MyComboBox* combo(QDialog& d, const char* name) { return w<MyComboBox>(d, name); }
    std::unique_ptr<TempRoot> root;
    // Raw bytes sent to the PC; decodePcMessages() turns them into messages. An empty array means
    // nothing was sent.
    QByteArray pc;
    QStringList logged;
};

// Runs before each data row too, so a row never sees inputs changed by the row before it.
void tst_freqdialog::init()
{
    root = std::make_unique<TempRoot>();
    fillDateTimeFormats();
    // The panel level is global and some tests raise it to 127 or 255, so it is put back to 0
    // here.
    setLevel(0);
    pc.clear();
    logged.clear();
    // Four enabled inputs, since the dialog does not bind to a disabled one. Apart from number,
    // name and slot channel they are alike, so a test can pick any index.
    for (int i = 0; i < 4; ++i) {
        auto* in = static_cast<cFreqChannel*>(KindChannels::add(TypeFreq, i + 1, 1000));
        in->setName(QStringLiteral("Вход %1").arg(i + 1));
        in->setSlot(2);
        in->setSlotChannel(i);
        in->setEnable(true);
    }
    for (int i = 0; i < 3; ++i)
        KindChannels::add(TypeMath, i + 1, 1000)->setName(QStringLiteral("Мат %1").arg(i + 1));
    {
        // The setpoint list is changed under its own mutex, and the braces release it before the
        // next list is filled.
        cRankedLocker lock(&mListUstvok);
        for (int i = 0; i < 3; ++i) {
            auto* u = new Ustavka;
            u->name = QStringLiteral("Уставка %1").arg(i + 1);
            listUstavok.append(u);
        }
    }
    // Three groups, as with setpoints and computed channels, so index 2 is the last valid choice
    // in these pickers and 3 is the first one beyond.
    for (int i = 0; i < 3; ++i) {
        auto* g = new GroupChannels;
        g->name = QStringLiteral("Группа %1").arg(i + 1);
        listGroup.append(g);
    }
    // Six relays, the last two on no present module.
    SetpointRig::addRelays(6);
    // Disabled relays are left out of the relay picker, which leaves four that can be chosen.
    listRelays.at(4)->setEnable(false);
    listRelays.at(5)->setEnable(false);
}

// Qt Test calls this even after a failed check, so one failing row does not leave its objects in
// the global lists for the next.
void tst_freqdialog::cleanup()
{
    // The groups were created with new in init() and the list holds bare pointers. They are
    // deleted first and then the list is emptied, so no dangling pointer stays in it.
    qDeleteAll(listGroup);
    listGroup.clear();
    KindChannels::clear();
    deleteRegistryObjects();
    root.reset();
}

// Index -2 asks for all inputs at once, and a group number other than -1 asks for that group. The
// level decides whether the bulk form is allowed.
void tst_freqdialog::binding_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("group");
    QTest::addColumn<bool>("bound");
    QTest::addColumn<bool>("relayPicker");
    QTest::addColumn<int>("relayItem");
    QTest::addColumn<QString>("title");
    // The title counts from one: index 1 reads #2. Relay item 0 is "not selected", as a fresh
    // input has relay -1.
    QTest::newRow("input 2") << 0 << 1 << -1 << true << true << 0 << "ДИСКРЕТНЫЙ ВХОД #2";
    QTest::newRow("disabled input") << 0 << 3 << -1 << false << true << 0 << "";
    // Four inputs have indexes 0 to 3, so 4 is the first one past the end.
    QTest::newRow("beyond the list") << 0 << 4 << -1 << false << true << 0 << "";
    // Editing all inputs binds at level 127 alone; both 0 and 255 are refused, so the rule is not
    // "this level or higher".
    QTest::newRow("all, ordinary") << 0 << -2 << -1 << false << true << 0 << "";
    QTest::newRow("all, factory") << 255 << -2 << -1 << false << true << 0 << "";
    // In a bulk edit the relay picker is locked and shows the relay with the channel's own number:
    // item 1 for the whole list, item 3 for index 2 in the next row.
    QTest::newRow("all, quality") << 127 << -2 << -1 << true << false << 1 << "ДИСКРЕТНЫЕ ВХОДЫ";
    QTest::newRow("group, quality") << 127 << 2 << 0 << true << false << 3 << "ДИСКРЕТНЫЙ ВХОД #3";
    QTest::newRow("one, quality") << 127 << 2 << -1 << true << true << 0 << "ДИСКРЕТНЫЙ ВХОД #3";
}

void tst_freqdialog::binding()
{
    QFETCH(int, level);
    QFETCH(int, index);
    QFETCH(int, group);
    QFETCH(bool, bound);
    // Makes the "disabled input" row true; the other rows do not use index 3.
    input(3)->setEnable(false);
    setLevel(level);
    freqSettingsDialog d(index, nullptr, group);
    QCOMPARE(d.isBound(), bound);
    if (!bound) {
        // An unbound dialog must return from exec() at once with 0. If it opened its modal loop
        // instead, the test would hang here.
        QCOMPARE(d.exec(), 0);
        return;
    }
    // QTEST compares with the data column of the given name, so the column names in binding_data()
    // are part of the check.
    QTEST(combo(d, "selectRelay")->isEnabled(), "relayPicker");
    QTEST(combo(d, "selectRelay")->currentIndex(), "relayItem");
    QTEST(w<QLabel>(d, "labelNumChannel")->text(), "title");
    QCOMPARE(d.windowTitle(), QStringLiteral("НАСТРОЙКИ КАНАЛА"));
}

void tst_freqdialog::formFromInput()
{
    cFreqChannel* in = input(1);
    in->signalType = 2;
    in->setUpdatePeriodMs(2500);
    in->setLowerMeasLimit(-3);
    in->setHigherMeasLimit(750);
    in->setUnits(QStringLiteral("м3"));
    in->setDempher(7);
    in->impulseWeight = 2.5f;
    in->typeImpulse = 1;
    in->impulseDuration = 120;
    in->messageOn = QStringLiteral("Открыт");
    in->messageOff = QStringLiteral("Закрыт");
    in->activity = true;
    in->mode = true;
    in->actionTimeoutOn = 1500;
    in->actionTimeoutOff = 30000;
    freqSettingsDialog d(1);
    QCOMPARE(combo(d, "comboTypeFreq")->currentIndex(), 2);
    QCOMPARE(w<QLineEdit>(d, "nameFreqChannel")->text(), QStringLiteral("Вход 2"));
    QCOMPARE(w<QDoubleSpinBox>(d, "periodChFreq")->value(), 2.5);
    QCOMPARE(w<QDoubleSpinBox>(d, "scaleDownFreq")->value(), -3.0);
    QCOMPARE(w<QDoubleSpinBox>(d, "scaleUpFreq")->value(), 750.0);
    // "м3" does not contain "кГц", so the frequency unit falls to item 0, while the free text
    // field shows the stored unit as it is.
    QCOMPARE(combo(d, "unitFreq")->currentIndex(), 0);
    QCOMPARE(w<QLineEdit>(d, "unitLineEdit")->text(), QStringLiteral("м3"));
    QCOMPARE(w<QSpinBox>(d, "dempferFreq")->value(), 7);
    QCOMPARE(w<QDoubleSpinBox>(d, "impulseWeight")->value(), 2.5);
    QCOMPARE(combo(d, "comboTypeImp")->currentIndex(), 1);
    QCOMPARE(w<QDoubleSpinBox>(d, "impulseDuration")->value(), 120.0);
    QCOMPARE(w<QLineEdit>(d, "messDigitInputOn")->text(), QStringLiteral("Открыт"));
    QCOMPARE(w<QLineEdit>(d, "messDigitInputOff")->text(), QStringLiteral("Закрыт"));
    QCOMPARE(combo(d, "selectDigitInputAction")->currentIndex(), 1);
    QCOMPARE(combo(d, "selectDigitInputMode")->currentIndex(), 1);
    QCOMPARE(w<QDoubleSpinBox>(d, "digitInputTimeoutOn")->value(), 1.5);
    QCOMPARE(w<QDoubleSpinBox>(d, "digitInputTimeoutOff")->value(), 30.0);
    // The lists built for this registry, never the form's placeholders.
    const QStringList groups { "ПРЕДЫДУЩАЯ ГРУППА", "СЛЕДУЮЩАЯ ГРУППА", "Группа 1", "Группа 2",
        "Группа 3" };
    QStringList shown;
    for (int i = 0; i < combo(d, "targetGroup")->count(); ++i)
        shown << combo(d, "targetGroup")->itemText(i);
    QCOMPARE(shown, groups);
    // Three computed channels plus the leading "not selected" entry, so item n stands for channel
    // n - 1.
    QCOMPARE(combo(d, "listMathChan")->count(), 4);
    QCOMPARE(combo(d, "listMathChan")->itemText(3), QStringLiteral("Мат 3"));
    QCOMPARE(combo(d, "listUstavki")->itemText(0), QStringLiteral("НЕ ВЫБРАН"));
    QCOMPARE(combo(d, "listUstavki")->itemText(3), QStringLiteral("Уставка 3"));
    QCOMPARE(combo(d, "digitInputToOutput")->count(), 3);
    QCOMPARE(combo(d, "digitInputToOutput")->itemText(2), QStringLiteral("МАТ.КАНАЛ"));
}

// Type 0 hides the period row and the page stack; types 1, 2 and 3 choose pages 0, 1 and 2. For a
// discrete input the control object chooses the target row and the function chooses the sub-page.
void tst_freqdialog::visibility_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("object");
    QTest::addColumn<bool>("pages"); // the period row and the page stack
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("subPage");
    QTest::addColumn<QString>("rows"); // the target rows shown: G group, U setpoint, M computed
    const int manage = cFreqChannel::Manage;
    const int reg = cFreqChannel::Registration;
    QTest::newRow("off") << 0 << manage << 0 << false << 0 << 0 << "G";
    QTest::newRow("frequency") << 1 << manage << 0 << true << 0 << 0 << "G";
    QTest::newRow("pulse count") << 2 << manage << 0 << true << 1 << 0 << "G";
    QTest::newRow("discrete, group") << 3 << manage << 0 << true << 2 << 0 << "G";
    QTest::newRow("discrete, setpoint") << 3 << manage << 1 << true << 2 << 0 << "U";
    QTest::newRow("discrete, computed") << 3 << manage << 2 << true << 2 << 0 << "M";
    QTest::newRow("discrete, registration") << 3 << reg << 0 << true << 2 << 1 << "G";
    // A new input: no function, no object (no item in either combo).
    QTest::newRow("discrete, new input")
        << 3 << int(cFreqChannel::NoneFunc) << int(cFreqChannel::NoneObj) << true << 2 << 0 << "";
}

void tst_freqdialog::visibility()
{
    QFETCH(int, type);
    QFETCH(int, function);
    QFETCH(int, object);
    QFETCH(QString, rows);
    cFreqChannel* in = input(0);
    in->signalType = quint16(type);
    {
        // The function and the control object are changed under the input list's mutex, and the
        // braces end the lock before the dialog is built.
        cRankedLocker lock(&mListFreq);
        in->setFunction(cFreqChannel::FuncType(function));
        in->setControllObject(cFreqChannel::ControlObjType(object));
    }
    freqSettingsDialog d(0);
    // The dialog is not shown in this test, so isVisible() would be false for every child.
    // isHidden() reports the widget's own hidden state and works without a window.
    QTEST(!w<QFrame>(d, "frame")->isHidden(), "pages");
    QTEST(!w<QStackedWidget>(d, "stackedWidget")->isHidden(), "pages");
    // With type 0 the stack is hidden, so its current page does not matter and is not compared.
    if (type != 0)
        QTEST(w<QStackedWidget>(d, "stackedWidget")->currentIndex(), "page");
    QTEST(w<QStackedWidget>(d, "stackedWidgetSecond")->currentIndex(), "subPage");
    // Collects the shown target rows as letters in a fixed order, so one comparison catches both a
    // missing row and an extra one.
    QString shown;
    if (!w<QFrame>(d, "frameGroup")->isHidden())
        shown += 'G';
    if (!w<QFrame>(d, "frameUst")->isHidden())
        shown += 'U';
    if (!w<QFrame>(d, "frameMath")->isHidden())
        shown += 'M';
    QCOMPARE(shown, rows);
    // Without a function or an object both combos must stay without a selection. Falling back to
    // item 0 would show, and then save, a choice nobody made.
    if (function == cFreqChannel::NoneFunc) {
        QCOMPARE(combo(d, "comboDigitInputsFunc")->currentIndex(), -1);
        QCOMPARE(combo(d, "digitInputToOutput")->currentIndex(), -1);
    }
    // The operator's choices switch the pages at once.
    combo(d, "comboTypeFreq")->setCurrentIndex(0);
    QVERIFY(w<QFrame>(d, "frame")->isHidden());
    QVERIFY(w<QStackedWidget>(d, "stackedWidget")->isHidden());
    combo(d, "comboTypeFreq")->setCurrentIndex(3);
    QCOMPARE(w<QStackedWidget>(d, "stackedWidget")->currentIndex(), 2);
    combo(d, "comboDigitInputsFunc")->setCurrentIndex(1);
    QCOMPARE(w<QStackedWidget>(d, "stackedWidgetSecond")->currentIndex(), 1);
    combo(d, "comboDigitInputsFunc")->setCurrentIndex(0);
    // Walks the three control objects. The position of a frame's name in the list is also its item
    // number: 0 group, 1 setpoint, 2 computed channel. After each choice exactly the matching
    // frame may be shown.
    for (const char* name : { "frameGroup", "frameUst", "frameMath" }) {
        combo(d, "digitInputToOutput")
            ->setCurrentIndex(QStringList { "frameGroup", "frameUst", "frameMath" }.indexOf(name));
        for (const char* other : { "frameGroup", "frameUst", "frameMath" })
            QCOMPARE(!w<QFrame>(d, other)->isHidden(), qstrcmp(name, other) == 0);
    }
}

void tst_freqdialog::listEndsAtItsRows_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("function");
    QTest::newRow("frequency") << 1 << int(cFreqChannel::Manage);
    QTest::newRow("pulse count") << 2 << int(cFreqChannel::Manage);
    QTest::newRow("discrete") << 3 << int(cFreqChannel::Manage);
    QTest::newRow("discrete, registration") << 3 << int(cFreqChannel::Registration);
}

void tst_freqdialog::listEndsAtItsRows()
{
    // The pages of the kinds not chosen made the list as tall as the
    // tallest, and the registration fields stood in a list of their own
    // taller than they: scrolled down, it showed white space below the
    // last field.
    QFETCH(int, type);
    QFETCH(int, function);
    cFreqChannel* in = input(0);
    in->signalType = quint16(type);
    {
        cRankedLocker lock(&mListFreq);
        in->setFunction(cFreqChannel::FuncType(function));
    }
    // Unlike the visibility test this one needs a real window, because sizes, scroll range and
    // positions exist only after the layout has run.
    freqSettingsDialog d(0);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    auto* area = w<QScrollArea>(d, "scrollAreaParams");
    QVERIFY(area);
    // Lets pending layout work finish first, so that maximum() is the final range; the second call
    // applies the scroll before positions are measured.
    QCoreApplication::processEvents();
    QScrollBar* bar = area->verticalScrollBar();
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    int lowest = 0;
    // Finds the bottom edge of the lowest visible control in viewport coordinates. Frames and page
    // widgets are not counted, since their empty area is just what is being looked for.
    for (QWidget* field : area->widget()->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QComboBox*>(field) || qobject_cast<QLineEdit*>(field)
            || qobject_cast<QAbstractSpinBox*>(field) || qobject_cast<QAbstractButton*>(field)
            || qobject_cast<QLabel*>(field);
        // isVisible() is false for a field on a page that is not current, because its parent is
        // hidden, so the other kinds' fields do not move the result.
        if (control && field->isVisible())
            lowest = qMax(lowest, field->mapTo(area->viewport(), QPoint(0, field->height())).y());
    }
    // Guards the check below: if no visible control were found, lowest would stay 0 and the gap
    // would be meaningless.
    QVERIFY(lowest > 0);
    // Below the last field: the nested frames' and pages' margins alone,
    // five of 9 px at the deepest.
    if (bar->maximum() > 0)
        QVERIFY2(area->viewport()->height() - lowest <= 5 * 9,
            qPrintable(QStringLiteral("%1 px below the last field, the list scrolls %2")
                           .arg(area->viewport()->height() - lowest)
                           .arg(bar->maximum())));
}

// The type decides where the saved unit comes from: a frequency input takes the combo, a pulse
// counter the free text, and the other two types always save "Лог".
void tst_freqdialog::units_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("unitItem");
    QTest::addColumn<QString>("unitText");
    QTest::addColumn<QString>("units");
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<int>("decimals");
    QTest::newRow("off") << 0 << 1 << "м3"
                         << "Лог" << 1.0 << 1;
    QTest::newRow("frequency, Hz") << 1 << 0 << "м3"
                                   << "Гц" << 1.0 << 1;
    // In kHz the multiplier is 0.001 and three decimals are kept, so a reading of 1234 Hz becomes
    // 1.234 kHz.
    QTest::newRow("frequency, kHz") << 1 << 1 << "м3"
                                    << "кГц" << 0.001 << 3;
    QTest::newRow("pulse count") << 2 << 1 << "м3"
                                 << "м3" << 1.0 << 1;
    // An empty unit is a valid choice for a pulse counter and is saved as empty, not replaced with
    // a default.
    QTest::newRow("pulse count, no unit") << 2 << 1 << ""
                                          << "" << 1.0 << 1;
    QTest::newRow("discrete") << 3 << 1 << "м3"
                              << "Лог" << 1.0 << 1;
}

void tst_freqdialog::units()
{
    QFETCH(int, type);
    QFETCH(int, unitItem);
    QFETCH(QString, unitText);
    // No row expects 5 decimals, so a save that leaves the precision alone fails in every row.
    input(0)->setPrecision(5);
    freqSettingsDialog d(0);
    // Both unit widgets are set in every row, whatever the type, so the row passes only if the
    // save reads the one that belongs to the type.
    combo(d, "comboTypeFreq")->setCurrentIndex(type);
    combo(d, "unitFreq")->setCurrentIndex(unitItem);
    w<QLineEdit>(d, "unitLineEdit")->setText(unitText);
    save(d);
    QTEST(input(0)->units, "units");
    QTEST(input(0)->getFreqMultiplier(), "multiplier");
    QTEST(int(input(0)->precision), "decimals");
    QTEST(fileRecord(0).value("Units").toString(), "units");
}

// The item is found by looking for "кГц" anywhere in the stored text; anything else selects Hz.
// The save then writes the plain item text, so "10 кГц/с" turns into "кГц" and "Лог" into "Гц".
void tst_freqdialog::storedUnitsPickUnit_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("saved");
    QTest::newRow("kHz") << "кГц" << 1 << "кГц";
    QTest::newRow("kHz inside a text") << "10 кГц/с" << 1 << "кГц";
    QTest::newRow("Hz") << "Гц" << 0 << "Гц";
    QTest::newRow("other") << "Лог" << 0 << "Гц";
}

void tst_freqdialog::storedUnitsPickUnit()
{
    QFETCH(QString, stored);
    input(0)->signalType = 1;
    input(0)->setUnits(stored);
    freqSettingsDialog d(0);
    QTEST(combo(d, "unitFreq")->currentIndex(), "item");
    save(d);
    QTEST(input(0)->units, "saved");
}

// For computed channels and setpoints the item is the stored index plus 1, with item 0 for none
// (-1). For groups it is the index plus 2, as -2 means previous and -1 means next.
void tst_freqdialog::pickersKeepChoice_data()
{
    QTest::addColumn<QString>("picker");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("saved");
    // Three computed channels, three setpoints, three groups.
    QTest::newRow("computed, first") << "listMathChan" << 0 << 1 << 0;
    QTest::newRow("computed, last") << "listMathChan" << 2 << 3 << 2;
    // Index 3 is past the three channels, so the picker falls to item 0 and the save turns the
    // stale index into -1.
    QTest::newRow("computed, beyond") << "listMathChan" << 3 << 0 << -1;
    QTest::newRow("computed, none") << "listMathChan" << -1 << 0 << -1;
    QTest::newRow("setpoint, last") << "listUstavki" << 2 << 3 << 2;
    QTest::newRow("setpoint, beyond") << "listUstavki" << 5 << 0 << -1;
    QTest::newRow("group, previous") << "targetGroup" << -2 << 0 << -2;
    QTest::newRow("group, next") << "targetGroup" << -1 << 1 << -1;
    QTest::newRow("group, first") << "targetGroup" << 0 << 2 << 0;
    QTest::newRow("group, last") << "targetGroup" << 2 << 4 << 2;
    // The group list has no "none" entry. A stale group falls to item 0, which is "previous", and
    // is saved as -2.
    QTest::newRow("group, beyond") << "targetGroup" << 3 << 0 << -2;
}

void tst_freqdialog::pickersKeepChoice()
{
    QFETCH(QString, picker);
    QFETCH(int, stored);
    cFreqChannel* in = input(2);
    in->signalType = 3;
    {
        cRankedLocker lock(&mListFreq);
        if (picker == "listMathChan")
            in->setNumberMathChannel(stored);
        else if (picker == "listUstavki")
            in->setNumberUstavka(stored);
        else
            in->numberGroup = stored;
    }
    freqSettingsDialog d(2);
    QTEST(combo(d, picker.toLatin1().constData())->currentIndex(), "item");
    save(d);
    // The keys must match the file's spelling exactly, "NumberMatchChannel" included. A key that
    // does not exist reads as 0.
    const QString key = picker == "listMathChan"
        ? "NumberMatchChannel"
        : (picker == "listUstavki" ? "NumberUstavka" : "NumberGroup");
    QTEST(fileRecord(2).value(key).toInt(), "saved");
    // Opening and saving once more keeps it.
    freqSettingsDialog again(2);
    // The second dialog is filled from what the first one saved, so a shift by one between loading
    // and saving would show up here as another item.
    QTEST(combo(again, picker.toLatin1().constData())->currentIndex(), "item");
}

void tst_freqdialog::relayPicker_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("saved");
    QTest::newRow("none") << -1 << 0 << -1;
    QTest::newRow("first relay") << 0 << 1 << 0;
    QTest::newRow("last enabled relay") << 3 << 4 << 3;
    // Relay 4 is disabled and has no item, so nothing is selected. The save takes the item less 1,
    // and -1 becomes -2, which differs from the -1 of a plain "not selected".
    QTest::newRow("relay on an absent module") << 4 << -1 << -2;
}

void tst_freqdialog::relayPicker()
{
    QFETCH(int, stored);
    {
        cRankedLocker lock(&mListFreq);
        input(0)->setNumberRelay(stored);
    }
    freqSettingsDialog d(0);
    MyComboBox* relays = combo(d, "selectRelay");
    // "Not selected" plus the four enabled relays; the two disabled ones have no item.
    QCOMPARE(relays->count(), 5);
    QCOMPARE(relays->itemText(0), QStringLiteral("НЕ ВЫБРАН"));
    QCOMPARE(relays->itemText(1), QStringLiteral("Выход 1"));
    QCOMPARE(relays->itemText(4), QStringLiteral("Выход 4"));
    QTEST(relays->currentIndex(), "item");
    save(d);
    QTEST(input(0)->getNumberRelay(), "saved");
}

// The columns use different units: stored and saved hold the input's own value, shown holds the
// widget's. Durations and the period are divided by 1000, so 90000 ms is cut to 60 s on the form
// and saved as 60000. Impulse duration, weight and damping are not scaled.
void tst_freqdialog::clamps_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("stored");
    QTest::addColumn<double>("shown");
    QTest::addColumn<double>("saved");
    QTest::newRow("min duration on, 0 ms") << "on" << 0.0 << 0.1 << 100.0;
    QTest::newRow("min duration on, 90 s") << "on" << 90000.0 << 60.0 << 60000.0;
    QTest::newRow("min duration off, 2.5 s") << "off" << 2500.0 << 2.5 << 2500.0;
    QTest::newRow("min duration off, 0 ms") << "off" << 0.0 << 0.1 << 100.0;
    QTest::newRow("period 200 ms") << "period" << 200.0 << 0.5 << 500.0;
    QTest::newRow("period 150 s") << "period" << 150000.0 << 100.0 << 100000.0;
    QTest::newRow("impulse 10 us") << "duration" << 10.0 << 40.0 << 40.0;
    QTest::newRow("impulse 5000 us") << "duration" << 5000.0 << 1000.0 << 1000.0;
    QTest::newRow("impulse weight 50") << "weight" << 50.0 << 10.0 << 10.0;
    QTest::newRow("damping 150") << "damping" << 150.0 << 99.0 << 99.0;
}

void tst_freqdialog::clamps()
{
    QFETCH(QString, field);
    QFETCH(double, stored);
    cFreqChannel* in = input(0);
    // Damping is missing from the map because its widget is a QSpinBox, which a lookup for
    // QDoubleSpinBox would not find; it is read separately below.
    const QMap<QString, const char*> boxes { { "on", "digitInputTimeoutOn" },
        { "off", "digitInputTimeoutOff" }, { "period", "periodChFreq" },
        { "duration", "impulseDuration" }, { "weight", "impulseWeight" } };
    if (field == "on")
        in->actionTimeoutOn = stored;
    else if (field == "off")
        in->actionTimeoutOff = stored;
    else if (field == "period")
        in->setUpdatePeriodMs(unsigned(stored));
    else if (field == "duration")
        in->impulseDuration = float(stored);
    else if (field == "weight")
        in->impulseWeight = float(stored);
    else
        in->setDempher(int(stored));
    // The out-of-range value was put straight into the input. The form limits it while loading, so
    // opening and saving without any edit already changes the stored value.
    freqSettingsDialog d(0);
    if (field == "damping")
        QTEST(double(w<QSpinBox>(d, "dempferFreq")->value()), "shown");
    else
        QTEST(w<QDoubleSpinBox>(d, boxes.value(field))->value(), "shown");
    save(d);
    double saved = 0;
    if (field == "on")
        saved = in->actionTimeoutOn;
    else if (field == "off")
        saved = in->actionTimeoutOff;
    else if (field == "period")
        saved = in->updatePeriod;
    else if (field == "duration")
        saved = double(in->impulseDuration);
    else if (field == "weight")
        saved = double(in->impulseWeight);
    else
        saved = in->dempher;
    QTEST(saved, "saved");
}

// Sets nearly every field through its widget and checks the input, the PC message and the file
// after one save.
void tst_freqdialog::saveStoresForm()
{
    freqSettingsDialog d(1);
    combo(d, "comboTypeFreq")->setCurrentIndex(3);
    w<QLineEdit>(d, "nameFreqChannel")->setText(QStringLiteral("Дверь"));
    w<QDoubleSpinBox>(d, "periodChFreq")->setValue(1.5);
    w<QSpinBox>(d, "dempferFreq")->setValue(4);
    combo(d, "comboDigitInputsFunc")->setCurrentIndex(cFreqChannel::Registration);
    combo(d, "digitInputToOutput")->setCurrentIndex(cFreqChannel::UstavkaObj);
    // The pickers have different offsets: group item 3 is index 1, computed item 2 is index 1,
    // setpoint item 3 is index 2 and relay item 2 is index 1.
    combo(d, "targetGroup")->setCurrentIndex(3);
    combo(d, "listMathChan")->setCurrentIndex(2);
    combo(d, "listUstavki")->setCurrentIndex(3);
    combo(d, "selectRelay")->setCurrentIndex(2);
    w<QLineEdit>(d, "messDigitInputOn")->setText(QStringLiteral("Открыта"));
    w<QLineEdit>(d, "messDigitInputOff")->setText(QStringLiteral("Закрыта"));
    combo(d, "selectDigitInputAction")->setCurrentIndex(1);
    combo(d, "selectDigitInputMode")->setCurrentIndex(1);
    w<QDoubleSpinBox>(d, "digitInputTimeoutOn")->setValue(2);
    w<QDoubleSpinBox>(d, "digitInputTimeoutOff")->setValue(0.5);
    w<QDoubleSpinBox>(d, "impulseWeight")->setValue(3.5);
    combo(d, "comboTypeImp")->setCurrentIndex(1);
    w<QDoubleSpinBox>(d, "scaleDownFreq")->setValue(-10);
    w<QDoubleSpinBox>(d, "scaleUpFreq")->setValue(10);
    save(d);
    cFreqChannel* in = input(1);
    QCOMPARE(in->name, QStringLiteral("Дверь"));
    QCOMPARE(in->updatePeriod, 1500u);
    QCOMPARE(in->dempher, 4);
    QCOMPARE(int(in->signalType), 3);
    QCOMPARE(in->getFunction(), cFreqChannel::Registration);
    QCOMPARE(in->getControllObject(), cFreqChannel::UstavkaObj);
    QCOMPARE(in->numberGroup, 1);
    QCOMPARE(in->getNumberMathChannel(), 1);
    QCOMPARE(in->getNumberUstavka(), 2);
    QCOMPARE(in->getNumberRelay(), 1);
    QCOMPARE(in->messageOn, QStringLiteral("Открыта"));
    QCOMPARE(in->messageOff, QStringLiteral("Закрыта"));
    QVERIFY(in->activity);
    QVERIFY(in->mode);
    QCOMPARE(in->actionTimeoutOn, 2000.0);
    QCOMPARE(in->actionTimeoutOff, 500.0);
    QCOMPARE(in->impulseWeight, 3.5f);
    QCOMPARE(in->typeImpulse, 1);
    QCOMPARE(in->lowerMeasLimit, -10.0);
    QCOMPARE(in->higherMeasLimit, 10.0);
    // No unit was entered: a discrete input gets "Лог" from its type.
    QCOMPARE(in->units, QStringLiteral("Лог"));
    // One message to the PC: kind 3, the index, the record; the file too.
    const QList<cPcLinkMessage> m = decodePcMessages(pc);
    QCOMPARE(m.size(), 1);
    QCOMPARE(m.at(0).tag, QByteArray("ChannelSettings"));
    QCOMPARE(m.at(0).items.at(0).toInt(), 3);
    QCOMPARE(m.at(0).items.at(1).toInt(), 1);
    // The record travels as JSON text in the third item of the message, so it has to be parsed
    // before its fields can be compared.
    const QJsonObject sent
        = QJsonDocument::fromJson(m.at(0).items.at(2).toString().toUtf8()).object();
    QCOMPARE(sent.value("Name").toString(), QStringLiteral("Дверь"));
    QCOMPARE(sent.value("NumberUstavka").toInt(), 2);
    QCOMPARE(fileRecord(1).value("MessageOn").toString(), QStringLiteral("Открыта"));
    QVERIFY(logged.isEmpty());
}

void tst_freqdialog::newInputSavesNoFunction()
{
    // A new input has no function and no control object: saved without a
    // choice they are -1, which the input treats as none.
    input(0)->signalType = 1;
    freqSettingsDialog d(0);
    save(d);
    QCOMPARE(int(input(0)->getFunction()), -1);
    QCOMPARE(int(input(0)->getControllObject()), -1);
    // A missing key would read as 0, so -1 proves that the value was really written.
    QCOMPARE(fileRecord(0).value("Function").toInt(), -1);
}

// The reset button works outside the save. It sends the present pulse count to a register, zeroes
// the current value and reloads the weight, all without storing the form.
void tst_freqdialog::counterReset()
{
    cFreqChannel* in = input(0);
    in->signalType = 2;
    in->impulseWeight = 2.0f;
    in->impulseCount = 900;
    in->currentValue = 55;
    TransactionSink sink;
    // A direct connection records the write inside the emitting call, so the sink is already
    // filled when click() returns and no event loop is needed.
    connect(in, &cFreqChannel::sendToWorker, &sink, &TransactionSink::record, Qt::DirectConnection);
    freqSettingsDialog d(0);
    recordServices(d);
    d.show();
    // An edit not yet saved: after the reset the box must show the input's own 2.0 again, and the
    // 7 is dropped.
    w<QDoubleSpinBox>(d, "impulseWeight")->setValue(7);
    w<wButtonStyled>(d, "bFreqResetCountImp")->click();
    QCOMPARE(w<QDoubleSpinBox>(d, "impulseWeight")->value(), 2.0);
    QCOMPARE(in->currentValue, 0.0);
    const QList<Transaction> writes = sink.of(QStringLiteral("chan0ImpulseBuff"));
    QCOMPARE(writes.size(), 1);
    // The value written is the count at the moment of the reset, 900, not zero.
    QCOMPARE(writes.first().uint32At(0), 900u);
    // At once, nothing else: no message, no file, no close.
    QVERIFY(pc.isEmpty());
    QVERIFY(!QFile::exists(root->file("options.txt")));
    QVERIFY(!d.isClosing());
    QVERIFY(d.isVisible());
}

void tst_freqdialog::saveAll()
{
    setLevel(127);
    // The form is loaded from the first input. This text is set on input 0 alone, and the loop
    // below finds it in all four, so fields the operator leaves alone are copied as well.
    input(0)->messageOn = QStringLiteral("Сработка");
    freqSettingsDialog d(-2);
    QCOMPARE(w<wButtonStyled>(d, "saveButton")->text(), QStringLiteral("СОХР. ВСЕ"));
    combo(d, "comboTypeFreq")->setCurrentIndex(3);
    combo(d, "comboDigitInputsFunc")->setCurrentIndex(cFreqChannel::Registration);
    w<QDoubleSpinBox>(d, "digitInputTimeoutOn")->setValue(3);
    save(d);
    for (int i = 0; i < 4; ++i) {
        cFreqChannel* in = input(i);
        // Names are not copied in a bulk save, and each input gets the relay with its own index
        // instead of one shared relay.
        QCOMPARE(in->name, QStringLiteral("Вход %1").arg(i + 1));
        QCOMPARE(in->getNumberRelay(), i);
        QCOMPARE(int(in->signalType), 3);
        QCOMPARE(in->getFunction(), cFreqChannel::Registration);
        QCOMPARE(in->actionTimeoutOn, 3000.0);
        QCOMPARE(in->messageOn, QStringLiteral("Сработка"));
    }
    const QList<cPcLinkMessage> m = decodePcMessages(pc);
    // One message is sent for the whole list, carrying index 0, not one for each input.
    QCOMPARE(m.size(), 1);
    QCOMPARE(m.at(0).items.at(1).toInt(), 0);
}

void tst_freqdialog::saveGroup()
{
    GroupChannels* g = listGroup.at(1);
    // Inputs 1 to 3 belong to the group, and the remaining places are filled with the empty pair.
    // The save has to skip those, as -1 is no valid index.
    g->channels = { { TypeFreq, 1 }, { TypeFreq, 2 }, { TypeFreq, 3 }, { TypeNone, -1 },
        { TypeNone, -1 }, { TypeNone, -1 }, { TypeNone, -1 }, { TypeNone, -1 } };
    setLevel(127);
    freqSettingsDialog d(1, nullptr, 1);
    QCOMPARE(w<wButtonStyled>(d, "saveButton")->text(), QStringLiteral("СОХР. ГРУППУ"));
    w<QDoubleSpinBox>(d, "scaleUpFreq")->setValue(500);
    save(d);
    for (int i : { 1, 2, 3 }) {
        QCOMPARE(input(i)->higherMeasLimit, 500.0);
        QCOMPARE(input(i)->getNumberRelay(), i);
        QCOMPARE(input(i)->name, QStringLiteral("Вход %1").arg(i + 1));
    }
    // Input 0 is outside the group and must keep its old limit and its missing relay, which shows
    // that the save did not run over the whole list.
    QCOMPARE(input(0)->higherMeasLimit, 100.0);
    QCOMPARE(input(0)->getNumberRelay(), -1);
}

void tst_freqdialog::pcDeletesWhileOpen()
{
    // The PC removes the chosen setpoint and a computed channel under the
    // open dialog; the save still goes through and the pickers of a new
    // dialog follow the shorter lists.
    input(0)->signalType = 3;
    {
        cRankedLocker lock(&mListFreq);
        input(0)->setFunction(cFreqChannel::Manage);
        input(0)->setControllObject(cFreqChannel::UstavkaObj);
        input(0)->setNumberUstavka(2);
    }
    freqSettingsDialog d(0);
    // Item 3 is the setpoint with index 2, the one the PC is about to delete.
    QCOMPARE(combo(d, "listUstavki")->currentIndex(), 3);
    cPcLinkCommands commands;
    cPcLinkMessage del;
    del.tag = "DeleteUstavka";
    del.items = { 2 };
    commands.handle(del);
    // Objects released with deleteLater() are destroyed only when this event is delivered. Sending
    // it here destroys them while the dialog is still open, as would happen in the running
    // program.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(listUstavok.size(), 2);
    // Item 3 stands for the last computed channel, which is removed right after it is chosen. The
    // dialog's list still offers it at the time of the save.
    combo(d, "listMathChan")->setCurrentIndex(3);
    {
        cRankedLocker lock(&mListMath);
        delete listMath.takeLast();
    }
    save(d);
    // The dialog saves by item number and does not look at the shortened list, so index 2 is
    // stored although two setpoints remain. A new dialog then finds it beyond the end and shows
    // "not selected".
    QCOMPARE(input(0)->getNumberUstavka(), 2);
    freqSettingsDialog again(0);
    // "Not selected" plus the two setpoints that are left.
    QCOMPARE(combo(again, "listUstavki")->count(), 3);
    QCOMPARE(combo(again, "listUstavki")->currentIndex(), 0);
    QCOMPARE(combo(again, "listMathChan")->currentIndex(), 0);
}

// These rows go through keyboard entry rather than setValue() or setText(), so the field's length
// limit, validator and text parsing take part.
void tst_freqdialog::badTypedInput_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // what the save keeps, as text
    QTest::newRow("long name cut to 16") << "nameFreqChannel"
                                         << "ОченьДлинноеИмяВхода"
                                         << "ОченьДлинноеИмяВ";
    QTest::newRow("long pulse unit cut to 8") << "unitLineEdit"
                                              << "кубометров"
                                              << "кубометр";
    // Text that cannot be read as a number leaves the period at 1000 ms.
    QTest::newRow("period not a number") << "periodChFreq"
                                         << "abc"
                                         << "1000";
    QTest::newRow("period below 0.5") << "periodChFreq"
                                      << "0.1"
                                      << "500";
    // A comma is accepted as the decimal separator: "2,5" is 2.5 s and is stored as 2500.
    QTest::newRow("period with a comma") << "periodChFreq"
                                         << "2,5"
                                         << "2500";
    // The result is the upper limit of the period, 100 s.
    QTest::newRow("period far too long") << "periodChFreq"
                                         << "1e9"
                                         << "100000";
    QTest::newRow("damping negative") << "dempferFreq"
                                      << "-5"
                                      << "0";
    QTest::newRow("damping not a number") << "dempferFreq"
                                          << "x1"
                                          << "0";
}

void tst_freqdialog::badTypedInput()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    input(0)->signalType = 2;
    freqSettingsDialog d(0);
    recordServices(d);
    d.show();
    // The dialog must be on screen before the typing starts, hence show() above; save() calls
    // show() again, which does nothing to a visible window.
    typeIntoField(&d, field.toLatin1().constData(), typed);
    save(d);
    cFreqChannel* in = input(0);
    // Brings texts and numbers to one string form, so a single data column can serve every field.
    QString stored;
    if (field == "nameFreqChannel")
        stored = in->name;
    else if (field == "unitLineEdit")
        stored = in->units;
    else if (field == "periodChFreq")
        stored = QString::number(in->updatePeriod);
    else
        stored = QString::number(in->dempher);
    QTEST(stored, "stored");
}

void tst_freqdialog::fileNotWritten()
{
    // A directory with the file's name makes opening it for writing fail on any platform and for
    // any user rights.
    QVERIFY(QDir(root->path()).mkdir("options.txt"));
    freqSettingsDialog d(0);
    w<QLineEdit>(d, "nameFreqChannel")->setText(QStringLiteral("Насос"));
    save(d);
    // The failed write does not undo the rest: the input keeps the new name, the PC still gets its
    // message, and exactly one line is logged.
    QCOMPARE(input(0)->name, QStringLiteral("Насос"));
    QCOMPARE(decodePcMessages(pc).size(), 1);
    QCOMPARE(logged, QStringList { "Ошибка записи в файл настроек./options.txt|8|0" });
}

void tst_freqdialog::tileOpensDialog()
{
    // The dialog is created on the heap and nothing else here deletes it, so the unique_ptr owns
    // it.
    std::unique_ptr<QDialog> d(cChannelDialogs::make(TypeFreq, 1, nullptr));
    // The factory returns the base type; the cast gives null if it made a dialog of another kind.
    auto* freq = qobject_cast<freqSettingsDialog*>(d.get());
    QVERIFY(freq);
    QVERIFY(freq->isBound());
    QCOMPARE(freq->boundIndex(), 1);
}

// The macro supplies main() with the application object that widgets need. The .moc include after
// it is required because the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_MAIN(tst_freqdialog)
#include "tst_freqdialog.moc"
