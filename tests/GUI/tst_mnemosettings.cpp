/*
 * Drives the mnemo diagram settings page against a temporary file root and the global diagram,
 * setpoint and channel lists. A typical test puts a record in the list, opens a page by its
 * one-based number, edits fields found by object name, and clicks a button. It then compares the
 * page's working copy, the listed record, the files under the root and the back() signal. Dialogs
 * and the element editor are replaced by recording overrides, so nothing waits for a user. Since
 * the lists are global, init() and cleanup() must bracket the tests, and a picture copy finishes
 * only once the event loop runs.
 */
#include "Access/cExpertAccess.h"
#include "Access/cPermissionPrompt.h"
#include "Channels/ChannelOptions.h"
#include "Channels/Ustavka.h"
#include "Channels/cChannelLists.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "GUI/MnemoSettings.h"
#include "GUI/cMenuPages.h"
#include "Grafika/MyComboBox.h"
#include "Settings/cAppOptionsFile.h"
#include "support/AccessRegistry.h"
#include "support/LogCapture.h"
#include "support/Pixels.h"
#include "support/RegistryCleanup.h"
#include "support/TempRoot.h"
#include "support/ViewRig.h"

#include <QBuffer>
#include <QFrame>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The same folder in two spellings: this one builds paths under the temporary root, while
// stickText is the text the messages show, double slash included. Changing the folder means
// changing both.
const QString stickFolder = QStringLiteral("udisk/Ravelstock/mnemoDiagramm/");
const QString stickText = QStringLiteral("/udisk//Ravelstock/mnemoDiagramm/");

// Replaces the page's two modal steps with recorders. Messages land in infos, and each editor run
// is counted together with the picture name the diagram had at that moment.
class TestPage : public MnemoSettings
{
public:
    using MnemoSettings::MnemoSettings;
    // One entry per message, in the order shown, as title and text joined by a bar; expected
    // values in the tests use the same form.
    QStringList infos;
    int editorRuns = 0;
    QStringList editorPictures;
    std::function<void(Mnemoschema*)> editor;

protected:
    void showInformation(const QString& title, const QString& text) override
    {
        infos << title + "|" + text;
    }
    void runElementEditor(Mnemoschema* diagram) override
    {
        ++editorRuns;
        editorPictures << diagram->fileName;
        if (editor)
            editor(diagram);
    }
};

// Answers a permission request the way a user who backs out does: no switch to another user and an
// empty password. It shows no error, so a refused action returns at once instead of blocking the
// test.
class DecliningPrompt : public cPermissionPrompt
{
public:
    bool askForOtherUser() override { return false; }
    QString askPassword() override { return QString(); }
    void showError(const QString&) override { }
};

// Appends a record to the global list under its lock and returns the pointer, so a test can look
// at the stored record beside the page's working copy. The first diagram added is the one that
// page number 1 opens.
Mnemoschema* addDiagram(const QString& name, const QString& file)
{
    auto* m = new Mnemoschema();
    m->name = name;
    m->fileName = file;
    cRankedLocker locker(&mListMnemoChemas);
    listMnemoChemas.append(m);
    return m;
}

// The four lists are parallel: position i in each describes element i. They must grow together, so
// every element gets a rectangle and a widget type even where a test only cares about the channel.
void addElement(Mnemoschema* m, InputTypes kind, int index)
{
    m->channels << index;
    m->types << kind;
    m->channelsRect << QRect(10, 10, 100, 50);
    m->widgetTypes << WidgetValueForm;
}

void counterOn(int analogIndex)
{
    // The counter is taken out, switched on and put back through setCounter(), because the change
    // is made to a local copy and would otherwise be lost. The index is zero-based, so 4 means
    // analog input 5.
    cChannelLists::modifyAs<ChannelOptions>(TypeAnalog, analogIndex, [](ChannelOptions& c) {
        Counter counter = c.getCounter();
        counter.state = true;
        c.setCounter(counter);
    });
}

// Finds a descendant at any depth by type and object name. The name must exist: the assertion
// reports the missing one by name, which is easier to read than a crash at the caller. Tests for
// absent widgets call findChild() directly.
template <typename T> T* w(QWidget& page, const QString& name)
{
    T* found = page.findChild<T*>(name);
    Q_ASSERT_X(found, "findChild", qPrintable(name));
    return found;
}

// Uses the button's own click(), which does nothing on a disabled button. pictureCopy() relies on
// that to show that a locked page ignores Delete.
void click(QWidget& page, const char* name)
{
    w<QPushButton>(page, name)->click();
}

// Encodes a small one-colour JPG in memory. Tests compare or move the encoded bytes, so the loss
// in JPG compression doesn't matter.
QByteArray picture(const char* colour)
{
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(QColor(colour));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

} // namespace

// Each test starts from a fresh root, log and rig, with a login that passes the permission checks.
// Tests for refusal lower that login themselves.
class tst_mnemosettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newDiagramShowsEmptyFrames();
    void elementRows_data();
    void elementRows();
    void channelChoice_data();
    void channelChoice();
    void radioChoice();
    void twoDigitNumbers();
    void markerPastTheList();
    void applyStoresTheWorkingCopy();
    void backStoresNothing();
    void refusedStaysOpen();
    void failedWriteStillCloses();
    void pictureCopy_data();
    void pictureCopy();
    void copyFailure();
    void unchangedNameLeavesTheStick();
    void noDriveCopiesNothing();
    void elementEditorCopiesEachTimeUntilThere();
    void elementEditorRebuildsRows();
    void traversalNamesRefused_data();
    void traversalNamesRefused();
    void deleteRemovesEntryAndPicture();
    void deleteKeepsFilesOutsideTheFolder();
    void removedWhileOpen();
    void removedDuringTheCopy();
    void numberWithoutDiagram();
    void madeByTheMenuTable();
    void pickersInTheFieldsColumn();

