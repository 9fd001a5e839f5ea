/*
 * Drives the real main window through its start-up, header, footer, view selection, channel and
 * footer dialogs, group navigation and notifications. Each test builds its own window over a
 * temporary root, waits for the start-up to finish, changes the global systemOptions and then
 * calls the window's slots by name or sends mouse events. The outcome is read from the central
 * view, the labels, the log or the dialogs asked for. Because the options and the dialog makers
 * are shared by the whole process, a guard object puts them back after each test.
 */
#include "Channels/ChannelOptions.h"
#include "Channels/cListChanges.h"
#include "Channels/cMathChannel.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "GUI/MnemoSchemWidget.h"
#include "GUI/cMainScreenDialogs.h"
#include "GUI/graphViewWidget.h"
#include "GUI/groupViewWidget.h"
#include "GUI/kvitirovanie.h"
#include "GUI/polarDiagramm.h"
#include "Grafika/BaseValueWidget.h"
#include "Grafika/wButtonStyled.h"
#include "mainwindow.h"
#include "support/EventTurns.h"
#include "support/LogCapture.h"
#include "support/TempRoot.h"
#include "support/ViewRig.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QtTest>

#include <qcustomplot.h>

namespace {

// False if the window is not exposed or the start-up takes more than 20 s. Callers wrap it in
// QVERIFY, since the views and labels they check depend on a finished start-up.
bool started(MainWindow& w)
{
    w.show();
    return QTest::qWaitForWindowExposed(&w)
        && QTest::qWaitFor([&] { return w.isStartupDone(); }, 20000);
}

// The slot is called by name and, being in the same thread, runs before this returns, so callers
// can look at the central view at once. A failing QVERIFY here leaves only this helper: the test
// is marked as failed but goes on.
void selectView(MainWindow& w)
{
    QVERIFY(QMetaObject::invokeMethod(&w, "selectWidgetDiagram"));
}

QString label(MainWindow& w, const char* name)
{
    return w.findChild<QLabel*>(name)->text();
}

// Declared before the window in each test, so it runs after the window is destroyed, and also when
// a failed check returns early.
struct DisplayReset
{
    ~DisplayReset()
    {
        systemOptions.Display = 0;
        systemOptions.TypeRavelstock = 0;
        systemOptions.DateFormatIndex = 0;
        systemOptions.TimeFormatIndex = 0;
        // The makers set by the tests capture locals by reference, so they must not stay callable
        // once the test has returned.
        cMainScreenDialogs::setChannelDialog({});
        cMainScreenDialogs::setMessagesDialog({});
        cMainScreenDialogs::setArchiveDialog({});
    }
};

} // namespace

class tst_mainscreen : public QObject
{
    Q_OBJECT

private slots:
    void footerAndHeader();
    void headerTexts_data();
    void headerTexts();
    void sdSizeText_data();
    void sdSizeText();
    void viewSelection();
    void editionChangeAsksRestart();
    void touchedTileOpensItsDialog();
    void tileOfAComputedChannelAfterADelete();
    void footerDialogsHideTheView();
    void groupNavigation();
    void notifyLogsAcknowledgement();
};

void tst_mainscreen::footerAndHeader()
{
    TempRoot root;
    DisplayReset reset;
    MainWindow w;
    QVERIFY(started(w));
    auto* footer = w.findChild<QWidget*>("footer");
    auto* layout = qobject_cast<QHBoxLayout*>(footer->layout());
    const QStringList names { "MessButton", "ArchiveButton", "WorkButton", "MenuButton" };
    const QStringList texts { "СООБЩЕНИЯ", "АРХИВ", "РАБОТА", "МЕНЮ" };
    QCOMPARE(layout->count(), 4);
    for (int i = 0; i < 4; ++i) {
        // Taking the buttons by layout position checks their order as well as their texts.
        auto* b = qobject_cast<wButtonStyled*>(layout->itemAt(i)->widget());
        QVERIFY(b);
        QCOMPARE(b->objectName(), names.at(i));
        QCOMPARE(b->text(), texts.at(i));
        QVERIFY(b->isVisible());
        QVERIFY(b->width() >= 182 && b->height() >= 64);
    }
    QCOMPARE(footer->height(), 110);
    QCOMPARE(w.findChild<QWidget*>("header")->height(), 40);
    // Default display 0: the trend view with the group panel alone.
    QVERIFY(qobject_cast<graphViewWidget*>(w.centralView()));
    // The view fills what header and footer leave: it starts at 40 and is 618 high, and 40 + 618 +
    // 110 gives the 768 of the screen.
    QCOMPARE(w.centralView()->geometry(), QRect(0, 40, 1024, 618));
}

