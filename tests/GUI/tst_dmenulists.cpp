// The menu's list pages: captions and numbers per fixture, the openers with
// their index and group, the adds with their limits, rights, names, PC
// messages, file writes and log entries, the relay option page, the group
// page's single-kind rule and the rebuild that never deletes a button inside
// its own click.
#include "Access/cExpertAccess.h"
#include "Access/cPermissionPrompt.h"
#include "Channels/ChannelOptions.h"
#include "Channels/Ustavka.h"
#include "Channels/analogOutput.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cMathChannel.h"
#include "Channels/cMb_channel.h"
#include "Channels/cRelay.h"
#include "Channels/cSteel.h"
#include "CommunicatePC/cMenuMessages.h"
#include "Core/GroupChannels.h"
#include "Core/Mnemoschema.h"
#include "Core/registry.h"
#include "Core/typeSteelTech.h"
#include "GUI/cSettingsDialogFrame.h"
#include "GUI/dMenu.h"
#include "Grafika/wButtonStyled.h"
#include "support/AccessRegistry.h"
#include "support/LogCapture.h"
#include "support/RegistryCleanup.h"
#include "support/TempRoot.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDataStream>
#include <QDir>
#include <QLayout>
#include <QPointer>
#include <QTimer>
#include <QtTest>

namespace {

// Answers no to each question and counts it, so a refused action runs through without a window and
// a test can check whether the user was asked at all.
class DecliningPrompt : public cPermissionPrompt
{
public:
    int questions = 0;
    bool askForOtherUser() override
    {
        ++questions;
        return false;
    }
    QString askPassword() override { return QString(); }
    void showError(const QString&) override { }
};

// The menu's slots are often called here without an event loop running, so objects marked with
// deleteLater() would stay alive. This destroys them at once, and tests call it before they check
// that old buttons are gone.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Logs in a test user with the given level. The level is stored as an unsigned char, so it has to
// lie between 0 and 255.
void setLevel(int level)
{
    testAccess()->setPanelLogin({ QStringLiteral("U"), (unsigned char)level });
}

// The list buttons of a container, in layout order.
QList<wButtonStyled*> buttons(dMenu& menu, const char* container)
{
    QList<wButtonStyled*> out;
    // A container that is missing or has no layout gives an empty list, so the caller's comparison
    // fails and nothing is dereferenced.
    auto* widget = menu.findChild<QWidget*>(QLatin1String(container));
    if (!widget || !widget->layout())
        return out;
    for (int i = 0; i < widget->layout()->count(); ++i) {
        // Spacers have no widget, and the cast turns that null, like widgets of other classes,
        // into null, so both are passed over.
        if (auto* b = qobject_cast<wButtonStyled*>(widget->layout()->itemAt(i)->widget()))
            out << b;
    }
    return out;
}

// Joins the text and the id with '#', so a single comparison covers both: "КАНАЛ 3#3" is the
// caption "КАНАЛ 3" on a button with id 3.
QStringList captions(dMenu& menu, const char* container)
{
    QStringList out;
    for (wButtonStyled* b : buttons(menu, container))
        out << b->text() + QLatin1Char('#') + QString::number(b->id);
    return out;
}

// Every settings dialog that comes up modally: its kind, bound index and
// group; closed at once.
struct DialogProbe
{
    QTimer timer;
    // One entry per dialog in the order of opening: kind, bound index, group index. The index
    // counts from zero, and -1 in the last place means no group.
    QList<QList<int>> seen;
    DialogProbe()
    {
        // A zero interval fires whenever an event loop is free, also inside the dialog's own modal
        // loop. That is what lets the click that opened the dialog return.
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // Null, when nothing modal is open, and dialogs of other classes fail the cast and are
            // left alone.
            if (auto* d = qobject_cast<cSettingsDialogFrame*>(QApplication::activeModalWidget())) {
                // Read before reject(), while the dialog is certain to exist.
                seen << QList<int> { int(d->kind()), d->boundIndex(), d->groupIndex() };
                d->reject();
            }
        });
        timer.start();
    }
};

// The PC messages the menu sends, as their tags and 32-bit/bool fields.
struct MessageTap
{
    // Whole messages in the order sent; tests clear the list to look at just the next action.
    QList<QByteArray> messages;
    MessageTap()
    {
        // The tap is shared and holds this object's address, so the destructor has to take it out
        // again, and two taps should not live at the same time.
        cMenuMessages::setTap([this](const QByteArray& m) { messages << m; });
    }
    ~MessageTap() { cMenuMessages::setTap({}); }
    QByteArrayList tags() const
    {
        QByteArrayList out;
        for (const QByteArray& m : messages) {
            QDataStream in(m);
            // Fixes the stream format, so that reading does not depend on the default of the Qt
            // library in use.
            in.setVersion(16);
            // Reading into a char pointer makes QDataStream allocate the buffer with new[], and
            // the caller must free it with delete[].
            char* text = nullptr;
            in >> text;
            // Copies the text up to its end mark, so the buffer can be freed right after.
            out << QByteArray(text);
            delete[] text;
        }
        return out;
    }
};

