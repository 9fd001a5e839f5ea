// The menu's marker pages: the four user-field buttons of page 29 and their
// field pages, the reading of "./metkaoptions.txt" with its backup and
// rewrite, and the marker archive screen opened from the work page.
#include "Access/cExpertAccess.h"
#include "Core/Metka.h"
#include "Core/registry.h"
#include "GUI/dMenu.h"
#include "GUI/metkaCreatingDialog.h"
#include "GUI/metkaSettingsWidget.h"
#include "Grafika/wButtonStyled.h"
#include "support/AccessRegistry.h"
#include "support/LogCapture.h"
#include "support/RegistryCleanup.h"
#include "support/TempRoot.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Each field's Parameter has its own JSON form: a string, a list with a string, a list of numbers,
// and "IsEmpty" for type 0. backupServes compares the rewritten file with these bytes, so the key
// order and the absence of spaces and a final newline matter.
const QByteArray namedFields
    = R"({"Fields":[{"Name":"Бригада","Number":1,"Parameter":"А","Type":1},)"
      R"({"Name":"Марка","Number":2,"Parameter":["Ст3"],"Type":2},)"
      R"({"Name":"Плавка","Number":3,"Parameter":[1,0,9],"Type":3},)"
      R"({"Name":"Пусто","Number":4,"Parameter":"IsEmpty","Type":0}]})";

// Runs the deletions that deleteLater() has queued, for all objects. Test code outside an event
// loop would otherwise still find those objects alive.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each name is looked up only after the click before it, so a step may name a button that the
// previous step created. True means every button was found, not that its click had an effect; the
// tests check the page or its contents for that.
bool press(dMenu& menu, const QString& steps)
{
    for (const QString& name : steps.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        auto* button = menu.findChild<QAbstractButton*>(name);
        if (!button) {
            qWarning() << "no entry" << name;
            return false;
        }
        QTest::mouseClick(button, Qt::LeftButton);
    }
    return true;
}

// Index n - 1 holds field n, so at(1) is the button of field 2. The four buttons must exist, as
// the lookup is not checked.
QStringList captions(dMenu& menu)
{
    QStringList out;
    for (int n = 1; n <= 4; ++n)
        out << menu.findChild<wButtonStyled*>("bUserField" + QString::number(n))->text();
    return out;
}

// Narrows the captured log to one kind and category, so that other entries logged while the menu
// opens do not upset the counts.
QList<LogCapture::Entry> markerLogs(LogCapture& log)
{
    QList<LogCapture::Entry> out;
    for (const LogCapture::Entry& e : log.entries()) {
        if (e.kind == 8 && e.category == 4)
            out << e;
    }
    return out;
}

} // namespace

// Each test keeps its dMenu on the stack, so the menu is gone before cleanup() runs. The global
// listUserField outlives it and has to be emptied between tests.
class tst_dmenumarkers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void noFileNorBackup();
    void backupServes();
    void namesFromFile();
    void oneFieldPagePerTouch();
    void renamedFieldOnItsButton();
    void fieldsEmptyAfterBack();
    void markerScreenFromWorkPage_data();
    void markerScreenFromWorkPage();

private:
    std::unique_ptr<TempRoot> root;
};

void tst_dmenumarkers::init()
{
    root = std::make_unique<TempRoot>();
    systemOptions.TypeRavelstock = 0;
    testAccess()->setPanelLogin({ QStringLiteral("ЗАВОД"), 255 });
}

void tst_dmenumarkers::cleanup()
{
    // topLevelWidgets() returns a list of its own, so deleting widgets does not disturb the loop.
    for (QWidget* w : QApplication::topLevelWidgets())
        delete w;
    flushDeletes();
    deleteRegistryObjects();
    // A test may end with page 29 open and the list filled. qDeleteAll frees the fields but leaves
    // their pointers in the list, hence the clear().
    qDeleteAll(listUserField);
    listUserField.clear();
    testAccess()->setPanelLogin({ QStringLiteral("ОБЫЧНЫЙ"), 0 });
    root.reset();
}

