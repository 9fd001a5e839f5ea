/*
 * Exercises the group settings page through its own widgets: a test builds groups in the global
 * listGroup, constructs a page for one of them, changes fields, clicks a button, and then compares
 * the list, the message for the PC, the log and the JSON options file. The page takes a group
 * number counted from 1, while listGroup, the messages and the file count from 0. Groups, channel
 * options and the Modbus role must be set before the page is constructed, since it picks its rows
 * then. The last tests change the list through PC commands while a page is open, to check that the
 * page follows its own group and not a position.
 */
#include "Access/cExpertAccess.h"
#include "Access/cPermissionPrompt.h"
#include "Channels/ChannelOptions.h"
#include "Channels/cChannelLists.h"
#include "CommunicatePC/cPcLinkCommands.h"
#include "CommunicatePC/cPcLinkFramer.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "GUI/cMenuPages.h"
#include "GUI/groupSettingsWidget.h"
#include "Grafika/MyComboBox.h"
#include "Settings/cAppOptionsFile.h"
#include "support/AccessRegistry.h"
#include "support/LogCapture.h"
#include "support/TempRoot.h"
#include "support/ViewRig.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using Place = QPair<InputTypes, int>;

// Replaces the page's two outward effects with recording, so a click neither needs a PC connection
// nor stops at a dialog, and a test can count what would have gone out.
class TestPage : public groupSettingsWidget
{
public:
    using groupSettingsWidget::groupSettingsWidget;
    QList<QByteArray> sent;
    // One entry per notice, title and text joined by "|".
    QStringList infos;

protected:
    void sendToPc(const QByteArray& message) override { sent << message; }
    void showInformation(const QString& title, const QString& text) override
    {
        infos << title + "|" + text;
    }
};

// Answers every question with a refusal and shows nothing, so a permission check that reaches the
// prompt ends at once without user input.
class DecliningPrompt : public cPermissionPrompt
{
public:
    bool askForOtherUser() override { return false; }
    QString askPassword() override { return QString(); }
    void showError(const QString&) override { }
};

// Takes the counter out of the options, changes its state and sets it back, which leaves the
// counter's other settings as they were. analogIndex counts from 0, so 4 means input 5.
void counterOn(int analogIndex, bool on)
{
    cChannelLists::modifyAs<ChannelOptions>(TypeAnalog, analogIndex, [on](ChannelOptions& c) {
        Counter counter = c.getCounter();
        counter.state = on;
        c.setCounter(counter);
    });
}

// Finds the channel combo of place k, counted from 0. The search starts in the scroll area, which
// keeps combos elsewhere on the page out of the count, and relies on findChildren listing them in
// place order. A k past the end gives a null pointer.
MyComboBox* combo(QWidget& page, int k)
{
    return page.findChild<QWidget*>("scrollAreaWidgetContents")
        ->findChildren<MyComboBox*>()
        .value(k);
}

// Searches the whole page, unlike combo(), so k matches the place only while no other check box is
// found ahead of the places' boxes.
QCheckBox* counterBox(QWidget& page, int k)
{
    return page.findChildren<QCheckBox*>().value(k);
}

void click(QWidget& page, const char* name)
{
    page.findChild<QPushButton*>(name)->click();
}

// Parses the file anew on each call, so it shows what is on disk at that moment. A position past
// the end of "groups" gives an empty object, whose numbers then read as 0.
QJsonObject storedGroup(const TempRoot& root, int position)
{
    const QJsonObject o = QJsonDocument::fromJson(root.read("appoptions.txt")).object();
    return o.value("groups").toArray().at(position).toObject();
}

} // namespace

// Lets Place be a test data column for addColumn and QFETCH. The macro has to stand outside the
// unnamed namespace, and the alias hides the comma of QPair, which would otherwise split the macro
// argument.
Q_DECLARE_METATYPE(Place)

class tst_groupsettingswidget : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around each test function and, for data-driven tests, around
    // each data row, so rows do not inherit groups or files from one another.
    void init();
    void cleanup();

    void builtFromTheGroup();
    void preselection_data();
    void preselection();
    void rowStored_data();
    void rowStored();
    void counterBoxRule();
    void applyMessageAndFile();
    void deleteMessageLogAndFile();
    void deleteFirstOfThree();
    void backStoresNothing();
    void refusedStaysOpen();
    void failedWriteStillCloses();
    void pcDeletesTheGroup();
    void pcDeletesAnEarlierGroup();
    void pcReplacesTheGroup();
    void numberWithoutGroup();
    void madeByTheMenuTable();

