// The service menu as far as it hosts pages: page 9 hosting and the way
// back, the measured-values rows in list order, the archive repair in its
// thread, brightness and the channel-settings lock, and the PC messages.
#include "Access/cExpertAccess.h"
#include "Channels/ChannelOptions.h"
#include "Channels/analogOutput.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cMathChannel.h"
#include "CommunicatePC/cMenuMessages.h"
#include "Core/registry.h"
#include "GUI/CountersValueWidget.h"
#include "GUI/analizWidget.h"
#include "GUI/dMenu.h"
#include "Grafika/cShadowFrame.h"
#include "Grafika/diagnostMeasureForm.h"
#include "Grafika/wButtonStyled.h"
#include "support/AccessRegistry.h"
#include "support/RegistryCleanup.h"
#include "support/TempRoot.h"

#include <QAbstractButton>
#include <QDataStream>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QtTest>

namespace {

// Counts the events of one type that reach an object.
struct EventCounter : QObject
{
    // The counter belongs to the caller and has to outlive this object. Qt drops the event filter
    // by itself when the object is destroyed.
    EventCounter(QObject* watched, QEvent::Type type, int* count)
        : m_type(type)
        , m_count(count)
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type)
            ++*m_count;
        // False lets the event go on to the watched object, so counting doesn't change its
        // behaviour.
        return false;
    }
    QEvent::Type m_type;
    int* m_count;
};

// Sends a press and a release straight to the button, so it also works in the tests that never
// show the menu. A missing button fails the test with its name, but QVERIFY2 returns from this
// helper alone and the test goes on.
void click(dMenu& menu, const char* name)
{
    auto* button = menu.findChild<QAbstractButton*>(QLatin1String(name));
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Objects given to deleteLater normally die when control returns to the event loop, and
// processEvents leaves them alone here. Sending the deferred deletes directly destroys them at
// once, so a QPointer can be checked on the next line.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The rows of the measured-values page as (kind, index).
QList<QPair<int, int>> measureRows(dMenu& menu)
{
    QList<QPair<int, int>> rows;
    QWidget* container = menu.findChild<QWidget*>(QStringLiteral("widgetScrollAreaMeasures"));
    QLayout* layout = container->layout();
    for (int i = 0; i < layout->count(); ++i) {
        // Layout items without a widget, such as spacers, and other widgets fail the cast and are
        // skipped. The rows keep their order in the layout.
        if (auto* row = qobject_cast<diagnostMeasureForm*>(layout->itemAt(i)->widget()))
            rows << qMakePair(int(row->type()), row->index());
    }
    return rows;
}

// qDeleteAll destroys the objects but leaves the pointers in the list, so the list has to be
// emptied as well.
template <typename T> void clearList(QList<T*>& list)
{
    qDeleteAll(list);
    list.clear();
}

} // namespace

// Tests the menu through its buttons, page numbers and titles. Each test builds its own dMenu, but
// the channel lists and systemOptions are global, so init and cleanup have to bring them to a
// known state.
class tst_dmenu : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void hostsAndReturns_data();
    void hostsAndReturns();
    void closeOnlyOnPageNine();
    void unknownPageIsDeletedAndStays();
    void analysisNotInSteelEdition();
    void exitClosesHostedPage();
    void measuredValuesInListOrder();
    void measuredValuesLeaveAndSteel();
    void fixArchive();
    void fixArchiveDeclined();
    void brightnessSteps_data();
    void brightnessSteps();
    void lockSwitchesAndIsStored();
    void messages_data();
    void messages();
    void clockLeavesPanelShadowAlone();

private:
    // Made anew for each test, so a systemoptions.txt found in it was written during that test.
    std::unique_ptr<TempRoot> root;
};

void tst_dmenu::init()
{
    root = std::make_unique<TempRoot>();
    // 0 is the ordinary edition; the steel tests set 1 themselves before they build a menu.
    systemOptions.TypeRavelstock = 0;
    systemOptions.ChannelSettingsLock = false;
    systemOptions.Brightness = 80;
    // Diagnostics asks the setpoint right.
    testAccess()->setPanelLogin({ QStringLiteral("ЗАВОД"), 255 });
}

void tst_dmenu::cleanup()
{
    // Widgets go before the channel objects, so that no menu or row outlives the channels it was
    // built from.
    for (QWidget* w : QApplication::topLevelWidgets())
        delete w;
    flushDeletes();
    clearList(listFreq);
    clearList(listAnalogOut);
    clearList(listMath);
    deleteRegistryObjects();
    systemOptions.TypeRavelstock = 0;
    root.reset();
}