void tst_mainscreen::headerTexts_data()
{
    QTest::addColumn<int>("dateIndex");
    QTest::addColumn<int>("timeIndex");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::newRow("6, 1") << 6 << 1 << "2024-03-05"
                          << "14.07.09";
    QTest::newRow("0, 0") << 0 << 0 << "05.03.2024"
                          << "14:07:09";
    QTest::newRow("4, 2") << 4 << 2 << "05/03/2024"
                          << "14,07,09";
    // An index below or above its list falls back to the format of index 0, so this row and the
    // next expect the texts of "0, 0". Date and time fall back separately.
    QTest::newRow("outside both lists") << 7 << -1 << "05.03.2024"
                                        << "14:07:09";
    QTest::newRow("far outside") << 1000 << 3 << "05.03.2024"
                                 << "14:07:09";
}

void tst_mainscreen::headerTexts()
{
    QFETCH(int, dateIndex);
    QFETCH(int, timeIndex);
    QFETCH(QString, date);
    QFETCH(QString, time);
    TempRoot root;
    DisplayReset reset;
    MainWindow w;
    QVERIFY(started(w));
    // Installed only after the start-up, so that the window starts on its usual clock and just the
    // DateUpdate call below sees the fixed time.
    cManualClock clock(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    cClock::setInstance(&clock);
    systemOptions.DateFormatIndex = dateIndex;
    systemOptions.TimeFormatIndex = timeIndex;
    QVERIFY(QMetaObject::invokeMethod(&w, "DateUpdate"));
    // Taken out before the compares: they return on failure, and the shared pointer would then
    // refer to a destroyed local. No events are processed in between, so the labels still show the
    // fixed time.
    cClock::setInstance(nullptr);
    QCOMPARE(label(w, "date_label"), date);
    QCOMPARE(label(w, "time_label"), time);
}

void tst_mainscreen::sdSizeText_data()
{
    QTest::addColumn<QByteArray>("df");
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("name");
    // Root has a size too, 3.6G. Only the card's 7.3G may reach the label, as 7.3GB; without a
    // card line the name stands alone.
    const QByteArray card = "Filesystem      Size  Used Avail Use% Mounted on\n"
                            "/dev/root       3.6G  1.1G  2.4G  32% /\n"
                            "/dev/mmcblk0p1    7.3G   1.2G     6.1G  17% /sdcard\n";
    QTest::newRow("SD card") << card << 0 << "РАВЕЛСТОК 7.3GB";
    QTest::newRow("SD card, steel") << card << 1 << "РАВЕЛСТОК-СТАЛЬ 7.3GB";
    QTest::newRow("no card") << QByteArray(
        "Filesystem Size Used Avail Use% Mounted on\n/dev/root 3.6G 1.1G 2.4G 32% /\n")
                             << 0 << "РАВЕЛСТОК";
    QTest::newRow("no output") << QByteArray() << 1 << "РАВЕЛСТОК-СТАЛЬ";
}

void tst_mainscreen::sdSizeText()
{
    QFETCH(QByteArray, df);
    QFETCH(int, edition);
    QFETCH(QString, name);
    TempRoot root;
    DisplayReset reset;
    QVERIFY(root.write("commands.replies/df", df));
    MainWindow w;
    QVERIFY(started(w));
    // Changed after the start-up, so the name for the steel rows has to come from the updateVer
    // call and not from the construction of the window.
    systemOptions.TypeRavelstock = edition;
    QVERIFY(QMetaObject::invokeMethod(&w, "updateVer"));
    // The df reply comes in later through the event loop, so the label is polled.
    QTRY_COMPARE(label(w, "ravelstock"), name);
}

void tst_mainscreen::viewSelection()
{
    TempRoot root;
    DisplayReset reset;
    MainWindow w;
    QVERIFY(started(w));
    systemOptions.Display = 1;
    selectView(w);
    auto* trend = qobject_cast<graphViewWidget*>(w.centralView());
    QVERIFY(trend && trend->plot());
    QVERIFY(trend->isRefreshing());
    // Polar: the trend view object is made anew.
    systemOptions.Display = 2;
    selectView(w);
    auto* polar = qobject_cast<graphViewWidget*>(w.centralView());
    QVERIFY(polar && polar->polar());
    // Mnemonic: a new view; selected again it stays and rebuilds in place.
    systemOptions.Display = 3;
    selectView(w);
    auto* mnemo = qobject_cast<MnemoSchemWidget*>(w.centralView());
    QVERIFY(mnemo);
    QCOMPARE(mnemo->geometry().topLeft(), QPoint(0, 40));
    selectView(w);
    // The same pointer shows that selecting the mnemonic view twice does not replace the widget.
    QCOMPARE(w.centralView(), static_cast<QWidget*>(mnemo));
    QVERIFY(mnemo->isVisible());
    // Leaving the mnemonic view has to bring back a trend view with a plot.
    systemOptions.Display = 5;
    selectView(w);
    QVERIFY(qobject_cast<graphViewWidget*>(w.centralView())->plot());
}

void tst_mainscreen::editionChangeAsksRestart()
{
    TempRoot root;
    DisplayReset reset;
    MainWindow w;
    QVERIFY(started(w));
    // Kept to prove below that an edition change leaves the running view in place, because the new
    // edition takes effect only after a restart.
    QWidget* view = w.centralView();
    auto* work = w.findChild<QWidget*>("WorkButton");
    systemOptions.TypeRavelstock = 1;
    selectView(w);
    selectView(w); // asked once
    QCOMPARE(w.centralView(), view);
    QVERIFY(work->isVisible()); // the standard objects still run
    const QList<QMessageBox*> boxes = w.findChildren<QMessageBox*>("editionRestart");
    // Two selections, one box: the second call must not stack another question on the first.
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.first()->isVisible());
    QVERIFY(boxes.first()->text().contains("Перезапустите"));
    systemOptions.TypeRavelstock = 0;
    selectView(w);
    // With the running edition set again and the display unchanged, selecting keeps the same view
    // object.
    QCOMPARE(w.centralView(), view);
}