private:
    std::unique_ptr<TempRoot> m_root;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<ViewRig> m_rig;
    // The Modbus role found before the test; it is global, so cleanup puts it back.
    int m_role = 0;
};

void tst_groupsettingswidget::init()
{
    m_role = systemOptions.TypeModbusRTU;
    m_root = std::make_unique<TempRoot>();
    m_log = std::make_unique<LogCapture>();
    m_rig = std::make_unique<ViewRig>();
    m_rig->analogInputs(24);
    testAccess()->addPasswords({});
    // Level 255 lets apply and delete go through without a prompt; refusedStaysOpen lowers it for
    // its own case.
    testAccess()->setPanelLogin({ QStringLiteral("factory"), 255 });
}

void tst_groupsettingswidget::cleanup()
{
    // Also runs after a failed check has left a test early. The prompt installed by
    // refusedStaysOpen is a local of that test, so the pointer must not outlive it.
    cPermissionPrompt::install(nullptr);
    testAccess()->setPanelLogin({ cExpertAccess::ordinaryName(), 0 });
    // Groups freed by the pages are deleted on the next turn of the loop.
    QCoreApplication::sendPostedEvents();
    m_rig.reset();
    m_log.reset();
    m_root.reset();
    systemOptions.TypeModbusRTU = m_role;
}

void tst_groupsettingswidget::builtFromTheGroup()
{
    // The false here is the group's state, expected below as row 0 of the state combo.
    m_rig->group({ { TypeAnalog, 0 } }, false);
    listGroup.at(0)->name = QStringLiteral("Печь");
    TestPage page(1);
    QCOMPARE(page.objectName(), QStringLiteral("groupSettingsWidget"));
    QCOMPARE(page.size(), QSize(743, 585));
    QCOMPARE(page.findChild<QComboBox*>("comboGroupState")->currentIndex(), 0);
    QCOMPARE(
        page.findChild<QComboBox*>("comboGroupState")->itemText(1), QStringLiteral("ВКЛЮЧЕНО"));
    QCOMPARE(page.findChild<QLineEdit*>("nameGroup")->text(), QStringLiteral("Печь"));
    const QList<QLabel*> labels
        = page.findChild<QWidget*>("scrollAreaWidgetContents")->findChildren<QLabel*>();
    QCOMPARE(labels.size(), 8);
    QCOMPARE(labels.first()->text(), QStringLiteral("КАНАЛ 1"));
    QCOMPARE(labels.last()->text(), QStringLiteral("КАНАЛ 8"));
    // Row 0 is "none", 1-24 are analog inputs, 25-60 frequency inputs, 61-84 outputs, 85-90 Modbus
    // and 91-98 math channels: 1 + 24 + 36 + 24 + 6 + 8 = 99. The row numbers in the other tests
    // follow from this.
    QCOMPARE(combo(page, 0)->count(), 99);
    QCOMPARE(combo(page, 0)->itemText(0), QStringLiteral("НЕ ВЫБРАН"));
    QCOMPARE(combo(page, 0)->itemText(1), QStringLiteral("AI1 (AIn1) | ВКЛ."));
    QCOMPARE(counterBox(page, 0)->text(), QStringLiteral("СЧЁТЧИК"));
    // Place k in colour k of the first palette.
    QVERIFY(
        combo(page, 0)->styleSheet().endsWith("QComboBox {background-color: rgb(13,163,140);color: "
                                              "rgb(255, 255, 255);border-radius: 0px;}"));
    QVERIFY(
        combo(page, 7)->styleSheet().endsWith("QComboBox {background-color: rgb(28,32,154);color: "
                                              "rgb(255, 255, 255);border-radius: 0px;}"));
}