// page is the button on the start page that leads to the group, entry the button there that opens
// the hosted page. Both rows go through page 1, where the back button has to return.
void tst_dmenu::hostsAndReturns_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("objectName");
    QTest::newRow("analysis") << QByteArray("bWork") << QByteArray("bAnaliz") << "АНАЛИЗ"
                              << "analizWidget";
    QTest::newRow("counters") << QByteArray("bWork") << QByteArray("countersButton") << "СЧЁТЧИКИ"
                              << "CountersValueWidget";
}

void tst_dmenu::hostsAndReturns()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, entry);
    QFETCH(QString, title);
    QFETCH(QString, objectName);
    dMenu menu;
    menu.show();
    QCOMPARE(menu.currentPage(), 0);
    click(menu, page.constData());
    QCOMPARE(menu.currentPage(), 1);
    QCOMPARE(menu.title(), QStringLiteral("РАБОТА"));
    click(menu, entry.constData());
    QCOMPARE(menu.currentPage(), 9);
    QCOMPARE(menu.title(), title);
    // Watches the widget without owning it, to tell "no longer hosted" from "destroyed" further
    // down.
    QPointer<QWidget> hosted = menu.hostedWidget();
    QVERIFY(hosted);
    QCOMPARE(hosted->objectName(), objectName);
    QVERIFY(hosted->isVisible());

    // The page's own back button brings the menu back to page 1.
    QTest::mouseClick(
        hosted->findChild<wButtonStyled*>(QStringLiteral("backButton")), Qt::LeftButton);
    QCOMPARE(menu.currentPage(), 1);
    QCOMPARE(menu.title(), QStringLiteral("РАБОТА"));
    // The menu lets go of the page at once, while the object itself may live until the deferred
    // deletes are sent below.
    QVERIFY(!menu.hostedWidget());
    flushDeletes();
    QVERIFY(!hosted);

    // Hosting again gives a fresh page.
    click(menu, entry.constData());
    QVERIFY(menu.hostedWidget());
    QCOMPARE(menu.currentPage(), 9);
}

// Leaves page 9 with the analysis page still hosted and then asks the menu to close it.
void tst_dmenu::closeOnlyOnPageNine()
{
    dMenu menu;
    menu.selectPageWork();
    click(menu, "bAnaliz");
    QPointer<QWidget> hosted = menu.hostedWidget();
    // Elsewhere the call does nothing (the menu may call it on any page).
    menu.selectPageMain();
    menu.closeMyWidget();
    flushDeletes();
    // Still alive after the deferred deletes were sent, so the call didn't schedule a deletion
    // either.
    QVERIFY(hosted);
    QCOMPARE(menu.currentPage(), 0);
}

// The menu goes by the hosted widget's object name when it chooses where to return. With an
// unknown name the widget is still deleted, but page number and title stay as they were.
void tst_dmenu::unknownPageIsDeletedAndStays()
{
    dMenu menu;
    menu.selectPageWork();
    click(menu, "countersButton");
    QPointer<QWidget> hosted = menu.hostedWidget();
    hosted->setObjectName(QStringLiteral("somethingElse"));
    menu.closeMyWidget();
    flushDeletes();
    QVERIFY(!hosted);
    QCOMPARE(menu.currentPage(), 9);
    QCOMPARE(menu.title(), QStringLiteral("СЧЁТЧИКИ"));
    // Nothing hosted: nothing to do.
    menu.closeMyWidget();
    QCOMPARE(menu.currentPage(), 9);
}

void tst_dmenu::analysisNotInSteelEdition()
{
    systemOptions.TypeRavelstock = 1;
    dMenu menu;
    // Needed for the checks below: children of a window that isn't shown are never visible, so
    // they would pass without proving anything.
    menu.show();
    menu.selectPageWork();
    QVERIFY(!menu.findChild<QWidget*>(QStringLiteral("bAnaliz"))->isVisible());
    QVERIFY(!menu.findChild<QWidget*>(QStringLiteral("countersButton"))->isVisible());
    // The hidden button can't be used, so the slot is called by name. It has to refuse by itself
    // in this edition.
    QMetaObject::invokeMethod(&menu, "on_bAnaliz_clicked");
    QCOMPARE(menu.currentPage(), 1);
    QVERIFY(!menu.hostedWidget());
}