void tst_mainscreen::touchedTileOpensItsDialog()
{
    ViewRig rig;
    TempRoot root;
    DisplayReset reset;
    MainWindow w;
    QVERIFY(started(w));
    {
        // The list is changed under its lock, and the block releases the lock before the group and
        // the view are set up.
        cRankedLocker locker(&mListAnalogIn);
        listAnalogIn.at(0)->enabled = true;
        listAnalogIn.at(2)->enabled = true;
    }
    // Three tiles: an enabled analog channel, a counter, and analog channel 5, which this test
    // does not enable.
    rig.group({ qMakePair(TypeAnalog, 2), qMakePair(TypeCounter, 0), qMakePair(TypeAnalog, 5) });
    systemOptions.Display = 1;
    selectView(w);
    auto* trend = qobject_cast<graphViewWidget*>(w.centralView());
    QVERIFY(trend);
    // The panel may rebuild its tiles while a dialog runs: take them anew.
    const auto tile = [trend](int i) { return trend->groupPanel()->tiles().value(i); };
    QCOMPARE(trend->groupPanel()->tiles().size(), 3);

    QList<QPair<int, int>> asked;
    bool hiddenWhileOpen = false;
    cMainScreenDialogs::setChannelDialog([&](int kind, int index, QWidget* parent) {
        asked << qMakePair(kind, index);
        auto* d = new QDialog(parent);
        // The timer fires while the dialog is open, notes whether the view is hidden and then
        // closes the dialog; otherwise the test would hang in it. With the dialog as context, the
        // timer cannot fire after the dialog is gone.
        QTimer::singleShot(50, d, [&, d] {
            hiddenWhileOpen = !w.centralView()->isVisible();
            d->accept();
        });
        return d;
    });
    QTest::mouseRelease(tile(0), Qt::LeftButton);
    QTRY_COMPARE(asked.size(), 1);
    // Kind and list position, not the tile's place in the group: tile 0 holds analog channel 2 and
    // so asks for (1, 2), while tile 1 asks for (6, 0).
    QCOMPARE(asked.at(0), qMakePair(1, 2));
    // A visible view means the dialog has closed, so the next release does not fall into an open
    // one.
    QTRY_VERIFY(w.centralView()->isVisible());
    QVERIFY(hiddenWhileOpen);
    QCOMPARE(w.centralView(), static_cast<QWidget*>(trend)); // shown again, not rebuilt
    QVERIFY(trend->isRefreshing());
    QTest::mouseRelease(tile(1), Qt::LeftButton);
    QTRY_COMPARE(asked.size(), 2);
    QCOMPARE(asked.at(1), qMakePair(6, 0));
    // A tile whose channel is switched off opens nothing.
    QTRY_VERIFY(w.centralView()->isVisible());
    QTest::mouseRelease(tile(2), Qt::LeftButton);
    EventTurns::drain(); // an opening is posted on the release, as above
    QCOMPARE(asked.size(), 2);
    // Without a dialog for the kind nothing happens either.
    cMainScreenDialogs::setChannelDialog({});
    // Channel 0 was enabled above, so the missing maker alone keeps a dialog from opening.
    w.openSettingsChannel(1, listAnalogIn.at(0));
    QVERIFY(w.centralView()->isVisible());
}