// The expected row is the first row of the kind plus the index: frequency 36 is 25 + 35 = 60, math
// 8 is 91 + 7 = 98. A Modbus place finds its row only with role 2. A counter place selects the row
// of its analog input and shows a checked box even when that counter is off.
void tst_groupsettingswidget::preselection_data()
{
    QTest::addColumn<Place>("place");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("counterIsOn");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("boxShown");
    QTest::addColumn<bool>("boxChecked");
    QTest::newRow("empty") << Place(TypeNone, -1) << 0 << false << 0 << false << false;
    QTest::newRow("analog 1") << Place(TypeAnalog, 0) << 0 << false << 1 << false << false;
    QTest::newRow("analog 24, counter on")
        << Place(TypeAnalog, 23) << 0 << true << 24 << true << false;
    QTest::newRow("counter of 3, counter off")
        << Place(TypeCounter, 2) << 0 << false << 3 << true << true;
    QTest::newRow("frequency 36") << Place(TypeFreq, 35) << 0 << false << 60 << false << false;
    QTest::newRow("output 1") << Place(TypeAnalogOut, 0) << 0 << false << 61 << false << false;
    QTest::newRow("modbus 2, master") << Place(TypeModbus, 1) << 2 << false << 86 << false << false;
    QTest::newRow("modbus 2, slave role")
        << Place(TypeModbus, 1) << 1 << false << 0 << false << false;
    QTest::newRow("math 8") << Place(TypeMath, 7) << 0 << false << 98 << false << false;
}

void tst_groupsettingswidget::preselection()
{
    QFETCH(Place, place);
    QFETCH(int, role);
    QFETCH(bool, counterIsOn);
    QFETCH(int, row);
    QFETCH(bool, boxShown);
    QFETCH(bool, boxChecked);
    systemOptions.TypeModbusRTU = role;
    // Both kinds hold an analog input's index, so the same input's counter is switched for either.
    if (place.first == TypeAnalog || place.first == TypeCounter)
        counterOn(place.second, counterIsOn);
    // The tested place goes second, behind a frequency input, so a page that filled only the first
    // place, or mixed up places, would fail.
    m_rig->group({ { TypeFreq, 0 }, place });
    TestPage page(1);
    QCOMPARE(combo(page, 1)->currentIndex(), row);
    // The page is never shown, so isVisible() would be false for any box; isVisibleTo() tells
    // whether the box itself has been hidden.
    QCOMPARE(counterBox(page, 1)->isVisibleTo(&page), boxShown);
    QCOMPARE(counterBox(page, 1)->isChecked(), boxChecked);
}

// The reverse of preselection: row minus the first row of its kind gives the index, so 84 becomes
// output index 84 - 61 = 23. The check box turns an analog row into a counter and has no effect on
// a frequency row. Row -1 and a Modbus row with role 0 are stored as an empty place.
void tst_groupsettingswidget::rowStored_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<Place>("stored");
    QTest::newRow("none") << 0 << 0 << false << Place(TypeNone, -1);
    QTest::newRow("no current row") << -1 << 0 << false << Place(TypeNone, -1);
    QTest::newRow("analog 1") << 1 << 0 << false << Place(TypeAnalog, 0);
    QTest::newRow("analog 24 counted") << 24 << 0 << true << Place(TypeCounter, 23);
    QTest::newRow("frequency 1, box ignored") << 25 << 0 << true << Place(TypeFreq, 0);
    QTest::newRow("frequency 36") << 60 << 0 << false << Place(TypeFreq, 35);
    QTest::newRow("output 24") << 84 << 0 << false << Place(TypeAnalogOut, 23);
    QTest::newRow("modbus row, master") << 85 << 2 << false << Place(TypeModbus, 0);
    QTest::newRow("modbus row, off") << 90 << 0 << false << Place(TypeNone, -1);
    QTest::newRow("fifth math row") << 95 << 0 << false << Place(TypeMath, 4);
    QTest::newRow("sixth math row") << 96 << 0 << false << Place(TypeMath, 5);
}

void tst_groupsettingswidget::rowStored()
{
    QFETCH(int, row);
    QFETCH(int, role);
    QFETCH(bool, checked);
    QFETCH(Place, stored);
    systemOptions.TypeModbusRTU = role;
    m_rig->mathChannel();
    m_rig->mathChannel();
    m_rig->group({});
    TestPage page(1);
    // Place 4 is changed and place 0 left alone, so the checks below also catch a value written to
    // the wrong place.
    combo(page, 4)->setCurrentIndex(row);
    counterBox(page, 4)->setChecked(checked);
    click(page, "bApplayGroup");
    QCOMPARE(listGroup.at(0)->channels.at(4), stored);
    QCOMPARE(listGroup.at(0)->channels.at(0), Place(TypeNone, -1));
    const QJsonObject file = storedGroup(*m_root, 0);
    QCOMPARE(file.value("Types").toArray().at(4).toInt(), int(stored.first));
    // An empty place must be written as -1. A missing entry would read as 0 and fail here,
    // although the kind check alone would accept it.
    QCOMPARE(file.value("Channels").toArray().at(4).toInt(), stored.second);
}