// Fills in the channel before appending it and holds the list's lock until return. The call order
// fixes the index, and the menu's number is that index plus one.
template <typename T>
T* addChannel(QList<T*>& list, cRankedMutex* mutex, bool enabled, const QString& name)
{
    cRankedLocker lock(mutex);
    auto* c = new T();
    c->enabled = enabled;
    c->setName(name);
    list.append(c);
    return c;
}

// Puts the given pairs into the group's first places and leaves the rest as the constructor set
// them. A new group has eight places, so no more than eight pairs may be passed.
GroupChannels* addGroup(const QString& name, QVector<QPair<InputTypes, int>> places)
{
    auto* g = new GroupChannels();
    g->name = name;
    for (int i = 0; i < places.size(); ++i)
        g->channels[i] = places.at(i);
    listGroup.append(g);
    return g;
}

// Creates relays with indexes 0 to count - 1 and enables those from firstEnabled to lastEnabled,
// both ends included. With (8, 0, 5) the first six are on and the last two off.
void addRelays(int count, int firstEnabled, int lastEnabled)
{
    cRankedLocker lock(&mListRelay);
    for (int i = 0; i < count; ++i) {
        auto* r = new cRelay(i, 1);
        r->enable = i >= firstEnabled && i <= lastEnabled;
        listRelays.append(r);
    }
}

} // namespace

// The tests run the menu against the global channel lists. Most call its slots by name, with
// DialogProbe closing the dialogs and MessageTap recording what goes to the PC; init() and
// cleanup() reset the globals around each test and each data row.
class tst_dmenulists : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void captionTable_data();
    void captionTable();
    void analogOpenersPassIndexAndGroup();
    void groupPageSingleKind();
    void bulkButtons();
    void badButtonNumbers();
    void addLimits_data();
    void addLimits();
    void firstSetpointAdd();
    void addRights_data();
    void addRights();
    void appOptionsWriteFailure();
    void relayOneAndAll();
    void relayApplyLockRule_data();
    void relayApplyLockRule();
    void rebuildInsideClickKeepsButton();
    void steelList();

private:
    std::unique_ptr<TempRoot> root;
    // A member, so that it outlives the menus of each test while the raw pointer to it is
    // installed.
    DecliningPrompt prompt;
};

void tst_dmenulists::init()
{
    // A new folder for each case, so a check that a file exists cannot be met by an earlier case.
    root = std::make_unique<TempRoot>();
    systemOptions.TypeRavelstock = 0;
    systemOptions.TypeModbusRTU = 2;
    systemOptions.ChannelSettingsLock = false;
    cPermissionPrompt::install(&prompt);
    // The same prompt object serves the whole class, so its count has to start again for each
    // case.
    prompt.questions = 0;
    // The dialogs read the panel level through the registry's pointer.
    testAccess();
    // A fourth user: the built-in rule that opens rights 1 and 4 to anybody
    // on a device with only the built-in users does not apply.
    testAccess()->setUsers(
        { { cExpertAccess::makeVerifier(QStringLiteral("extra-user")), QStringLiteral("X"), 16 } });
    setLevel(255);
}

void tst_dmenulists::cleanup()
{
    // Menus are destroyed before the lists they show, so no window is left holding the channels
    // deleted below.
    for (QWidget* w : QApplication::topLevelWidgets())
        delete w;
    flushDeletes();
    deleteRegistryObjects();
    // qDeleteAll() leaves the pointers in the list, so clear() has to follow, or the next case
    // would start with deleted groups. The same goes for the diagrams.
    qDeleteAll(listGroup);
    listGroup.clear();
    qDeleteAll(listMnemoChemas);
    listMnemoChemas.clear();
    cPermissionPrompt::install(nullptr);
    expertAccess = nullptr;
    testAccess()->setUsers({});
    root.reset();
}