// The exit button has to clean up a page that is still open: the hosted widget is destroyed, the
// menu hides, and the save signal is sent exactly once.
void tst_dmenu::exitClosesHostedPage()
{
    dMenu menu;
    QSignalSpy saved(&menu, SIGNAL(saveButtonSignal()));
    menu.show();
    menu.selectPageWork();
    click(menu, "bAnaliz");
    QPointer<QWidget> hosted = menu.hostedWidget();
    click(menu, "exitButton");
    flushDeletes();
    QVERIFY(!hosted);
    QVERIFY(!menu.isVisible());
    QCOMPARE(saved.count(), 1);
}

void tst_dmenu::measuredValuesInListOrder()
{
    {
        // Held just while the list is filled; the block ends before the menu is built.
        cRankedLocker lock(&mListAnalogIn);
        for (int i = 0; i < 4; ++i) {
            auto* input = new ChannelOptions();
            input->enabled = i == 0 || i == 2;
            listAnalogIn.append(input);
        }
        // Gives input 2 an active counter, which earns it a second row of its own.
        Counter c;
        c.state = true;
        listAnalogIn.at(2)->setCounter(c);
    }
    // Enables frequency channel 1, analog outputs 0 and 2, and math channel 2, so gaps at the
    // start, middle and end of the lists are covered.
    for (int i = 0; i < 3; ++i) {
        listFreq.append(new cFreqChannel());
        listFreq.last()->enabled = i == 1;
        listAnalogOut.append(new analogOutput());
        listAnalogOut.last()->enabled = i != 1;
        listMath.append(new cMathChannel());
        listMath.last()->enabled = i == 2;
    }
    dMenu menu;
    click(menu, "bDiagnost");
    QCOMPARE(menu.title(), QStringLiteral("ДИАГНОСТИКА"));
    click(menu, "bMeasuredValue");
    QCOMPARE(menu.currentPage(), 22);
    QCOMPARE(menu.title(), QStringLiteral("ИЗМЕРЕНИЯ"));
    // The second number is the position in the channel's own list, not the row number: inputs 0
    // and 2 (kind 1), the counter of input 2 (6), frequency channel 1 (3), outputs 0 and 2 (5),
    // math channel 2 (2). Disabled channels leave no row and don't shift the others.
    const QList<QPair<int, int>> expected
        = { { 1, 0 }, { 1, 2 }, { 6, 2 }, { 3, 1 }, { 5, 0 }, { 5, 2 }, { 2, 2 } };
    QCOMPARE(measureRows(menu), expected);

    // Entering again builds the rows anew, not twice.
    click(menu, "bBackMeasure");
    QCOMPARE(menu.currentPage(), 8);
    // Rows waiting for deletion could still be found in the layout, so they are destroyed before
    // the count.
    flushDeletes();
    QVERIFY(measureRows(menu).isEmpty());
    click(menu, "bMeasuredValue");
    QCOMPARE(measureRows(menu), expected);
}

// Leaving by the exit button, without going back first, has to destroy the rows as well. The
// second half checks the steel edition.
void tst_dmenu::measuredValuesLeaveAndSteel()
{
    {
        cRankedLocker lock(&mListAnalogIn);
        auto* input = new ChannelOptions();
        input->enabled = true;
        listAnalogIn.append(input);
    }
    {
        dMenu menu;
        menu.show();
        click(menu, "bDiagnost");
        click(menu, "bMeasuredValue");
        QCOMPARE(measureRows(menu).size(), 1);
        // An empty name matches any object name, so this finds the one row by its type.
        QPointer<diagnostMeasureForm> row
            = menu.findChild<diagnostMeasureForm*>(QString(), Qt::FindChildrenRecursively);
        click(menu, "exitButton");
        flushDeletes();
        QVERIFY(!row);
    }
    // No channel rows in the steel edition, and nothing enabled shows nothing.
    systemOptions.TypeRavelstock = 1;
    // The input enabled above is still in the list, so it is the edition that keeps the page
    // empty.
    dMenu menu;
    click(menu, "bDiagnost");
    click(menu, "bMeasuredValue");
    QVERIFY(measureRows(menu).isEmpty());
}