// The constructor shows the box of a counter place regardless of the counter's state, but a later
// combo change goes by that state. Hiding the box does not clear it, and apply reads the check
// even from a hidden box: row 6 ends up stored as the counter with index 5.
void tst_groupsettingswidget::counterBoxRule()
{
    counterOn(4, true);
    m_rig->group({ { TypeCounter, 2 } });
    TestPage page(1);
    QCheckBox* box = counterBox(page, 0);
    // Any combo change runs the rule: the counter of input 3 is off.
    combo(page, 1)->setCurrentIndex(2);
    QVERIFY(!box->isVisibleTo(&page));
    QVERIFY(box->isChecked());
    // An input whose counter is on shows the box; hiding keeps the check.
    combo(page, 0)->setCurrentIndex(5);
    QVERIFY(box->isVisibleTo(&page));
    combo(page, 0)->setCurrentIndex(6);
    QVERIFY(!box->isVisibleTo(&page));
    click(page, "bApplayGroup");
    QCOMPARE(listGroup.at(0)->channels.at(0), Place(TypeCounter, 5));
}

void tst_groupsettingswidget::applyMessageAndFile()
{
    m_rig->group({});
    // The second group, so number 2 on the page and position 1 in the message and the file can be
    // told apart.
    m_rig->group({ { TypeFreq, 35 } }, true);
    TestPage page(2);
    page.findChild<QComboBox*>("comboGroupState")->setCurrentIndex(0);
    // The spaces at both ends must survive in the group, the message and the file: the name is not
    // trimmed.
    page.findChild<QLineEdit*>("nameGroup")->setText(QStringLiteral(" Котёл "));
    QSignalSpy back(&page, SIGNAL(back()));
    click(page, "bApplayGroup");
    QCOMPARE(back.count(), 1);
    const GroupChannels* group = listGroup.at(1);
    QVERIFY(!group->enabled);
    QCOMPARE(group->name, QStringLiteral(" Котёл "));

    QCOMPARE(page.sent.size(), 1);
    QByteArray bytes = page.sent.first();
    QDataStream s(&bytes, QIODevice::ReadOnly);
    // The version must be set before the first read, because it governs how the stream decodes its
    // types.
    s.setVersion(16);
    char* tag = nullptr;
    qint32 position = -1;
    // Starts as the opposite of the expected value, so the check passes only if the stream really
    // supplied false.
    bool enabled = true;
    QString name;
    QByteArray kinds;
    QByteArray indexes;
    s >> tag >> position >> enabled >> name >> kinds >> indexes;
    QCOMPARE(QByteArray(tag), QByteArray("GroupSettings"));
    // Reading into a char* makes the stream allocate the text with new[], and the caller has to
    // free it.
    delete[] tag;
    QCOMPARE(position, 1);
    QCOMPARE(enabled, false);
    QCOMPARE(name, QStringLiteral(" Котёл "));
    // One byte per place: 03 is the frequency kind, 00 an empty place. In the indexes below, 23
    // hex is 35 and ff is -1 as a signed byte.
    QCOMPARE(kinds, QByteArray::fromHex("0300000000000000"));
    QCOMPARE(indexes, QByteArray::fromHex("23ffffffffffffff"));
    QVERIFY(s.atEnd());

    const QJsonObject file = storedGroup(*m_root, 1);
    QCOMPARE(file.value("Enabled").toBool(), false);
    QCOMPARE(file.value("Name").toString(), QStringLiteral(" Котёл "));
}

void tst_groupsettingswidget::deleteMessageLogAndFile()
{
    m_rig->group({});
    m_rig->group({});
    listGroup.at(1)->name = QStringLiteral("Group 2");
    TestPage page(2);
    // An unapplied edit of the name does not enter the log line.
    page.findChild<QLineEdit*>("nameGroup")->setText(QStringLiteral("edited"));
    QSignalSpy back(&page, SIGNAL(back()));
    click(page, "bDelGroup");
    QCOMPARE(back.count(), 1);
    QCOMPARE(listGroup.size(), 1);
    QVERIFY(m_log->contains(QStringLiteral("Группа Group 2(1) удалена"), 2, 3));
    QCOMPARE(page.sent.size(), 1);
    // Length 0000000c is 12, the eleven letters of "DeleteGroup" plus the closing zero byte; the
    // last four bytes are position 1, high byte first.
    QCOMPARE(page.sent.first(), QByteArray::fromHex("0000000c44656c65746547726f75700000000001"));
    const QJsonObject o = QJsonDocument::fromJson(m_root->read("appoptions.txt")).object();
    QCOMPARE(o.value("countGrp").toInt(), 1);
}