private:
    void stickWith(const QString& file, const QByteArray& bytes);

    std::unique_ptr<TempRoot> m_root;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<ViewRig> m_rig;
};

// Sets up 24 analog inputs, which fixes the row numbers used in the tests: analog inputs take rows
// 1 to 24 of the channel picker. The password table is emptied and a level 255 login set, so that
// Apply and Delete go through unasked.
void tst_mnemosettings::init()
{
    m_root = std::make_unique<TempRoot>();
    m_log = std::make_unique<LogCapture>();
    m_rig = std::make_unique<ViewRig>();
    m_rig->analogInputs(24);
    testAccess()->addPasswords({});
    testAccess()->setPanelLogin({ QStringLiteral("factory"), 255 });
}

void tst_mnemosettings::cleanup()
{
    // The prompt installed by refusedStaysOpen() is a local of that test and is already gone here,
    // so the pointer to it has to be dropped first.
    cPermissionPrompt::install(nullptr);
    testAccess()->setPanelLogin({ cExpertAccess::ordinaryName(), 0 });
    // The order matters: let pool jobs end, deliver what they posted, then run the deferred
    // deletions, and only then delete the registry objects which that pending work might still
    // use.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    // A plain sendPostedEvents() can leave deleteLater() requests queued, so they are asked for by
    // event type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    deleteRegistryObjects();
    // Taken down in the reverse of the order in init(); the temporary root goes last, after
    // everything that may still have files in it.
    m_rig.reset();
    m_log.reset();
    m_root.reset();
}

// A plugged stick ("/sys/block/sda/" and its mount "/udisk/") holding file
// in its pictures folder (nothing when file is empty).
void tst_mnemosettings::stickWith(const QString& file, const QByteArray& bytes)
{
    // A failed QVERIFY here leaves only this helper, not the calling test, which then carries on
    // with the failure already recorded.
    QVERIFY(QDir().mkpath(m_root->file("/sys/block/sda")));
    QVERIFY(QDir().mkpath(m_root->file("/" + stickFolder)));
    if (!file.isEmpty())
        QVERIFY(m_root->write("/" + stickFolder + file, bytes));
}

void tst_mnemosettings::newDiagramShowsEmptyFrames()
{
    addDiagram(QStringLiteral("Название мнемосхемы"), QStringLiteral("fileName"));
    TestPage page(1);
    // Widgets given to deleteLater() can still be found until their deferred deletion is
    // delivered. Without this step the absence checks below could meet children that are already
    // on their way out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(page.objectName(), QStringLiteral("mnemoSettings"));
    QCOMPARE(page.size(), QSize(743, 585));
    QCOMPARE(w<QLineEdit>(page, "nameMnemo")->text(), QStringLiteral("Название мнемосхемы"));
    QCOMPARE(w<QLineEdit>(page, "fileName")->text(), QStringLiteral("fileName"));
    QVERIFY(!page.findChild<QWidget*>("label_1"));
    QVERIFY(!page.findChild<QWidget*>("comboElement1"));
    QVERIFY(!page.findChild<QWidget*>("label_5"));
    QVERIFY(!page.findChild<QWidget*>("comboBox"));
    QVERIFY(w<QFrame>(page, "frameChannels")->findChildren<QWidget*>().isEmpty());
    QVERIFY(w<QFrame>(page, "frameUstavki")->findChildren<QWidget*>().isEmpty());
    QCOMPARE(w<QComboBox>(page, "comboDrives")->count(), 0);
}

// Columns kind and index describe the stored element, and row is where the picker must stand.
// Analog index 1 gives row 2, frequency index 2 row 27, output index 1 row 62, and math index 0
// row 91.
void tst_mnemosettings::elementRows_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("counterIsOn");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("choiceShown");
    QTest::addColumn<bool>("valueChecked");
    QTest::addColumn<bool>("counterChecked");
    QTest::newRow("none") << 0 << -1 << false << 0 << false << false << false;
    QTest::newRow("analog 2") << 1 << 1 << false << 2 << false << true << false;
    QTest::newRow("analog 2, counter on") << 1 << 1 << true << 2 << true << true << false;
    // The value/counter choice is offered here although the input's counter is off, because the
    // element is already stored as a counter. In the row above it appears because the counter is
    // on.
    QTest::newRow("counter of 4, off") << 6 << 3 << false << 4 << true << false << true;
    QTest::newRow("frequency 3") << 3 << 2 << false << 27 << false << false << false;
    QTest::newRow("output 2") << 5 << 1 << false << 62 << false << false << false;
    QTest::newRow("math 1") << 2 << 0 << false << 91 << false << false << false;
}