void tst_dmenulists::captionTable_data()
{
    QTest::addColumn<QByteArray>("builder");
    QTest::addColumn<QByteArray>("container");
    QTest::addColumn<QStringList>("expected");
    // The number is the place in the whole list, disabled channels included. With input 2 off, the
    // buttons are 1 and 3, and nothing is renumbered. The nameless input 3 also drops the " | "
    // separator.
    QTest::newRow("analog inputs")
        << QByteArray("reinitChannelButtons") << QByteArray("widgetScrollAreaChannels")
        << QStringList { "КАНАЛ 1 | Печь#1", "КАНАЛ 3#3" };
    QTest::newRow("digital inputs")
        << QByteArray("reinitFreqButtons") << QByteArray("widgetScrollAreaFreq")
        << QStringList { "КАНАЛ 2 | Дверь#2" };
    QTest::newRow("analog outputs")
        << QByteArray("reinitAnalogOutButtons") << QByteArray("widgetScrollAnalog")
        << QStringList { "КАНАЛ 1 | Клапан#1" };
    QTest::newRow("computed") << QByteArray("reinitMathButtons")
                              << QByteArray("widgetScrollAreaMath")
                              << QStringList { "МАТКАНАЛ 1 | Сумма#1", "МАТКАНАЛ 2#2" };
    QTest::newRow("modbus") << QByteArray("reinitModbusButtons")
                            << QByteArray("widgetScrollModbusChannels")
                            << QStringList { "КАНАЛ 1 | Счётчик#1" };
    QTest::newRow("setpoints") << QByteArray("reinitUstavkaButtons")
                               << QByteArray("widgetScrollAreaUstavki")
                               << QStringList { "УСТАВКА 1 | Limit 1#1", "УСТАВКА 2#2" };
    QTest::newRow("groups") << QByteArray("reinitGroupButtons")
                            << QByteArray("widgetScrollAreaGroup")
                            << QStringList { "ГРУППА 1 | Котёл#1", "ГРУППА 2#2" };
    // Diagrams keep the separator even when the name is empty, unlike the other lists here.
    QTest::newRow("diagrams") << QByteArray("updateMnemoSchems")
                              << QByteArray("widgetScrollAreaMnemonic_7")
                              << QStringList { "МНЕМОСХЕМА 1 | Цех#1", "МНЕМОСХЕМА 2 | #2" };
    // Relays show no name. Eight are created and the last two are disabled, so six buttons remain.
    QTest::newRow("relays") << QByteArray("reinitRelayButtons")
                            << QByteArray("scrollAreaWidgetDigitalOutputs")
                            << QStringList { "ВЫХОД 1#1", "ВЫХОД 2#2", "ВЫХОД 3#3", "ВЫХОД 4#4",
                                   "ВЫХОД 5#5", "ВЫХОД 6#6" };
}

void tst_dmenulists::captionTable()
{
    QFETCH(QByteArray, builder);
    QFETCH(QByteArray, container);
    QFETCH(QStringList, expected);
    // One set of objects serves all rows, so each builder must pick its own list while the others
    // are filled too.
    addChannel(listAnalogIn, &mListAnalogIn, true, QStringLiteral("Печь"));
    addChannel(listAnalogIn, &mListAnalogIn, false, QStringLiteral("off"));
    addChannel(listAnalogIn, &mListAnalogIn, true, QString());
    addChannel(listFreq, &mListFreq, false, QStringLiteral("off"));
    addChannel(listFreq, &mListFreq, true, QStringLiteral("Дверь"));
    addChannel(listAnalogOut, &mListAnalogOut, true, QStringLiteral("Клапан"));
    addChannel(listAnalogOut, &mListAnalogOut, false, QStringLiteral("off"));
    // Computed and Modbus channels and setpoints are listed whether on or off.
    addChannel(listMath, &mListMath, false, QStringLiteral("Сумма"));
    addChannel(listMath, &mListMath, true, QString());
    addChannel(listMbChannels, &mListModbus, false, QStringLiteral("Счётчик"));
    for (const QString& name : { QStringLiteral("Limit 1"), QString() }) {
        auto* u = new Ustavka();
        u->name = name;
        listUstavok.append(u);
    }
    addGroup(QStringLiteral("Котёл"), {});
    addGroup(QString(), {});
    listMnemoChemas << new Mnemoschema() << new Mnemoschema();
    listMnemoChemas[0]->name = QStringLiteral("Цех");
    // Cleared explicitly, so the row tests an empty name whatever a new diagram starts with.
    listMnemoChemas[1]->name.clear();
    // One 6DI6RO module: relays 1 to 6 enabled.
    addRelays(8, 0, 5);

    dMenu menu;
    QVERIFY(QMetaObject::invokeMethod(&menu, builder.constData()));
    QCOMPARE(captions(menu, container.constData()), expected);
    // Built again: the old buttons go, no doubles.
    QVERIFY(QMetaObject::invokeMethod(&menu, builder.constData()));
    // Replaced buttons are deleted late; without this step they could still be around when the
    // captions are compared.
    flushDeletes();
    QCOMPARE(captions(menu, container.constData()), expected);
}