void tst_dmenu::fixArchive()
{
    dMenu menu;
    menu.show();
    click(menu, "bSettings");
    click(menu, "bSystem");
    QCOMPARE(menu.title(), QStringLiteral("СИСТЕМА"));
    click(menu, "bFixArchive");
    // The question doesn't block: the click has already returned while the box waits for its
    // answer, so the test can find it by name and press a button.
    auto* box = menu.findChild<QMessageBox*>(QStringLiteral("fixArchiveQuestion"));
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QStringLiteral("Внимание!"));
    QTRY_VERIFY(box->isVisible());
    QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    // The repair runs in its own thread; the menu is busy until it ends.
    QTRY_VERIFY_WITH_TIMEOUT(!menu.isFixArchiveRunning(), 10000);
    // Polled separately, because the thread may be reported as ended before the menu has handled
    // that and enabled its pages again. The exit button and the "load" label are checked once this
    // has happened.
    QTRY_VERIFY(menu.findChild<QWidget*>(QStringLiteral("stackedWidget"))->isEnabled());
    QVERIFY(menu.findChild<QWidget*>(QStringLiteral("exitButton"))->isEnabled());
    QVERIFY(!menu.findChild<QLabel*>(QStringLiteral("load"))->isVisible());
}

void tst_dmenu::fixArchiveDeclined()
{
    dMenu menu;
    menu.show();
    // Calls the slot directly, which spares the way through the settings pages.
    QMetaObject::invokeMethod(&menu, "on_bFixArchive_clicked");
    auto* box = menu.findChild<QMessageBox*>(QStringLiteral("fixArchiveQuestion"));
    QTRY_VERIFY(box->isVisible());
    QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
    // No waiting here: after "No" the repair must not have been started at all.
    QVERIFY(!menu.isFixArchiveRunning());
    QVERIFY(menu.findChild<QWidget*>(QStringLiteral("exitButton"))->isEnabled());
}

// Steps are 10 wide and end at 10 and 100: 95 goes to 100 instead of 105, and 10 stays at 10
// instead of reaching 0.
void tst_dmenu::brightnessSteps_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<int>("after");
    QTest::newRow("up 80") << 80 << QByteArray("lightUp") << 90;
    QTest::newRow("up 95") << 95 << QByteArray("lightUp") << 100;
    QTest::newRow("up 100") << 100 << QByteArray("lightUp") << 100;
    QTest::newRow("down 80") << 80 << QByteArray("lightDown") << 70;
    QTest::newRow("down 10") << 10 << QByteArray("lightDown") << 10;
}

void tst_dmenu::brightnessSteps()
{
    QFETCH(int, start);
    QFETCH(QByteArray, button);
    QFETCH(int, after);
    // Replaces the 80 from init before the menu is built.
    systemOptions.Brightness = start;
    dMenu menu;
    click(menu, button.constData());
    QCOMPARE(menu.brightness(), after);
    // The label, the menu's own value and systemOptions have to agree after the step.
    QCOMPARE(menu.findChild<QAbstractButton*>(QStringLiteral("volLight"))->text(),
        QString::number(after));
    QCOMPARE(systemOptions.Brightness, after);
    // Only "-" writes the system options file.
    QCOMPARE(QFile::exists(root->file(QStringLiteral("systemoptions.txt"))), button == "lightDown");
}

void tst_dmenu::lockSwitchesAndIsStored()
{
    dMenu menu;
    click(menu, "bSettings");
    auto* lock = menu.findChild<QAbstractButton*>(QStringLiteral("bLock"));
    // The button names what a click will do, not the present state: unlocked settings show the
    // text for locking.
    QCOMPARE(lock->text(), QStringLiteral("ЗАБЛОКИРОВАТЬ НАСТРОЙКИ КАНАЛОВ"));
    click(menu, "bLock");
    QVERIFY(systemOptions.ChannelSettingsLock);
    QCOMPARE(lock->text(), QStringLiteral("РАЗБЛОКИРОВАТЬ НАСТРОЙКИ КАНАЛОВ"));
    // Looks for the literal JSON text, so the test also depends on the file being written without
    // a space after the colon.
    QVERIFY(
        root->read(QStringLiteral("systemoptions.txt")).contains("\"ChannelSettingsLock\":true"));
    click(menu, "bLock");
    QVERIFY(!systemOptions.ChannelSettingsLock);
}