void tst_mnemosettings::elementRows()
{
    QFETCH(int, kind);
    QFETCH(int, index);
    QFETCH(bool, counterIsOn);
    QFETCH(int, row);
    QFETCH(bool, choiceShown);
    QFETCH(bool, valueChecked);
    QFETCH(bool, counterChecked);
    if (counterIsOn)
        counterOn(index);
    Mnemoschema* m = addDiagram("D", "d");
    // An empty element goes first so that the one under test is number 1. Its widgets are then
    // Channel1, radioChannel1 and radioCounter1, which shows that rows are numbered by position.
    addElement(m, TypeNone, -1);
    addElement(m, InputTypes(kind), index);
    TestPage page(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* combo = w<MyComboBox>(page, "Channel1");
    // Row 0 means no channel, so the 99 entries run from row 0 to row 98, whatever inputs are in
    // use.
    QCOMPARE(combo->count(), 99);
    QCOMPARE(combo->currentIndex(), row);
    QVERIFY(combo->styleSheet().endsWith("QComboBox {background-color: rgb(21, 159, 133); color: "
                                         "rgb(255, 255, 255); border-radius: 0px;}"));
    // isVisibleTo() tells whether the widget would be visible if the page were shown. The page is
    // never shown here, so isVisible() would be false in all cases.
    QCOMPARE(
        w<QRadioButton>(page, "radioChannel1")->parentWidget()->isVisibleTo(&page), choiceShown);
    QCOMPARE(w<QRadioButton>(page, "radioChannel1")->isChecked(), valueChecked);
    QCOMPARE(w<QRadioButton>(page, "radioCounter1")->isChecked(), counterChecked);
    QCOMPARE(w<QRadioButton>(page, "radioCounter1")->text(), QStringLiteral("СЧЁТЧИК"));
    const QList<QLabel*> labels
        = w<QFrame>(page, "frameChannels")
              ->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(labels.value(1)->text(), QStringLiteral("Элемент 1"));
}

// The first two columns give the element before the pick and row is the entry picked. For example
// row 26 is the second frequency input, since those start at row 25, and so stores channel 1 with
// kind 3.
void tst_mnemosettings::channelChoice_data()
{
    QTest::addColumn<int>("kind"); // the element before the choice
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("storedChannel");
    QTest::addColumn<int>("storedKind");
    QTest::addColumn<bool>("choiceShown");
    // Analog input 5 has its counter on, the others not.
    QTest::newRow("none") << 1 << 0 << 0 << -1 << 0 << false;
    QTest::newRow("input, counter off") << 0 << -1 << 2 << 1 << 1 << false;
    QTest::newRow("input, counter on, nothing selected") << 0 << -1 << 5 << 4 << 1 << true;
    // An element that was a counter stays one when the newly picked input has its counter on: row
    // 5 is channel 4, the one switched on in the test. With the counter off, as in row 3 below, it
    // falls back to a plain analog value.
    QTest::newRow("counter kept selected") << 6 << 2 << 5 << 4 << 6 << true;
    QTest::newRow("counter place to frequency") << 6 << 4 << 26 << 1 << 3 << false;
    QTest::newRow("counter place to input with counter off") << 6 << 4 << 3 << 2 << 1 << false;
    QTest::newRow("output 24") << 0 << -1 << 84 << 23 << 5 << false;
    QTest::newRow("absent math row") << 0 << -1 << 97 << 6 << 2 << false;
}

void tst_mnemosettings::channelChoice()
{
    QFETCH(int, kind);
    QFETCH(int, index);
    QFETCH(int, row);
    QFETCH(int, storedChannel);
    QFETCH(int, storedKind);
    QFETCH(bool, choiceShown);
    counterOn(4);
    Mnemoschema* m = addDiagram("D", "d");
    addElement(m, InputTypes(kind), index);
    TestPage page(1);
    // Setting the index in code emits the same change signal as a pick by hand, so the page
    // updates its working copy at once.
    w<MyComboBox>(page, "Channel0")->setCurrentIndex(row);
    QCOMPARE(page.workingCopy().channels.at(0), storedChannel);
    QCOMPARE(int(page.workingCopy().types.at(0)), storedKind);
    QCOMPARE(
        w<QRadioButton>(page, "radioCounter0")->parentWidget()->isVisibleTo(&page), choiceShown);
    // Only the working copy changed.
    QCOMPARE(m->channels.at(0), index);
}

// Switches one element between value and counter with the radio buttons, then picks another input
// to see which of the two survives.
void tst_mnemosettings::radioChoice()
{
    counterOn(2);
    Mnemoschema* m = addDiagram("D", "d");
    addElement(m, TypeAnalog, 2);
    TestPage page(1);
    // click(): the touch scroller of the list holds back synthetic presses.
    auto* counter = w<QRadioButton>(page, "radioCounter0");
    counter->click();
    QCOMPARE(page.workingCopy().types.at(0), TypeCounter);
    w<QRadioButton>(page, "radioChannel0")->click();
    QCOMPARE(page.workingCopy().types.at(0), TypeAnalog);
    counter->click();
    // A later pick of the same kind of input keeps the counter.
    counterOn(7);
    w<MyComboBox>(page, "Channel0")->setCurrentIndex(8);
    QCOMPARE(page.workingCopy().types.at(0), TypeCounter);
    QCOMPARE(page.workingCopy().channels.at(0), 7);
}

// Uses more than ten rows so that a widget name ends in two digits. Ust12 has to change marker 12
// and leave marker 1 alone, which a reading of just one digit would get wrong.
void tst_mnemosettings::twoDigitNumbers()
{
    for (int i = 0; i < 15; ++i) {
        auto* u = new Ustavka();
        u->name = QStringLiteral("U%1").arg(i);
        // The lock lasts for one pass of the loop, so it is free again before addDiagram() takes
        // the lock of the diagram list.
        cRankedLocker locker(&mListUstvok);
        listUstavok.append(u);
    }
    Mnemoschema* m = addDiagram("D", "d");
    for (int i = 0; i < 8; ++i)
        addElement(m, TypeNone, -1);
    for (int i = 0; i < 13; ++i) {
        m->ustavki << -1;
        m->ustavkiPos << QPoint(0, 0);
    }
    TestPage page(1);
    auto* ust12 = w<MyComboBox>(page, "Ust12");
    QCOMPARE(ust12->itemText(0), QStringLiteral("НЕ ВЫБРАНА"));
    QCOMPARE(ust12->itemText(15), QStringLiteral("U14"));
    // Row 0 is the entry for no setpoint, so row 15 stands for index 14, the last of the fifteen.
    ust12->setCurrentIndex(15);
    QCOMPARE(page.workingCopy().ustavki.at(12), 14);
    QCOMPARE(page.workingCopy().ustavki.at(1), -1);
    // Row 30 lies five past the first frequency row, 25, hence channel 5 of that kind.
    w<MyComboBox>(page, "Channel7")->setCurrentIndex(30);
    QCOMPARE(page.workingCopy().channels.at(7), 5);
    QCOMPARE(page.workingCopy().types.at(7), TypeFreq);
    QCOMPARE(page.workingCopy().channels.at(0), -1);
}

// A diagram may name a setpoint that is not in the list. With one setpoint, marker 0 shows its
// name, while marker 5 shows no entry and becomes -2 in the working copy, distinct from the -1
// that means none chosen.
void tst_mnemosettings::markerPastTheList()
{
    auto* u = new Ustavka();
    u->name = QStringLiteral("Давление");
    {
        cRankedLocker locker(&mListUstvok);
        listUstavok.append(u);
    }
    Mnemoschema* m = addDiagram("D", "d");
    m->ustavki << 0 << 5;
    m->ustavkiPos << QPoint(1, 1) << QPoint(2, 2);
    TestPage page(1);
    QCOMPARE(w<MyComboBox>(page, "Ust0")->currentText(), QStringLiteral("Давление"));
    QCOMPARE(w<MyComboBox>(page, "Ust1")->currentIndex(), -1);
    QCOMPARE(page.workingCopy().ustavki, (QList<int> { 0, -2 }));
}

void tst_mnemosettings::applyStoresTheWorkingCopy()
{
    // The picture is already on the device and its name is not edited, so Apply has nothing to
    // copy and back() comes within the click.
    QVERIFY(m_root->write("mnemoDiagramm/boiler.jpg", picture("red")));
    Mnemoschema* m = addDiagram("Old", "boiler");
    addElement(m, TypeAnalog, 0);
    m->ustavki << -1;
    m->ustavkiPos << QPoint(7, 8);
    TestPage page(1);
    w<QLineEdit>(page, "nameMnemo")->setText(QStringLiteral("Котельная"));
    // Row 25 is the first frequency input: channel 0 stays 0 while the kind changes, which is why
    // both lists are checked, and the kind again as 3 in the settings file.
    w<MyComboBox>(page, "Channel0")->setCurrentIndex(25);
    QSignalSpy back(&page, SIGNAL(back()));
    click(page, "bApplyMnemoSetting");
    QCOMPARE(back.count(), 1);
    QCOMPARE(m->name, QStringLiteral("Котельная"));
    QCOMPARE(m->fileName, QStringLiteral("boiler"));
    QCOMPARE(m->channels, (QList<int> { 0 }));
    QCOMPARE(m->types, (QList<InputTypes> { TypeFreq }));
    QCOMPARE(m->ustavkiPos, (QList<QPoint> { QPoint(7, 8) }));
    QVERIFY(page.infos.isEmpty());
    const QJsonObject o = QJsonDocument::fromJson(m_root->read("appoptions.txt")).object();
    const QJsonObject d = o.value("mnemoSchem").toArray().at(0).toObject();
    QCOMPARE(d.value("Name").toString(), QStringLiteral("Котельная"));
    QCOMPARE(d.value("Types").toArray().at(0).toInt(), 3);
}

void tst_mnemosettings::backStoresNothing()
{
    Mnemoschema* m = addDiagram("Old", "boiler");
    TestPage page(1);
    w<QLineEdit>(page, "nameMnemo")->setText(QStringLiteral("New"));
    w<QLineEdit>(page, "fileName")->setText(QStringLiteral("other"));
    QSignalSpy back(&page, SIGNAL(back()));
    click(page, "bBackMnemoSetting");
    QCOMPARE(back.count(), 1);
    QCOMPARE(m->name, QStringLiteral("Old"));
    QCOMPARE(m->fileName, QStringLiteral("boiler"));
    // The settings file is absent at the start, so its absence here shows that Back wrote nothing
    // at all.
    QVERIFY(!QFileInfo::exists(m_root->file("appoptions.txt")));
}

void tst_mnemosettings::refusedStaysOpen()
{
    // Level 1 replaces the factory login from init(). The prompt has to be installed before the
    // clicks, as it is what answers when the rights fall short.
    testAccess()->addPasswords({ { QStringLiteral("p1"), { QStringLiteral("op"), 1 } } });
    testAccess()->setPanelLogin({ QStringLiteral("op"), 1 });
    DecliningPrompt prompt;
    cPermissionPrompt::install(&prompt);
    QVERIFY(m_root->write("mnemoDiagramm/boiler.jpg", picture("red")));
    Mnemoschema* m = addDiagram("Old", "boiler");
    TestPage page(1);
    w<QLineEdit>(page, "nameMnemo")->setText(QStringLiteral("New"));
    QSignalSpy back(&page, SIGNAL(back()));
    click(page, "bApplyMnemoSetting");
    click(page, "bDelMnemo");
    // One check covers both clicks: neither the refused Apply nor the refused Delete may close the
    // page, change the record or remove the picture.
    QCOMPARE(back.count(), 0);
    QCOMPARE(m->name, QStringLiteral("Old"));
    QCOMPARE(listMnemoChemas.size(), 1);
    QVERIFY(QFileInfo::exists(m_root->file("mnemoDiagramm/boiler.jpg")));
}

void tst_mnemosettings::failedWriteStillCloses()
{
    // Makes a folder with the name of the settings file, holding a subfolder, so that writing a
    // file there fails.
    QVERIFY(QDir().mkpath(m_root->file("appoptions.txt") + "/x"));
    Mnemoschema* m = addDiagram("Old", "fileName");
    TestPage page(1);
    w<QLineEdit>(page, "nameMnemo")->setText(QStringLiteral("New"));
    QSignalSpy back(&page, SIGNAL(back()));
    click(page, "bApplyMnemoSetting");
    QCOMPARE(back.count(), 1);
    // The record in memory keeps the new name although saving failed; the failure only goes to the
    // log and does not hold the page open.
    QCOMPARE(m->name, QStringLiteral("New"));
    QVERIFY(m_log->contains(QStringLiteral("Ошибка записи в файл настроек приложения"), 8, 0));
    TestPage again(1);
    QSignalSpy back2(&again, SIGNAL(back()));
    click(again, "bDelMnemo");
    QCOMPARE(back2.count(), 1);
    QVERIFY(listMnemoChemas.isEmpty());
}

// The expected message holds title and text in the form TestPage records. A picture missing on the
// stick is reported with its full path but is not a reason to keep the page open.
void tst_mnemosettings::pictureCopy_data()
{
    QTest::addColumn<bool>("onStick");
    QTest::addColumn<QString>("message");
    QTest::newRow("on the stick") << true
                                  << "Сообщение|Мнемосхема успешно скопирована\nПуть к файлу: "
            + stickText + "печь 1.jpg";
    QTest::newRow("not on the stick")
        << false
        << "Сообщение|Указанная мнемосхема не существует.\r\nПуть к файлу: " + stickText
            + "печь 1.jpg";
}

// Follows a copy from the click to the closing of the page, using a name with a space and Cyrillic
// letters to check that paths, message and log carry it unchanged.
void tst_mnemosettings::pictureCopy()
{
    QFETCH(bool, onStick);
    QFETCH(QString, message);
    const QByteArray bytes = picture("blue");
    stickWith(onStick ? QStringLiteral("печь 1.jpg") : QString(), bytes);
    Mnemoschema* m = addDiagram("D", "fileName");
    TestPage page(1);
    QCOMPARE(w<QComboBox>(page, "comboDrives")->count(), 1);
    QVERIFY(w<QComboBox>(page, "comboDrives")->currentText().startsWith("USB накопитель ("));
    QCOMPARE(w<QComboBox>(page, "comboDrives")->currentData().toString(), QStringLiteral("sda"));
    w<QLineEdit>(page, "fileName")->setText(QStringLiteral("печь 1"));
    QSignalSpy back(&page, SIGNAL(back()));
    click(page, "bApplyMnemoSetting");
    // The copy runs off the GUI thread; the page waits for it untouchable.
    QVERIFY(page.isCopying());
    QVERIFY(!page.isEnabled());
    QCOMPARE(back.count(), 0);
    // Clicked on the disabled page on purpose: a Delete getting through now would remove the
    // record that the copy is about to update.
    click(page, "bDelMnemo");
    QCOMPARE(listMnemoChemas.size(), 1);
    QVERIFY(back.wait(5000));
    QVERIFY(page.isEnabled());
    QCOMPARE(page.infos, QStringList { message });
    // The name is applied whatever the copy gave.
    QCOMPARE(m->fileName, QStringLiteral("печь 1"));
    const QString local = m_root->file("mnemoDiagramm/печь 1.jpg");
    QCOMPARE(QFileInfo::exists(local), onStick);
    if (onStick) {
        // The bytes must match exactly, so the file is copied as it is and not decoded and saved
        // again.
        QCOMPARE(m_root->read("mnemoDiagramm/печь 1.jpg"), bytes);
        QVERIFY(m_log->contains(
            QStringLiteral("Мнемосхема печь 1, скопирована с внешнего носителя"), 2, 5));
    } else {
        // Nothing was copied, so the log may not hold any line about a diagram.
        QVERIFY(m_log->texts().filter("Мнемосхема").isEmpty());
    }
}

void tst_mnemosettings::copyFailure()
{
    stickWith(QStringLiteral("boiler.jpg"), picture("red"));
    // The device's folder cannot be made: a file stands in its place.
    QVERIFY(m_root->write("mnemoDiagramm", "not a folder"));
    Mnemoschema* m = addDiagram("D", "fileName");
    TestPage page(1);
    w<QLineEdit>(page, "fileName")->setText(QStringLiteral("boiler"));
    QSignalSpy back(&page, SIGNAL(back()));
    click(page, "bApplyMnemoSetting");
    QVERIFY(back.wait(5000));
    // Unlike a picture missing on the stick, a failed copy gives the general media error and a log
    // line. The new name is applied all the same, as the last check shows.
    QCOMPARE(page.infos,
        QStringList { "Сообщение|Ошибка! Пожалуйста, проверьте доступность носителя и файлов "
                      "настроек\nУбедитесь, что формат файловой системы носителя соответствует "
                      "FAT32" });
    QVERIFY(m_log->contains(
        QStringLiteral("Ошибка при попытке копирования мнемосхемы с внешнего носителя"), 2, 0));
    QCOMPARE(m->fileName, QStringLiteral("boiler"));
}

// The stick holds the picture and the device does not, yet Apply with an unedited name starts no
// copy and closes at once. A copy on Apply needs a changed name.
void tst_mnemosettings::unchangedNameLeavesTheStick()
{
    stickWith(QStringLiteral("boiler.jpg"), picture("red"));
    addDiagram("D", "boiler");
    TestPage page(1);
    QSignalSpy back(&page, SIGNAL(back()));
    click(page, "bApplyMnemoSetting");
    QCOMPARE(back.count(), 1);
    QVERIFY(!page.isCopying());
    QVERIFY(page.infos.isEmpty());
    QVERIFY(!QFileInfo::exists(m_root->file("mnemoDiagramm/boiler.jpg")));
}

// Without a drive a changed name is simply stored: no copy, no message, and back() is emitted
// during the click.
void tst_mnemosettings::noDriveCopiesNothing()
{
    Mnemoschema* m = addDiagram("D", "fileName");
    TestPage page(1);
    w<QLineEdit>(page, "fileName")->setText(QStringLiteral("boiler"));
    QSignalSpy back(&page, SIGNAL(back()));
    click(page, "bApplyMnemoSetting");
    QCOMPARE(back.count(), 1);
    QVERIFY(page.infos.isEmpty());
    QCOMPARE(m->fileName, QStringLiteral("boiler"));
}

void tst_mnemosettings::elementEditorCopiesEachTimeUntilThere()
{
    // Plugs in a stick with an empty pictures folder, so each copy attempt ends with the message
    // that the picture does not exist.
    stickWith(QString(), QByteArray());
    Mnemoschema* m = addDiagram("D", "fileName");
    TestPage page(1);
    w<QLineEdit>(page, "fileName")->setText(QStringLiteral("pump"));
    click(page, "bElementSettings");
    QVERIFY(page.isCopying());
    QCOMPARE(page.editorRuns, 0);
    // The editor opens only after the copy attempt has ended, even an unsuccessful one, so the
    // test has to let events run until the count rises.
    QTRY_COMPARE(page.editorRuns, 1);
    QCOMPARE(page.editorPictures, QStringList { "pump" });
    click(page, "bElementSettings");
    QTRY_COMPARE(page.editorRuns, 2);
    QCOMPARE(page.infos.size(), 2);
    QVERIFY(page.infos.at(1).startsWith("Сообщение|Указанная мнемосхема не существует."));
    // Once the picture is on the device the stick is left alone.
    QVERIFY(m_root->write("mnemoDiagramm/pump.jpg", picture("green")));
    click(page, "bElementSettings");
    // Compared directly and without waiting: with the picture present the editor runs inside the
    // click, and the message count stays at 2.
    QCOMPARE(page.editorRuns, 3);
    QCOMPARE(page.infos.size(), 2);
    // The editor's file name stays in the working copy only.
    QCOMPARE(page.workingCopy().fileName, QStringLiteral("pump"));
    QCOMPARE(m->fileName, QStringLiteral("fileName"));
}

void tst_mnemosettings::elementEditorRebuildsRows()
{
    QVERIFY(m_root->write("mnemoDiagramm/d.jpg", picture("green")));
    Mnemoschema* m = addDiagram("D", "d");
    addElement(m, TypeAnalog, 3);
    TestPage page(1);
    // Acts as a user who adds one element and one setpoint marker. All four element lists and both
    // marker lists are extended, since the page builds its rows from them by position.
    page.editor = [](Mnemoschema* d) {
        d->channels << -1;
        d->types << TypeNone;
        d->channelsRect << QRect(50, 50, 100, 50);
        d->widgetTypes << WidgetValueBar;
        d->ustavki << -1;
        d->ustavkiPos << QPoint(50, 50);
    };
    click(page, "bElementSettings");
    // The rows from before the edit may still await deletion. Delivering that now keeps them out
    // of the count of Channel pickers, which must be 2.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(w<MyComboBox>(page, "Channel0")->currentIndex(), 4);
    QCOMPARE(w<MyComboBox>(page, "Channel1")->currentIndex(), 0);
    QCOMPARE(w<MyComboBox>(page, "Ust0")->currentIndex(), 0);
    QCOMPARE(page.findChildren<MyComboBox*>(QRegularExpression("^Channel")).size(), 2);
    // The stored record still has one element: the editor was given the working copy, which is
    // stored only by Apply.
    QCOMPARE(m->channels.size(), 1);
}

// Names that Apply and the element editor must both turn down: those that lead to another folder,
// those with quotes, brackets or line breaks that would end the text they are placed in, and the
// empty name.
void tst_mnemosettings::traversalNamesRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << "../appoptions";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("sub folder") << "a/b";
    QTest::newRow("absolute") << "/etc/passwd";
    QTest::newRow("backslash") << "a\\b";
    QTest::newRow("closes the url") << "x) 0 0 0 0; } QWidget { color: red";
    QTest::newRow("quote") << "a\"b";
    QTest::newRow("empty") << "";
    QTest::newRow("line break") << "a\nb";
}