void tst_dmenumarkers::noFileNorBackup()
{
    LogCapture log;
    {
        // The block destroys the first menu before the second is built; the log outlives both, so
        // its count covers both entries to the page.
        dMenu menu;
        menu.show();
        QVERIFY(press(menu, "bSettings,bFunctionMarker"));
        QCOMPARE(menu.currentPage(), 29);
        QCOMPARE(menu.title(), QStringLiteral("МЕТКИ"));
        // The extra parentheses keep the commas of the braced list from being taken as further
        // macro arguments.
        QCOMPARE(captions(menu),
            (QStringList { "ПОЛЕ №1 | НЕ НАСТРОЕНО", "ПОЛЕ №2 | НЕ НАСТРОЕНО",
                "ПОЛЕ №3 | НЕ НАСТРОЕНО", "ПОЛЕ №4 | НЕ НАСТРОЕНО" }));
        QCOMPARE(listUserField.size(), 4);
        QCOMPARE(markerLogs(log).size(), 1);
        QVERIFY(markerLogs(log).first().text.contains("Резервный файл"));
        QVERIFY(root->read("metkaoptions.txt").contains("НЕ НАСТРОЕНО"));
    }
    // The next entry reads the new file and logs nothing.
    dMenu menu;
    menu.show();
    QVERIFY(press(menu, "bSettings,bFunctionMarker"));
    QCOMPARE(markerLogs(log).size(), 1);
}

void tst_dmenumarkers::backupServes()
{
    LogCapture log;
    // The main file exists but its JSON breaks off after the key, so this covers a failed parse,
    // not a missing file.
    QVERIFY(root->write("metkaoptions.txt", "{\"Fields\":"));
    QVERIFY(root->write("metkaoptions.txt.backup", namedFields));
    dMenu menu;
    menu.show();
    QVERIFY(press(menu, "bSettings,bFunctionMarker"));
    QCOMPARE(captions(menu).at(1), QStringLiteral("ПОЛЕ №2 | Марка"));
    QCOMPARE(markerLogs(log).size(), 1);
    QVERIFY(markerLogs(log).first().text.startsWith("Файл"));
    // The main file is written again from the backup's values.
    QCOMPARE(root->read("metkaoptions.txt"), namedFields);
    QCOMPARE(root->read("metkaoptions.txt.backup"), namedFields);
}

void tst_dmenumarkers::namesFromFile()
{
    LogCapture log;
    QVERIFY(root->write("metkaoptions.txt", namedFields));
    dMenu menu;
    menu.show();
    QVERIFY(press(menu, "bSettings,bFunctionMarker"));
    QCOMPARE(captions(menu),
        (QStringList {
            "ПОЛЕ №1 | Бригада", "ПОЛЕ №2 | Марка", "ПОЛЕ №3 | Плавка", "ПОЛЕ №4 | Пусто" }));
    QVERIFY(markerLogs(log).isEmpty());
    // Index 2 is field number 3, "Плавка", whose Type in the file is 3.
    QCOMPARE(listUserField.at(2)->type, 3);
}

void tst_dmenumarkers::oneFieldPagePerTouch()
{
    QVERIFY(root->write("metkaoptions.txt", namedFields));
    dMenu menu;
    menu.show();
    // Page 29 is entered twice before the touch on field 3. Were the button connected anew on each
    // entry, that one touch would open two field pages.
    QVERIFY(
        press(menu, "bSettings,bFunctionMarker,bBackFunctionMetka,bFunctionMarker,bUserField3"));
    QCOMPARE(menu.currentPage(), 9);
    QCOMPARE(menu.title(), QStringLiteral("ПОЛЕ №3"));
    const QList<metkaSettingsWidget*> pages = menu.findChildren<metkaSettingsWidget*>();
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages.first()->objectName(), QStringLiteral("metkaSettingsWidget"));
    QCOMPARE(
        pages.first()->findChild<QLineEdit*>("nameUserField")->text(), QStringLiteral("Плавка"));
    // Turns null when the page is destroyed, which lets the check below tell a deleted page from a
    // merely hidden one.
    QPointer<metkaSettingsWidget> page = pages.first();
    QTest::mouseClick(page->findChild<QAbstractButton*>("bBackMetkaSettings"), Qt::LeftButton);
    QCOMPARE(menu.currentPage(), 29);
    QCOMPARE(menu.title(), QStringLiteral("МЕТКИ"));
    flushDeletes();
    QVERIFY(!page);
    // Returning from a field page to page 29 keeps the four fields; only leaving page 29 empties
    // the list.
    QCOMPARE(listUserField.size(), 4);
}