void tst_groupsettingswidget::deleteFirstOfThree()
{
    m_rig->group({});
    m_rig->group({});
    m_rig->group({});
    GroupChannels* second = listGroup.at(1);
    GroupChannels* third = listGroup.at(2);
    TestPage page(1);
    click(page, "bDelGroup");
    // Compares pointers: the remaining groups move up as the same objects, and keep their names,
    // so "G1" now stands at position 0.
    QCOMPARE(listGroup, (QList<GroupChannels*> { second, third }));
    QCOMPARE(second->name, QStringLiteral("G1"));
}

// Edits both a name and a channel row first, since only unapplied changes can show that the back
// button discards them. The options file must not even be created.
void tst_groupsettingswidget::backStoresNothing()
{
    m_rig->group({ { TypeAnalog, 1 } });
    TestPage page(1);
    page.findChild<QLineEdit*>("nameGroup")->setText(QStringLiteral("x"));
    combo(page, 0)->setCurrentIndex(40);
    QSignalSpy back(&page, SIGNAL(back()));
    click(page, "bBackGroupSetting");
    QCOMPARE(back.count(), 1);
    QCOMPARE(listGroup.at(0)->name, QStringLiteral("G0"));
    QCOMPARE(listGroup.at(0)->channels.at(0), Place(TypeAnalog, 1));
    QVERIFY(page.sent.isEmpty());
    QVERIFY(!QFileInfo::exists(m_root->file("appoptions.txt")));
}

void tst_groupsettingswidget::refusedStaysOpen()
{
    // A low-level user, a known password and a declining prompt together make the permission check
    // fail, for apply as well as for delete. The page must stay open so the operator's edits are
    // not lost.
    testAccess()->setPanelLogin({ QStringLiteral("op"), 1 });
    testAccess()->addPasswords({ { QStringLiteral("p1"), { QStringLiteral("op"), 1 } } });
    DecliningPrompt prompt;
    cPermissionPrompt::install(&prompt);
    m_rig->group({});
    TestPage page(1);
    page.findChild<QLineEdit*>("nameGroup")->setText(QStringLiteral("x"));
    QSignalSpy back(&page, SIGNAL(back()));
    click(page, "bApplayGroup");
    click(page, "bDelGroup");
    QCOMPARE(back.count(), 0);
    QCOMPARE(listGroup.size(), 1);
    QCOMPARE(listGroup.at(0)->name, QStringLiteral("G0"));
    QVERIFY(page.sent.isEmpty());
    QVERIFY(!QFileInfo::exists(m_root->file("appoptions.txt")));
}

void tst_groupsettingswidget::failedWriteStillCloses()
{
    // A directory standing at the file's path makes writing the file fail.
    QVERIFY(QDir().mkpath(m_root->file("appoptions.txt") + "/x"));
    m_rig->group({});
    TestPage page(1);
    page.findChild<QLineEdit*>("nameGroup")->setText(QStringLiteral("x"));
    QSignalSpy back(&page, SIGNAL(back()));
    click(page, "bApplayGroup");
    QCOMPARE(back.count(), 1);
    // The failure is only logged: the new name stays in memory, the message still goes out and the
    // page closes.
    QCOMPARE(listGroup.at(0)->name, QStringLiteral("x"));
    QCOMPARE(page.sent.size(), 1);
    QVERIFY(m_log->contains(QStringLiteral("Ошибка записи в файл настроек приложения"), 8, 0));
}