void tst_mnemosettings::traversalNamesRefused()
{
    QFETCH(QString, name);
    // What a traversal would reach on the stick.
    QVERIFY(QDir().mkpath(m_root->file("/sys/block/sda")));
    QVERIFY(m_root->write("/udisk/Ravelstock/appoptions.jpg", picture("red")));
    Mnemoschema* m = addDiagram("D", "fileName");
    TestPage page(1);
    w<QLineEdit>(page, "fileName")->setText(name);
    QSignalSpy back(&page, SIGNAL(back()));
    click(page, "bApplyMnemoSetting");
    click(page, "bElementSettings");
    QCOMPARE(back.count(), 0);
    QVERIFY(!page.isCopying());
    QCOMPARE(page.editorRuns, 0);
    // One message for each of the two clicks. The page stays open with the record untouched, and
    // neither a picture nor a settings file appears under the root.
    QCOMPARE(page.infos.size(), 2);
    QCOMPARE(page.infos.first(), "Ошибка!|" + MnemoSettings::badNameText(name));
    QCOMPARE(m->fileName, QStringLiteral("fileName"));
    QVERIFY(!QFileInfo::exists(m_root->file("appoptions.jpg")));
    QVERIFY(!QFileInfo::exists(m_root->file("appoptions.txt")));
}