void tst_dmenumarkers::renamedFieldOnItsButton()
{
    QVERIFY(root->write("metkaoptions.txt", namedFields));
    dMenu menu;
    menu.show();
    QVERIFY(press(menu, "bSettings,bFunctionMarker,bUserField2"));
    auto* page = menu.findChild<metkaSettingsWidget*>();
    QVERIFY(page);
    page->findChild<QLineEdit*>("nameUserField")->setText("Сталь");
    QTest::mouseClick(page->findChild<QAbstractButton*>("bApplyMetkaSettings"), Qt::LeftButton);
    QCOMPARE(menu.currentPage(), 9); // the page stays open
    QTest::mouseClick(page->findChild<QAbstractButton*>("bBackMetkaSettings"), Qt::LeftButton);
    QCOMPARE(captions(menu).at(1), QStringLiteral("ПОЛЕ №2 | Сталь"));
    QVERIFY(root->read("metkaoptions.txt").contains("Сталь"));
}

void tst_dmenumarkers::fieldsEmptyAfterBack()
{
    // With no file written first, the list still gets four entries, the unconfigured defaults.
    dMenu menu;
    menu.show();
    QVERIFY(press(menu, "bSettings,bFunctionMarker"));
    QCOMPARE(listUserField.size(), 4);
    QVERIFY(press(menu, "bBackFunctionMetka"));
    QCOMPARE(menu.currentPage(), 2);
    QCOMPARE(menu.title(), QStringLiteral("НАСТРОЙКИ"));
    QVERIFY(listUserField.isEmpty());
    // Leaving the menu from page 29 empties it too.
    QVERIFY(press(menu, "bFunctionMarker"));
    QCOMPARE(listUserField.size(), 4);
    QVERIFY(press(menu, "exitButton"));
    QVERIFY(listUserField.isEmpty());
}

void tst_dmenumarkers::markerScreenFromWorkPage_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("ВЫХОД") << false;
    QTest::newRow("Escape") << true;
}

void tst_dmenumarkers::markerScreenFromWorkPage()
{
    QFETCH(bool, escape);
    QVERIFY(root->write("metkaoptions.txt", namedFields));
    // One JSON object on one line, which gives the single table row expected below.
    QVERIFY(root->write(
        "metkaarchive.txt", "{\"ID\":\"1\",\"T\":\"10:00:00\",\"D\":\"15.12.2026\"}\n"));
    dMenu menu;
    menu.show();
    QVERIFY(press(menu, "bWork"));
    QStringList seenFields;
    // Stays -1 if the screen was never seen, which differs from an empty table.
    int rows = -1;
    QTimer poll;
    // The touch on bMetka returns only once the modal screen closes, so this timer, started
    // beforehand, must inspect and close it from within. At 20 ms a tick, about five ticks pass
    // before the rows load. The archive needs at least one row, or the screen is never closed
    // here.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* screen = qobject_cast<metkaCreatingDialog*>(QApplication::activeModalWidget());
        if (!screen)
            return;
        auto* list = screen->findChild<QTableWidget*>("twListMetka");
        if (list->rowCount() == 0)
            return; // the first load comes 100 ms later
        // Stopped before the closing key or click, so that no later tick handles the same screen
        // again.
        poll.stop();
        rows = list->rowCount();
        // The names are copied while the screen is open, because the list is empty once it has
        // closed.
        for (const Metka* f : qAsConst(listUserField))
            seenFields << f->name;
        if (escape)
            QTest::keyClick(screen, Qt::Key_Escape);
        else
            QTest::mouseClick(
                screen->findChild<QAbstractButton*>("bExitMetkaCreat"), Qt::LeftButton);
    });
    poll.start(20);
    QVERIFY(press(menu, "bMetka"));
    QCOMPARE(rows, 1);
    QCOMPARE(seenFields, (QStringList { "Бригада", "Марка", "Плавка", "Пусто" }));
    QVERIFY(listUserField.isEmpty());
    // Checked without flushDeletes(), so the screen must already be destroyed when the touch
    // returns.
    QVERIFY(menu.findChildren<metkaCreatingDialog*>().isEmpty());
    QCOMPARE(menu.currentPage(), 1);
}

QTEST_MAIN(tst_dmenumarkers)
#include "tst_dmenumarkers.moc"