void tst_dmenulists::analogOpenersPassIndexAndGroup()
{
    // Input 2, index 1, is off, so the second button on the page stands for index 2. A menu that
    // used the button's place in the page would open index 1.
    for (int i = 0; i < 3; ++i)
        addChannel(listAnalogIn, &mListAnalogIn, i != 1, QString());
    addChannel(listAnalogOut, &mListAnalogOut, true, QString());
    addChannel(listAnalogOut, &mListAnalogOut, true, QString());
    addGroup(QStringLiteral("A"), { { TypeAnalog, 2 } });
    addGroup(QStringLiteral("B"), { { TypeAnalog, 0 }, { TypeAnalog, 2 } });
    addGroup(QStringLiteral("C"), { { TypeAnalogOut, 1 } });

    for (int level : { 127, 255 }) {
        setLevel(level);
        // At level 127 the group page passes the zero-based index of the group, 1 for "B"; at 255
        // the same button opens the channel with no group.
        const int group = level == 127 ? 1 : -1;
        dMenu menu;
        menu.show();
        // Created before the first click, since that click does not return until something closes
        // the dialog.
        DialogProbe probe;
        // Page 5: the second button is input 3 (index 2), never a group.
        QMetaObject::invokeMethod(&menu, "on_bAnalog_clicked");
        QList<wButtonStyled*> list = buttons(menu, "widgetScrollAreaChannels");
        QCOMPARE(list.size(), 2);
        QTest::mouseClick(list.at(1), Qt::LeftButton);
        // Page 28: the second group opens its first input with the group.
        QMetaObject::invokeMethod(&menu, "on_bOnGroupSettings_clicked");
        list = buttons(menu, "widgetScrollAreaOnGroupSerrings");
        QCOMPARE(list.size(), 3);
        QTest::mouseClick(list.at(1), Qt::LeftButton);
        QTest::mouseClick(list.at(2), Qt::LeftButton);
        // The three clicks in order: input index 2 from the plain list, the first place of "B",
        // which is input index 0, and the first place of "C", which is output index 1. The last
        // one carries group 2 at level 127.
        const QList<QList<int>> expected { { TypeAnalog, 2, -1 }, { TypeAnalog, 0, group },
            { TypeAnalogOut, 1, level == 127 ? 2 : -1 } };
        QCOMPARE(probe.seen, expected);
    }
}

void tst_dmenulists::groupPageSingleKind()
{
    addGroup(QStringLiteral("two inputs"), { { TypeAnalog, 4 }, { TypeAnalog, 5 } });
    addGroup(QStringLiteral("mixed"), { { TypeAnalog, 0 }, { TypeFreq, 1 } });
    addGroup(QStringLiteral("first empty"), { { TypeNone, -1 }, { TypeAnalog, 2 } });
    // The empty place in the middle does no harm: the first place is filled and the filled ones
    // are of one kind.
    addGroup(QString(), { { TypeAnalogOut, 3 }, { TypeNone, -1 }, { TypeAnalogOut, 1 } });
    addGroup(QStringLiteral("computed"), { { TypeMath, 0 } });
    addGroup(QStringLiteral("modbus"), { { TypeModbus, 0 } });
    addGroup(QStringLiteral("counter"), { { TypeCounter, 0 } });
    addGroup(QStringLiteral("digital"), { { TypeFreq, 7 } });
    addGroup(QStringLiteral("new"), {});
    dMenu menu;
    QMetaObject::invokeMethod(&menu, "on_bOnGroupSettings_clicked");
    QCOMPARE(menu.currentPage(), 28);
    QCOMPARE(menu.title(), QStringLiteral("ГРУППОВАЯ НАСТР."));
    // Listed are groups whose first place is filled and whose channels are of one kind, here
    // analog inputs, analog outputs or digital inputs. The text has the number of the group, but
    // the id is the number of its first channel: "two inputs" starts with index 4, so it gets 5,
    // and "digital" with index 7 gets 8.
    QCOMPARE(captions(menu, "widgetScrollAreaOnGroupSerrings"),
        (QStringList { "ГРУППА 1 | two inputs#5", "ГРУППА 4#4", "ГРУППА 8 | digital#8" }));
}

void tst_dmenulists::bulkButtons()
{
    for (int i = 0; i < 2; ++i) {
        addChannel(listAnalogIn, &mListAnalogIn, true, QString());
        addChannel(listAnalogOut, &mListAnalogOut, true, QString());
    }
    // The same level at which the group page passes a group, so the -1 expected below shows that
    // bulk mode leaves it out even here.
    setLevel(127);
    dMenu menu;
    DialogProbe probe;
    QMetaObject::invokeMethod(&menu, "on_bAllAnalogInput_clicked");
    QMetaObject::invokeMethod(&menu, "on_bAllAnalogOutput_clicked");
    // Bulk mode binds the first channel for "all of the kind", without a group.
    const QList<QList<int>> expected { { TypeAnalog, 0, -1 }, { TypeAnalogOut, 0, -1 } };
    QCOMPARE(probe.seen, expected);
}