void tst_groupsettingswidget::pcDeletesTheGroup()
{
    m_rig->group({});
    m_rig->group({});
    // Two pages on the same group, because a click closes a page and both buttons need checking.
    // They must exist before the PC command, while the group is still there.
    TestPage apply(2);
    TestPage remove(2);
    cPcLinkCommands pc;
    pc.handle({ "DeleteGroup", false, { 1 } });
    QCOMPARE(listGroup.size(), 1);
    // The freed group really is freed before the operator acts.
    QCoreApplication::sendPostedEvents();
    QSignalSpy back(&apply, SIGNAL(back()));
    apply.findChild<QLineEdit*>("nameGroup")->setText(QStringLiteral("x"));
    click(apply, "bApplayGroup");
    QCOMPARE(back.count(), 1);
    QCOMPARE(apply.infos, QStringList { "Внимание!|" + groupSettingsWidget::goneText() });
    QVERIFY(apply.sent.isEmpty());
    QCOMPARE(listGroup.at(0)->name, QStringLiteral("G0"));

    QSignalSpy back2(&remove, SIGNAL(back()));
    click(remove, "bDelGroup");
    QCOMPARE(back2.count(), 1);
    QCOMPARE(remove.infos.size(), 1);
    QVERIFY(remove.sent.isEmpty());
    // Delete on the second page must not fall back on the remaining group.
    QCOMPARE(listGroup.size(), 1);
}

void tst_groupsettingswidget::pcDeletesAnEarlierGroup()
{
    m_rig->group({});
    m_rig->group({});
    m_rig->group({});
    GroupChannels* third = listGroup.at(2);
    TestPage page(3);
    cPcLinkCommands pc;
    pc.handle({ "DeleteGroup", false, { 0 } });
    page.findChild<QLineEdit*>("nameGroup")->setText(QStringLiteral("x"));
    click(page, "bApplayGroup");
    // The page's own group, now at position 1, and the message says so.
    QCOMPARE(third->name, QStringLiteral("x"));
    QCOMPARE(listGroup.at(0)->name, QStringLiteral("G1"));
    // value(0) gives an empty array if nothing was sent, so the position check below fails in the
    // ordinary way, where first() would require an entry.
    QByteArray bytes = page.sent.value(0);
    QDataStream s(&bytes, QIODevice::ReadOnly);
    s.setVersion(16);
    char* tag = nullptr;
    qint32 position = -1;
    s >> tag >> position;
    delete[] tag;
    QCOMPARE(position, 1);
    QVERIFY(page.infos.isEmpty());
}

void tst_groupsettingswidget::pcReplacesTheGroup()
{
    m_rig->group({});
    TestPage page(1);
    cPcLinkCommands pc;
    pc.handle({ "DeleteGroup", false, { 0 } });
    // Frees the old group before the new one is made, so the new group may even get the same
    // address; comparing addresses or list length would not reveal the change.
    QCoreApplication::sendPostedEvents();
    pc.handle({ "AddGroup", false, {} });
    QCOMPARE(listGroup.size(), 1);
    // Position 0 holds a new group: the page's is gone all the same.
    click(page, "bDelGroup");
    QCOMPARE(listGroup.size(), 1);
    QCOMPARE(listGroup.at(0)->name, QStringLiteral("Group 1"));
    QCOMPARE(page.infos.size(), 1);
}

void tst_groupsettingswidget::numberWithoutGroup()
{
    m_rig->group({});
    TestPage page(4);
    QSignalSpy back(&page, SIGNAL(back()));
    page.show();
    // With one group, number 4 matches nothing, so show() must leave the page hidden. The wait
    // succeeds only if back() comes while the event loop runs, that is, after show() has returned
    // and a caller has had time to connect.
    QVERIFY(!page.isVisible());
    QVERIFY(back.wait(1000));
    QCOMPARE(page.infos.size(), 1);
}

void tst_groupsettingswidget::madeByTheMenuTable()
{
    m_rig->group({});
    m_rig->group({});
    listGroup.at(1)->name = QStringLiteral("Вторая");
    QWidget host;
    // Declared after host, so the page is destroyed first and removes itself from its parent; in
    // the opposite order the host would delete it as a child and the pointer would delete it
    // again.
    std::unique_ptr<QWidget> page(
        cMenuPages::create(QStringLiteral("groupSettingsWidget"), &host, 2));
    QVERIFY(cMenuPages::has(QStringLiteral("groupSettingsWidget")));
    QVERIFY(qobject_cast<groupSettingsWidget*>(page.get()));
    QCOMPARE(page->findChild<QLineEdit*>("nameGroup")->text(), QStringLiteral("Вторая"));
}

QTEST_MAIN(tst_groupsettingswidget)
#include "tst_groupsettingswidget.moc"