// Computed channels keep their numbers when an earlier one is deleted: the
// tile of "Math 2", now first in the list, opens the dialog of position 0.
void tst_mainscreen::tileOfAComputedChannelAfterADelete()
{
    TempRoot root;
    DisplayReset reset;
    MainWindow w;
    QVERIFY(started(w));
    // The list need not be empty, so all positions count from here. With 0 channels before, the
    // new ones get numbers 1 and 2 at positions 0 and 1; deleting position 0 moves number 2 there.
    // An index worked out from the number would give 1 instead of 0.
    const int before = listMath.size();
    QVERIFY(cListChanges::addChannel(TypeMath));
    QVERIFY(cListChanges::addChannel(TypeMath));
    cMathChannel* second = nullptr;
    {
        cRankedLocker locker(&mListMath);
        second = listMath.at(before + 1);
        second->enabled = true;
    }
    QCOMPARE(second->number, before + 2);
    // Called without the list lock held. The object behind second stays in the list and is used
    // again below.
    QVERIFY(cListChanges::removeChannel(TypeMath, before));
    QList<QPair<int, int>> asked;
    cMainScreenDialogs::setChannelDialog([&](int kind, int index, QWidget* parent) {
        asked << qMakePair(kind, index);
        auto* d = new QDialog(parent);
        QTimer::singleShot(0, d, &QDialog::accept);
        return d;
    });
    w.openSettingsChannel(TypeMath, second);
    // Comparing the whole list also proves that the dialog was asked for exactly once.
    QCOMPARE(asked, (QList<QPair<int, int>> { qMakePair(int(TypeMath), before) }));
}