void tst_dmenulists::badButtonNumbers()
{
    addChannel(listAnalogIn, &mListAnalogIn, true, QString());
    addChannel(listAnalogIn, &mListAnalogIn, true, QString());
    addRelays(6, 0, 5);
    listMnemoChemas << new Mnemoschema();
    dMenu menu;
    DialogProbe probe;
    QMetaObject::invokeMethod(&menu, "on_bAnalog_clicked");
    QList<wButtonStyled*> list = buttons(menu, "widgetScrollAreaChannels");
    QCOMPARE(list.size(), 2);
    // The list shrinks after it was built: the stale second button opens nothing.
    {
        cRankedLocker lock(&mListAnalogIn);
        // Taken out and deleted under one lock, so no reader with the lock can meet the deleted
        // channel. The button built for it still carries id 2, which is now one past the end.
        delete listAnalogIn.takeLast();
    }
    QTest::mouseClick(list.at(1), Qt::LeftButton);
    // Numbers count from 1, and one input is left, so zero, a negative number and one beyond the
    // end are covered.
    for (int n : { 0, -1, 3 })
        menu.openAnalogInChannelSettings(n);
    for (int n : { 0, -5, 1, 81 })
        menu.openUstavkaSettings(n); // empty list
    // One diagram exists, so 0 and 2 are the nearest wrong numbers on either side.
    for (int n : { 0, 2 })
        menu.slotOpenMnemoSettings(n);
    menu.openSteelSettings(13);
    QVERIFY(probe.seen.isEmpty());
    // A refused number must also leave the user on the page where they were, here the list of
    // analog inputs.
    QCOMPARE(menu.currentPage(), 5);
    // Six relays exist, so 7 is the first number past the end.
    for (int n : { 0, 7, -3 })
        menu.openRelaySettings(n);
    QCOMPARE(menu.currentPage(), 5);
    // An apply with such a selection writes nothing.
    QMetaObject::invokeMethod(&menu, "on_bDigitOutputSettingsApply_clicked");
    // The missing options.txt shows that the apply stopped before saving.
    QVERIFY(!QFile::exists(root->file(QStringLiteral("options.txt"))));
}

void tst_dmenulists::addLimits_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("lastName");
    QTest::addColumn<QByteArray>("tag");
    // Each row gives the slot that adds, the largest size of its list, the name of the last object
    // and the tag of the PC message.
    QTest::newRow("setpoints") << QByteArray("on_bAddUstavka_clicked") << 80 << "Limit 80"
                               << QByteArray("AddUstavka");
    QTest::newRow("computed") << QByteArray("on_bAddMath_clicked") << 8 << "Math 8"
                              << QByteArray("AddChannel");
    // Modbus and computed channels send the same tag; the kind inside the message tells them
    // apart, as firstSetpointAdd() checks for kind 2.
    QTest::newRow("modbus") << QByteArray("on_bAddModbusChannel_clicked") << 6 << "Modbus 6"
                            << QByteArray("AddChannel");
    QTest::newRow("groups") << QByteArray("on_bAddGroup_clicked") << 10 << "Group 10"
                            << QByteArray("AddGroup");
    // Diagrams get a fixed name without a number, so the tenth is named like the first.
    QTest::newRow("diagrams") << QByteArray("on_bAddMnemonic_clicked") << 10
                              << "Название мнемосхемы" << QByteArray("AddMnemo");
}

void tst_dmenulists::addLimits()
{
    QFETCH(QByteArray, slot);
    QFETCH(int, limit);
    QFETCH(QString, lastName);
    QFETCH(QByteArray, tag);
    // Picks the list by a part of the slot's name. The diagram slot matches none of the parts and
    // falls through to the last return.
    const auto count = [&]() -> int {
        if (slot.contains("Ustavka"))
            return listUstavok.size();
        if (slot.contains("Math"))
            return listMath.size();
        if (slot.contains("Modbus"))
            return listMbChannels.size();
        if (slot.contains("Group"))
            return listGroup.size();
        return listMnemoChemas.size();
    };
    const auto lastNameNow = [&]() -> QString {
        if (slot.contains("Ustavka"))
            return listUstavok.last()->name;
        if (slot.contains("Math"))
            return listMath.last()->name;
        if (slot.contains("Modbus"))
            return listMbChannels.last()->name;
        if (slot.contains("Group"))
            return listGroup.last()->name;
        return listMnemoChemas.last()->name;
    };
    dMenu menu;
    MessageTap tap;
    // Fills the list to one below its limit, so the next call is the last that may succeed. For
    // setpoints that is 79 calls, and the following one makes "Limit 80".
    for (int i = 0; i < limit - 1; ++i)
        QVERIFY(QMetaObject::invokeMethod(&menu, slot.constData()));
    QCOMPARE(count(), limit - 1);
    // Forgets the messages of the filling, so the tags below belong to the last add alone.
    tap.messages.clear();
    QMetaObject::invokeMethod(&menu, slot.constData());
    QCOMPARE(count(), limit);
    QCOMPARE(lastNameNow(), lastName);
    QCOMPARE(tap.tags(), QByteArrayList { tag });
    // At the limit: nothing, and no message.
    QMetaObject::invokeMethod(&menu, slot.constData());
    QCOMPARE(count(), limit);
    // Still the one message from the add that reached the limit; the refused call sent none.
    QCOMPARE(tap.messages.size(), 1);
}