void tst_mnemosettings::deleteRemovesEntryAndPicture()
{
    QVERIFY(m_root->write("mnemoDiagramm/boiler.jpg", picture("red")));
    addDiagram("A", "boiler");
    Mnemoschema* second = addDiagram("B", "boiler");
    Mnemoschema* third = addDiagram("C", "c");
    // Opens the middle of three diagrams, so the test can tell that the right entry went: the
    // third must move up to position 1.
    TestPage page(2);
    QSignalSpy back(&page, SIGNAL(back()));
    click(page, "bDelMnemo");
    QCOMPARE(back.count(), 1);
    QCOMPARE(listMnemoChemas.size(), 2);
    QCOMPARE(listMnemoChemas.at(1), third);
    QVERIFY(!listMnemoChemas.contains(second));
    // Gone even though the first diagram names the same file.
    QVERIFY(!QFileInfo::exists(m_root->file("mnemoDiagramm/boiler.jpg")));
    const QJsonObject o = QJsonDocument::fromJson(m_root->read("appoptions.txt")).object();
    // The saved count must follow the list, from 3 to 2, which shows that Delete also writes the
    // settings.
    QCOMPARE(o.value("countMnemoSchem").toInt(), 2);
}

void tst_mnemosettings::deleteKeepsFilesOutsideTheFolder()
{
    QVERIFY(m_root->write("keep.jpg", "x"));
    // The folder must exist for the test to mean anything: a path such as
    // mnemoDiagramm/../keep.jpg can only be resolved through a folder that is there.
    QVERIFY(QDir().mkpath(m_root->file("mnemoDiagramm")));
    // A name from the settings file or the PC link, never typed here.
    addDiagram("A", "../keep");
    TestPage page(1);
    click(page, "bDelMnemo");
    // The entry itself is still deleted; only the file outside the pictures folder is left in
    // place.
    QVERIFY(listMnemoChemas.isEmpty());
    QVERIFY(QFileInfo::exists(m_root->file("keep.jpg")));
}