void tst_mainscreen::footerDialogsHideTheView()
{
    TempRoot root;
    DisplayReset reset;
    MainWindow w;
    QVERIFY(started(w));
    systemOptions.Display = 1;
    selectView(w);
    QWidget* view = w.centralView();
    int opened = 0;
    bool hidden = false;
    // One maker serves both footer dialogs; the counter tells that each click asked for one
    // dialog.
    const auto make = [&](QWidget* parent) {
        ++opened;
        auto* d = new QDialog(parent);
        QTimer::singleShot(50, d, [&, d] {
            hidden = !view->isVisible();
            d->accept();
        });
        return d;
    };
    cMainScreenDialogs::setMessagesDialog(make);
    cMainScreenDialogs::setArchiveDialog(make);
    QTest::mouseClick(w.findChild<QWidget*>("MessButton"), Qt::LeftButton);
    // The click returns only after the dialog has closed, so the results are checked without
    // waiting.
    QCOMPARE(opened, 1);
    QVERIFY(hidden);
    QVERIFY(view->isVisible());
    // Cleared so that the archive check cannot pass on the result of the messages dialog.
    hidden = false;
    QTest::mouseClick(w.findChild<QWidget*>("ArchiveButton"), Qt::LeftButton);
    QCOMPARE(opened, 2);
    QVERIFY(hidden);
    QVERIFY(view->isVisible());
    QCOMPARE(w.centralView(), view);
}

void tst_mainscreen::groupNavigation()
{
    ViewRig rig;
    TempRoot root;
    DisplayReset reset;
    MainWindow w;
    QVERIFY(started(w));
    // Group 1 is switched off: next passes over it to 2, and previous goes back to 0.
    rig.groups({ true, false, true });
    systemOptions.Display = 1;
    selectView(w);
    groupViewWidget* panel = w.centralView()->findChild<groupViewWidget*>();
    QVERIFY(panel);
    QVERIFY(QMetaObject::invokeMethod(&w, "nextGroup"));
    QCOMPARE(panel->currentGroup(), 2);
    QVERIFY(QMetaObject::invokeMethod(&w, "prevGroup"));
    QCOMPARE(panel->currentGroup(), 0);
    QVERIFY(QMetaObject::invokeMethod(&w, "setGroup", Q_ARG(int, 2)));
    QCOMPARE(panel->currentGroup(), 2);
    QVERIFY(QMetaObject::invokeMethod(&w, "setGroup", Q_ARG(int, 1)));
    // Asking for the switched-off group directly is ignored, and the panel stays at 2.
    QCOMPARE(panel->currentGroup(), 2);
    // The mnemonic view has no group panel: nothing happens.
    systemOptions.Display = 3;
    selectView(w);
    QVERIFY(QMetaObject::invokeMethod(&w, "nextGroup"));
    QVERIFY(qobject_cast<MnemoSchemWidget*>(w.centralView()));
}

void tst_mainscreen::notifyLogsAcknowledgement()
{
    TempRoot root;
    LogCapture log;
    DisplayReset reset;
    MainWindow w;
    QVERIFY(started(w));
    // This returns while the box is still open, which lets the test inspect it and accept it
    // later.
    QVERIFY(QMetaObject::invokeMethod(&w, "notify", Q_ARG(QString, QStringLiteral("Дверь")),
        Q_ARG(QString, QStringLiteral("Открыта дверь шкафа"))));
    kvitirovanie* box = nullptr;
    // The box is a window of its own, so it is looked for among the top-level widgets; hidden ones
    // do not count.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* k = qobject_cast<kvitirovanie*>(top); k && k->isVisible())
            box = k;
    QVERIFY(box);
    // It blocks the main window until acknowledged and stays above it.
    QCOMPARE(box->windowModality(), Qt::ApplicationModal);
    QCOMPARE(box->parentWidget(), &w);
    QCOMPARE(QApplication::activeModalWidget(), box);
    QCOMPARE(box->header(), QStringLiteral("Дверь"));
    QCOMPARE(box->message(), QStringLiteral("Открыта дверь шкафа"));
    const QString acknowledged = QStringLiteral("Дверь| получено подтверждение оператора");
    // Showing the box must not log the acknowledgement yet. The entry is built from the header,
    // not the message, and appears only after accept.
    QVERIFY(!log.texts().contains(acknowledged));
    box->accept();
    QTRY_VERIFY(log.contains(acknowledged, 3, 2));
}

QTEST_MAIN(tst_mainscreen)
#include "tst_mainscreen.moc"