void tst_dmenulists::firstSetpointAdd()
{
    LogCapture log;
    MessageTap tap;
    dMenu menu;
    QMetaObject::invokeMethod(&menu, "on_bUstavki_clicked");
    // Goes through the real button, which also covers its connection to the slot; the other adds
    // in this test call the slot directly.
    QTest::mouseClick(
        menu.findChild<QAbstractButton*>(QStringLiteral("bAddUstavka")), Qt::LeftButton);
    QCOMPARE(listUstavok.size(), 1);
    QCOMPARE(listUstavok.first()->name, QStringLiteral("Limit 1"));
    QVERIFY(listUstavok.first()->isEnabled());
    QCOMPARE(tap.tags(), QByteArrayList { "AddUstavka" });
    QVERIFY(log.contains(QStringLiteral("Меню > Добавлена уставка"), 1, 4));
    // The add has to save at once, without a separate apply by the user.
    QVERIFY(root->read(QStringLiteral("appoptions.txt")).contains("Limit 1"));
    flushDeletes();
    QCOMPARE(captions(menu, "widgetScrollAreaUstavki"), QStringList { "УСТАВКА 1 | Limit 1#1" });

    // A computed channel is numbered by its place; the message carries kind 2.
    tap.messages.clear();
    QMetaObject::invokeMethod(&menu, "on_bAddMath_clicked");
    QCOMPARE(listMath.size(), 1);
    QCOMPARE(listMath.first()->number, 1);
    // Compares the complete message with the one built for kind 2, so the content is checked along
    // with the tag.
    QCOMPARE(tap.messages.value(0), cMenuMessages::addChannel(2));
    // The first group: enabled, eight empty places, logged (2, 3).
    QMetaObject::invokeMethod(&menu, "on_bAddGroup_clicked");
    QCOMPARE(listGroup.size(), 1);
    QVERIFY(listGroup.first()->enabled);
    QCOMPARE(listGroup.first()->name, QStringLiteral("Group 1"));
    // Each place must be TypeNone with -1, which is how an empty place is written; the group page
    // then leaves the new group out until a channel is set.
    QCOMPARE(
        listGroup.first()->channels, (QVector<QPair<InputTypes, int>>(8, qMakePair(TypeNone, -1))));
    QVERIFY(log.contains(QStringLiteral("Меню > Добавлена группа"), 2, 3));
    QMetaObject::invokeMethod(&menu, "on_bAddMnemonic_clicked");
    QVERIFY(log.contains(QStringLiteral("Меню > Добалена мнемосхема"), 2, 3));
    QCOMPARE(listMnemoChemas.first()->fileName, QStringLiteral("fileName"));
}

void tst_dmenulists::addRights_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<bool>("lock");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("added");
    // Each case runs with the channel lock off and on, and the suffix keeps the row names apart.
    // The lock changes the outcome in a single case, Modbus at level 0.
    for (bool lock : { false, true }) {
        const QByteArray l = lock ? " lock on" : " lock off";
        QTest::newRow("setpoint 0" + l)
            << QByteArray("on_bAddUstavka_clicked") << lock << 0 << false;
        // Level 1 is enough for a computed channel but not for a setpoint, which is added at level
        // 2.
        QTest::newRow("setpoint 1" + l)
            << QByteArray("on_bAddUstavka_clicked") << lock << 1 << false;
        QTest::newRow("setpoint 2" + l)
            << QByteArray("on_bAddUstavka_clicked") << lock << 2 << true;
        QTest::newRow("math 0" + l) << QByteArray("on_bAddMath_clicked") << lock << 0 << false;
        QTest::newRow("math 1" + l) << QByteArray("on_bAddMath_clicked") << lock << 1 << true;
        // With the lock off, anybody may add a Modbus channel; with it on, level 0 is refused and
        // level 1 passes.
        QTest::newRow("modbus 0" + l)
            << QByteArray("on_bAddModbusChannel_clicked") << lock << 0 << !lock;
        QTest::newRow("modbus 1" + l)
            << QByteArray("on_bAddModbusChannel_clicked") << lock << 1 << true;
        QTest::newRow("group 0" + l) << QByteArray("on_bAddGroup_clicked") << lock << 0 << false;
        QTest::newRow("group 4" + l) << QByteArray("on_bAddGroup_clicked") << lock << 4 << true;
        QTest::newRow("diagram 63" + l)
            << QByteArray("on_bAddMnemonic_clicked") << lock << 63 << true;
        // Level 3 is refused here and 63 is accepted, so the rights that open setpoints and
        // computed channels do not open diagrams.
        QTest::newRow("diagram 3" + l)
            << QByteArray("on_bAddMnemonic_clicked") << lock << 3 << false;
    }
}

void tst_dmenulists::addRights()
{
    QFETCH(QByteArray, slot);
    QFETCH(bool, lock);
    QFETCH(int, level);
    QFETCH(bool, added);
    systemOptions.ChannelSettingsLock = lock;
    setLevel(level);
    MessageTap tap;
    dMenu menu;
    QMetaObject::invokeMethod(&menu, slot.constData());
    // Summed over the five lists, so a refused add must leave all of them empty.
    const int total = listUstavok.size() + listMath.size() + listMbChannels.size()
        + listGroup.size() + listMnemoChemas.size();
    QCOMPARE(total, added ? 1 : 0);
    QCOMPARE(tap.messages.size(), added ? 1 : 0);
    // A refusal must leave no trace on disk either, so the file appears exactly when the object
    // was added.
    QCOMPARE(QFile::exists(root->file(QStringLiteral("appoptions.txt"))), added);
}