// Two pages are open on diagram 2 when the whole list is replaced by another of the same length.
// Number 2 is valid again but means a different record, so the pages may not go by the number
// alone when they store or delete.
void tst_mnemosettings::removedWhileOpen()
{
    addDiagram("A", "a");
    addDiagram("B", "b");
    TestPage apply(2);
    TestPage remove(2);
    // A settings load replaces every diagram.
    {
        cRankedLocker locker(&mListMnemoChemas);
        // Retired before clear(), since the list holds the pointers that the call needs.
        cChannelLists::retireRecords(listMnemoChemas);
        listMnemoChemas.clear();
        listMnemoChemas.append(new Mnemoschema());
        listMnemoChemas.append(new Mnemoschema());
    }
    QCoreApplication::sendPostedEvents();
    QSignalSpy back(&apply, SIGNAL(back()));
    w<QLineEdit>(apply, "nameMnemo")->setText(QStringLiteral("edited"));
    click(apply, "bApplyMnemoSetting");
    QCOMPARE(back.count(), 1);
    QCOMPARE(apply.infos, QStringList { "Внимание!|" + MnemoSettings::goneText() });
    // The new second record keeps its default name, so the edit made for the old one did not land
    // in it. Both pages say that the diagram is gone and close without writing settings.
    QCOMPARE(listMnemoChemas.at(1)->name, QStringLiteral("Название мнемосхемы"));
    QSignalSpy back2(&remove, SIGNAL(back()));
    click(remove, "bDelMnemo");
    QCOMPARE(back2.count(), 1);
    QCOMPARE(remove.infos.size(), 1);
    QCOMPARE(listMnemoChemas.size(), 2);
    QVERIFY(!QFileInfo::exists(m_root->file("appoptions.txt")));
}