// The type of each expected value counts, since messages reads a bool and an int differently.
// RelaySettings, for one, is the int 47 followed by the bool true.
void tst_dmenu::messages_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QVariantList>("values");
    QTest::newRow("AddUstavka") << cMenuMessages::addUstavka() << QByteArray("AddUstavka")
                                << QVariantList();
    QTest::newRow("AddGroup") << cMenuMessages::addGroup() << QByteArray("AddGroup")
                              << QVariantList();
    QTest::newRow("AddMnemo") << cMenuMessages::addMnemo() << QByteArray("AddMnemo")
                              << QVariantList();
    QTest::newRow("AddChannel 4") << cMenuMessages::addChannel(4) << QByteArray("AddChannel")
                                  << QVariantList { 4 };
    QTest::newRow("RelaySettings") << cMenuMessages::relaySettings(47, true)
                                   << QByteArray("RelaySettings") << QVariantList { 47, true };
    QTest::newRow("LockState") << cMenuMessages::lockState(true) << QByteArray("LockState")
                               << QVariantList { true };
    QTest::newRow("Brightness") << cMenuMessages::brightness(70) << QByteArray("Brightness")
                                << QVariantList { 70 };
}

void tst_dmenu::messages()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, tag);
    QFETCH(QVariantList, values);
    // Read back as the PC does: a version-16 stream, the tag first.
    QDataStream in(message);
    in.setVersion(16);
    char* text = nullptr;
    in >> text;
    QCOMPARE(QByteArray(text), tag);
    // The stream allocated the tag with new[], so it is released here.
    delete[] text;
    for (const QVariant& v : values) {
        // The stream carries no type marks for these values, so the reader has to know the width:
        // one byte for a bool, four for a qint32. A wrong choice would shift everything after it.
        if (v.type() == QVariant::Bool) {
            bool b = false;
            in >> b;
            QCOMPARE(b, v.toBool());
        } else {
            qint32 i = 0;
            in >> i;
            QCOMPARE(i, v.toInt());
        }
    }
    // The status shows a message that is too short, atEnd one with bytes left over.
    QCOMPARE(in.status(), QDataStream::Ok);
    QVERIFY(in.atEnd());
    // Without a PC link object nothing happens.
    remoteControlServer* saved = remoteServer;
    // The pointer is global, so it is put back after the call for the tests that follow.
    remoteServer = nullptr;
    cMenuMessages::send(message);
    remoteServer = saved;
}

// main and the moc code need just the class declaration, so the body of the last test can stand
// below them.
QTEST_MAIN(tst_dmenu)
#include "tst_dmenu.moc"

// The left panel's shadow is an image made once: the clock's update every
// second repaints the clock, not a blur of the whole panel.
void tst_dmenu::clockLeavesPanelShadowAlone()
{
    dMenu menu(nullptr);
    menu.resize(1024, 768);
    menu.show();
    // The shadow is made for a window that is really shown, so the test waits for that before it
    // looks at the counts.
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QWidget* left = menu.findChild<QWidget*>(QStringLiteral("left"));
    QVERIFY(left);
    QVERIFY(!left->graphicsEffect());
    cShadowFrame* frame = cShadowFrame::of(left);
    QVERIFY(frame);
    QVERIFY(frame->isVisible());
    QCOMPARE(frame->blurRadius(), 6.0);
    QCOMPARE(frame->offset(), QPointF(2, 0));
    // Polled until the first image exists; this 1 is the base for the check after the clock
    // updates.
    QTRY_COMPARE(frame->rebuildCount(), 1);
    auto* clock = menu.findChild<QLabel*>(QStringLiteral("date_time"));
    QVERIFY(clock);
    for (int i = 0; i < 5; ++i) {
        // Emptying the label forces a real change. Several rounds can fall within one second, and
        // setting the same text again would repaint nothing.
        clock->clear();
        menu.DateUpdate();
        QVERIFY(!clock->text().isEmpty());
        // Paints at once instead of merging the rounds into a single later update, so the shadow
        // has five chances to be rebuilt wrongly.
        clock->repaint();
    }
    // Lets queued paint events run too, since a rebuild could also come from one of them.
    QCoreApplication::processEvents();
    QCOMPARE(frame->rebuildCount(), 1);
    // Nor does it lay the panel out again: its place stays as laid out.
    const QRect place = clock->geometry();
    int layouts = 0;
    // A child whose size hint changes makes Qt post a LayoutRequest to its parent, so counting
    // them on the panel shows whether the clock label disturbs it.
    EventCounter counter(left, QEvent::LayoutRequest, &layouts);
    for (int i = 0; i < 3; ++i) {
        // A much shorter text than the date would change the size hint of a label that follows its
        // contents.
        clock->setText(QStringLiteral("1"));
        menu.DateUpdate();
        // Layout requests are posted, not sent, so they have to be delivered before the count
        // means anything.
        QCoreApplication::processEvents();
    }
    QCOMPARE(clock->geometry(), place);
    QCOMPARE(layouts, 0);
}