void tst_dmenulists::appOptionsWriteFailure()
{
    // A folder where the file should be: the write fails.
    QVERIFY(QDir(root->path()).mkdir(QStringLiteral("appoptions.txt")));
    LogCapture log;
    MessageTap tap;
    dMenu menu;
    QMetaObject::invokeMethod(&menu, "on_bAddUstavka_clicked");
    QMetaObject::invokeMethod(&menu, "on_bAddGroup_clicked");
    // The failed save does not undo the add: both objects stay in memory, and the PC is still told
    // about them.
    QCOMPARE(listUstavok.size(), 1);
    QCOMPARE(listGroup.size(), 1);
    QCOMPARE(tap.tags(), (QByteArrayList { "AddUstavka", "AddGroup" }));
    // A failed save leaves two entries, one with the file's path and one without it.
    QVERIFY(log.contains(
        QStringLiteral("Ошибка записи в файл настроек приложения./appoptions.txt"), 8, 0));
    QVERIFY(log.contains(QStringLiteral("Ошибка записи в файл настроек приложения"), 8, 0));
}

void tst_dmenulists::relayOneAndAll()
{
    addRelays(6, 0, 5);
    MessageTap tap;
    setLevel(255);
    dMenu menu;
    // The page 27 button does nothing below or above quality control.
    QMetaObject::invokeMethod(&menu, "on_bAllDigitalOutput_clicked");
    // Still the start page: at level 255 the button for all outputs has no effect.
    QCOMPARE(menu.currentPage(), 0);
    QMetaObject::invokeMethod(&menu, "on_bDigitalOutputs_clicked");
    QList<wButtonStyled*> list = buttons(menu, "scrollAreaWidgetDigitalOutputs");
    QCOMPARE(list.size(), 6);
    // The fifth button leads to "ВЫХОД 5", which is index 4 in listRelays.
    QTest::mouseClick(list.at(4), Qt::LeftButton);
    QCOMPARE(menu.currentPage(), 15);
    QCOMPARE(menu.title(), QStringLiteral("ВЫХОД 5"));
    // The same combo box serves the single relay and all relays, so the pointer stays in use to
    // the end of the test.
    auto* combo = menu.findChild<QComboBox*>(QStringLiteral("comboDigitOutputType"));
    QCOMPARE(combo->itemText(0), QStringLiteral("Нормально разомкнуто"));
    QCOMPARE(combo->itemText(1), QStringLiteral("Нормально замкнуто"));
    QCOMPARE(combo->currentIndex(), 0);
    combo->setCurrentIndex(1);
    QTest::mouseClick(menu.findChild<QAbstractButton*>(QStringLiteral("bDigitOutputSettingsApply")),
        Qt::LeftButton);
    QVERIFY(listRelays.at(4)->inverse);
    // A neighbour is checked too, so an apply that is off by one or hits all relays would fail.
    QVERIFY(!listRelays.at(3)->inverse);
    // The message holds the zero-based index, 4 for output 5, and is the only one sent.
    QCOMPARE(tap.messages, QList<QByteArray> { cMenuMessages::relaySettings(4, true) });
    QVERIFY(QFile::exists(root->file(QStringLiteral("options.txt"))));
    QCOMPARE(menu.currentPage(), 15);

    // Quality control: every relay at once, no PC message.
    setLevel(127);
    tap.messages.clear();
    QMetaObject::invokeMethod(&menu, "on_bAllDigitalOutput_clicked");
    QCOMPARE(menu.title(), QStringLiteral("ВЫХОДЫ"));
    // Relay 5 is already inverse from the first part, so a 0 here shows that the page reads the
    // first relay and does not keep the last choice.
    QCOMPARE(combo->currentIndex(), 0); // the first relay's option
    combo->setCurrentIndex(1);
    QMetaObject::invokeMethod(&menu, "on_bDigitOutputSettingsApply_clicked");
    // qAsConst() keeps the loop from detaching the shared Qt list, which would copy it for
    // nothing.
    for (cRelay* r : qAsConst(listRelays))
        QVERIFY(r->inverse);
    QVERIFY(tap.messages.isEmpty());
}

void tst_dmenulists::relayApplyLockRule_data()
{
    QTest::addColumn<bool>("lock");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("applied");
    // With the lock off, level 0 may apply; with it on, the apply needs the channel right, which
    // level 1 gives.
    QTest::newRow("lock off, ordinary") << false << 0 << true;
    QTest::newRow("lock on, ordinary") << true << 0 << false;
    QTest::newRow("lock on, channels right") << true << 1 << true;
}

void tst_dmenulists::relayApplyLockRule()
{
    QFETCH(bool, lock);
    QFETCH(int, level);
    QFETCH(bool, applied);
    addRelays(2, 0, 1);
    systemOptions.ChannelSettingsLock = lock;
    setLevel(level);
    dMenu menu;
    // Output 2 is the relay at index 1, which is checked below.
    menu.openRelaySettings(2);
    menu.findChild<QComboBox*>(QStringLiteral("comboDigitOutputType"))->setCurrentIndex(1);
    QMetaObject::invokeMethod(&menu, "on_bDigitOutputSettingsApply_clicked");
    QCOMPARE(bool(listRelays.at(1)->inverse), applied);
    QCOMPARE(QFile::exists(root->file(QStringLiteral("options.txt"))), applied);
    // The user is asked for another login exactly once, and just where the lock refuses. The
    // prompt declines, so the relay and the file stay untouched.
    QCOMPARE(prompt.questions, lock && !applied ? 1 : 0);
}