// The record disappears between the start of the copy and its end. The page must look for it again
// before storing the name, rather than use what it found at the click.
void tst_mnemosettings::removedDuringTheCopy()
{
    stickWith(QStringLiteral("b.jpg"), picture("red"));
    Mnemoschema* first = addDiagram("A", "a");
    addDiagram("B", "fileName");
    TestPage page(2);
    w<QLineEdit>(page, "fileName")->setText(QStringLiteral("b"));
    QSignalSpy back(&page, SIGNAL(back()));
    click(page, "bApplyMnemoSetting");
    QVERIFY(page.isCopying());
    {
        cRankedLocker locker(&mListMnemoChemas);
        cChannelLists::retireRecords(QList<Mnemoschema*> { listMnemoChemas.takeAt(1) });
    }
    QVERIFY(back.wait(5000));
    // The first message is the result of the copy and the second says that the diagram is gone.
    // The remaining diagram must not receive the file name instead.
    QCOMPARE(page.infos.size(), 2);
    QCOMPARE(page.infos.last(), "Внимание!|" + MnemoSettings::goneText());
    QCOMPARE(listMnemoChemas, (QList<Mnemoschema*> { first }));
    QCOMPARE(first->fileName, QStringLiteral("a"));
}

// Numbers start at 1, so with one diagram both 2 and 0 have none. Such a page must send back() and
// stay hidden instead of showing empty fields.
void tst_mnemosettings::numberWithoutDiagram()
{
    addDiagram("A", "a");
    TestPage page(2);
    QSignalSpy back(&page, SIGNAL(back()));
    page.show();
    QCOMPARE(back.count(), 1);
    QVERIFY(!page.isVisible());
    // Shown as a plain widget, it closes itself as well.
    QWidget* plain = &page;
    plain->show();
    QVERIFY(!page.isVisible());
    QVERIFY(back.wait(1000));
    TestPage zero(0);
    QSignalSpy back0(&zero, SIGNAL(back()));
    zero.show();
    QCOMPARE(back0.count(), 1);
}

void tst_mnemosettings::madeByTheMenuTable()
{
    addDiagram("A", "a");
    addDiagram("B", "b");
    // Declared before the page so that it is destroyed after it. The page then takes itself off
    // its parent, and the parent does not delete it a second time.
    QWidget host;
    // The menu table gets the page name, the parent and the diagram number; the name B found below
    // shows that the number reaches the page.
    std::unique_ptr<QWidget> page(cMenuPages::create(QStringLiteral("mnemoSettings"), &host, 2));
    QVERIFY(qobject_cast<MnemoSettings*>(page.get()));
    QCOMPARE(page->objectName(), QStringLiteral("mnemoSettings"));
    QCOMPARE(page->findChild<QLineEdit*>("nameMnemo")->text(), QStringLiteral("B"));
}

// The element and setpoint pickers stand in the column of the name, file
// and drive fields (they stood 78 px right of them), 16 px from the widest
// caption.
void tst_mnemosettings::pickersInTheFieldsColumn()
{
    Mnemoschema* m = addDiagram(QStringLiteral("Котельная"), QStringLiteral("boiler"));
    addElement(m, TypeAnalog, 0);
    addElement(m, TypeAnalog, 1);
    m->ustavki << 0;
    m->ustavkiPos << QPoint(1, 1);
    TestPage page(1);
    page.show();
    // The layout gives the widgets their final positions only when the page is shown, so
    // coordinates are read after this wait.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The fields may sit in different frames, so each position is mapped to the page before the
    // left edges are compared.
    const int column = w<QWidget>(page, "nameMnemo")->mapTo(&page, QPoint()).x();
    // Gathers every field that is out of line, with its position, so one failed run names them all
    // and not just the first.
    QStringList elsewhere;
    for (const char* name : { "fileName", "comboDrives", "Channel0", "Channel1", "Ust0" }) {
        const int x = w<QWidget>(page, name)->mapTo(&page, QPoint()).x();
        if (x != column)
            elsewhere << QStringLiteral("%1 at %2").arg(QLatin1String(name)).arg(x);
    }
    QVERIFY2(elsewhere.isEmpty(),
        qPrintable(QStringLiteral("fields at %1; ").arg(column) + elsewhere.join(", ")));
    const QStringList near = Pixels::captionsNearerThan(&page, 16);
    QVERIFY2(near.isEmpty(), qPrintable(near.join(QLatin1String(", "))));
}

// The test class is declared in this source file, so its generated meta-object code is included
// below, after the class definition it needs.
QTEST_MAIN(tst_mnemosettings)
#include "tst_mnemosettings.moc"