void tst_dmenulists::rebuildInsideClickKeepsButton()
{
    addChannel(listMath, &mListMath, true, QStringLiteral("A"));
    dMenu menu;
    menu.show();
    QMetaObject::invokeMethod(&menu, "on_bMath_clicked");
    QList<wButtonStyled*> list = buttons(menu, "widgetScrollAreaMath");
    QCOMPARE(list.size(), 1);
    // Turns null as soon as the button is deleted, so both the survival during the click and the
    // later deletion can be seen.
    QPointer<wButtonStyled> clicked = list.first();
    // Something inside the click rebuilds the list (a dialog's nested loop
    // runs the rebuild timer): the clicked button must outlive its click.
    bool alive = false;
    // qOverload picks the signal that carries an int, as clicked has more than one form.
    connect(clicked.data(), qOverload<int>(&wButtonStyled::clicked), &menu, [&] {
        QMetaObject::invokeMethod(&menu, "reinitMathButtons");
        // Read right after the rebuild and still inside the click. If this function never runs,
        // alive stays false and the test fails too.
        alive = !clicked.isNull() && clicked->text() == QStringLiteral("МАТКАНАЛ 1 | A");
    });
    // The click opens the channel's dialog: it is closed from its own loop.
    QTimer closer;
    connect(&closer, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    closer.start(20);
    QTest::mouseClick(clicked.data(), Qt::LeftButton);
    closer.stop();
    QVERIFY(alive);
    flushDeletes();
    // The replaced button lives on only until its deferred deletion is handled, and after that the
    // list holds just the new one.
    QVERIFY(clicked.isNull());
    QCOMPARE(captions(menu, "widgetScrollAreaMath"), QStringList { "МАТКАНАЛ 1 | A#1" });
}

void tst_dmenulists::steelList()
{
    systemOptions.TypeRavelstock = 1;
    {
        cRankedLocker lock(&mListSteel);
        for (int i = 0; i < 3; ++i)
            listSteel.append(new cSteel());
        // The first input is never enabled, so the page starts with group 2.
        listSteel.at(1)->technology = &steelTech[3];
        setSteelTechName(steelTech[3], QStringLiteral("Сталь 3"));
        listSteel.at(1)->SetEnable(true);
        listSteel.at(2)->technology = &steelTech[4];
        // An empty technology name gives a caption without the separator, here "ВХОДНАЯ ГРУППА 3".
        setSteelTechName(steelTech[4], QString());
        listSteel.at(2)->SetEnable(true);
    }
    dMenu menu;
    QVERIFY(menu.findChild<QWidget*>(QStringLiteral("bSteel1")));
    // The inputs entry of the steel edition lists the steel inputs.
    QMetaObject::invokeMethod(&menu, "on_bInputs_clicked");
    QCOMPARE(menu.currentPage(), 12);
    // The form's sample buttons are deleted late, so they have to be flushed out before the checks
    // that they are gone.
    flushDeletes();
    QCOMPARE(captions(menu, "scrollAreaWidgetContents_2"),
        (QStringList { "ВХОДНАЯ ГРУППА 2 | Сталь 3#2", "ВХОДНАЯ ГРУППА 3#3" }));
    // The design-time buttons are gone.
    QVERIFY(!menu.findChild<QWidget*>(QStringLiteral("bSteel1")));
    QVERIFY(!menu.findChild<QWidget*>(QStringLiteral("bSteel12")));

    // A user the dialog's password prompt logged in is the menu's user after it.
    testAccess()->setPanelLogin({ QStringLiteral("ОБЫЧНЫЙ"), 0 });
    QTimer answer;
    // Fires inside the dialog's modal loop, where it changes the login and then closes the dialog,
    // as a password entry would.
    answer.setInterval(0);
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            testAccess()->setPanelLogin({ QStringLiteral("Наладчик"), 1 });
            d->reject();
        }
    });
    answer.start();
    // Does not return until the timer has closed the dialog, so the new login is already in place
    // when the caption is read.
    menu.openSteelSettings(2);
    answer.stop();
    // The button's text is the user's name, so the menu must take the login up again once the
    // dialog has closed.
    QCOMPARE(menu.findChild<QAbstractButton*>(QStringLiteral("bExpert"))->text(),
        QStringLiteral("Наладчик"));
    // cleanup() does not reset the login, so the ordinary user is put back here.
    testAccess()->setPanelLogin({ QStringLiteral("ОБЫЧНЫЙ"), 0 });
}

// Creates the QApplication and runs the slots of the class; the moc file has to follow because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_dmenulists)
#include "tst_dmenulists.moc"
