// The event messages window: which events it lists and how, garbled log
// lines, the scroll to the newest event, the header of both editions and the
// way in from the menu's diagnostics page.
#include "Core/cLogger.h"
#include "Core/registry.h"
#include "GUI/cMainScreenDialogs.h"
#include "GUI/dMenu.h"
#include "GUI/dSettings.h"
#include "support/AccessRegistry.h"
#include "support/LogCapture.h"
#include "support/TempRoot.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QtTest>

namespace {

// Builds one log line as a JSON object ending in a newline, with kind as "S" and category as "C".
// The text goes in unescaped, so it must hold no quotes or backslashes.
QByteArray entry(const char* date, const char* time, const QString& text, int kind, int category)
{
    return QByteArray("{\"D\":\"") + date + "\",\"T\":\"" + time + "\",\"M\":\"" + text.toUtf8()
        + "\",\"S\":" + QByteArray::number(kind) + ",\"C\":" + QByteArray::number(category) + "}\n";
}

// Returns the rows from top to bottom as shown, so a comparison checks their order as well as
// their text.
QStringList lines(dSettings& window)
{
    QStringList out;
    auto* list = window.findChild<QListWidget*>(QStringLiteral("listWidget"));
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace

class tst_messageswindow : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        root = std::make_unique<TempRoot>();
        systemOptions.TypeRavelstock = 0;
        testAccess();
    }
    // Runs after a failed test too, so neither the dialog factory nor the steel edition carries
    // over into the next test.
    void cleanup()
    {
        cMainScreenDialogs::setMessagesDialog({});
        systemOptions.TypeRavelstock = 0;
        root.reset();
    }
    void listsOperatorEvents();
    void longLogScrollsToNewest();
    void missingLogIsEmpty();
    void header_data();
    void header();
    void openedFromDiagnostics();

private:
    std::unique_ptr<TempRoot> root;
};

void tst_messageswindow::listsOperatorEvents()
{
    QByteArray log;
    log += entry("01/03/26", "10:00:00", QStringLiteral("Ошибка записи"), 8, 0);
    log += entry("01/03/26", "10:00:01", QStringLiteral("Меню > Вход"), 2, 4);
    log += entry("01/03/26", "10:00:02", QStringLiteral("Уставка 1 | Сработка"), 1, 2);
    // A line that can't be parsed is skipped without ending the reading: the entries after it must
    // still be listed.
    log += "garbled {\"D\":\n";
    log += entry("01/03/26", "10:00:03", QStringLiteral("Добавлена группа"), 2, 3);
    // The event sits inside an array after a plain number, and is still expected in the list.
    log += "[1, {\"D\":\"02/03/26\",\"T\":\"11:00:00\",\"M\":\"в массиве\",\"S\":2,\"C\":1}]\n";
    log += entry("02/03/26", "11:00:05", QStringLiteral("Модуль 2 отключен"), 2, 5);
    QVERIFY(root->write(QStringLiteral("Log.txt"), log));
    LogCapture capture; // myLogger reading ./Log.txt of the root

    dSettings window;
    window.show();
    // The busy animation shows until the list is filled, half a second later.
    QVERIFY(window.findChild<QLabel*>(QStringLiteral("load"))->isVisible());
    QVERIFY(lines(window).isEmpty());
    QTRY_VERIFY(!window.findChild<QLabel*>(QStringLiteral("load"))->isVisible());
    // Four of the seven lines remain, in file order. The error with S 8 and C 0 and the menu entry
    // with S 2 and C 4 are left out, while S 2 with C 1, 3 or 5 is listed. A " | " within the
    // message is kept as it is.
    QCOMPARE(lines(window),
        (QStringList { "01/03/26 10:00:02 | Уставка 1 | Сработка",
            "01/03/26 10:00:03 | Добавлена группа", "02/03/26 11:00:00 | в массиве",
            "02/03/26 11:00:05 | Модуль 2 отключен" }));
    QCOMPARE(window.windowTitle(), QStringLiteral("СООБЩЕНИЯ"));
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("nameSubMenu"))->text(),
        QStringLiteral("СООБЩЕНИЯ"));
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("label_13"))->text(),
        QStringLiteral("ВРЕМЯ                ЗНАЧЕНИЕ"));
    QTest::mouseClick(
        window.findChild<QAbstractButton*>(QStringLiteral("exitButton")), Qt::LeftButton);
    QVERIFY(!window.isVisible());
}

void tst_messageswindow::longLogScrollsToNewest()
{
    QByteArray log;
    // 300 rows are meant to be far more than the list can show at once, so that it has to scroll.
    for (int i = 0; i < 300; ++i)
        log += entry("01/03/26", "10:00:00", QStringLiteral("событие %1").arg(i), 2, 3);
    QVERIFY(root->write(QStringLiteral("Log.txt"), log));
    LogCapture capture;
    dSettings window;
    window.show();
    QTRY_COMPARE(lines(window).size(), 300);
    auto* bar = window.findChild<QListWidget*>(QStringLiteral("listWidget"))->verticalScrollBar();
    // Waits for a real scroll range first. With a maximum of 0 the comparison below would hold at
    // 0 without any scrolling.
    QTRY_VERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
}

void tst_messageswindow::missingLogIsEmpty()
{
    LogCapture capture;
    // Removed after the capture is set up, so no log is there when the window opens, whatever was
    // there before. The result is not checked, since the file may not exist.
    QFile::remove(root->file(QStringLiteral("Log.txt")));
    dSettings window;
    window.show();
    QTRY_VERIFY(!window.findChild<QLabel*>(QStringLiteral("load"))->isVisible());
    QVERIFY(lines(window).isEmpty());
}

void tst_messageswindow::header_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("text");
    QTest::newRow("standard") << 0 << "РАВЕЛСТОК\nVer. 1.184";
    QTest::newRow("steel") << 1 << "РАВЕЛСТОК-\nСТАЛЬ\nVer. 1.184S";
}

void tst_messageswindow::header()
{
    QFETCH(int, edition);
    QFETCH(QString, text);
    // Set before the window is built, because the header is checked right after construction,
    // without showing the window. cleanup() puts the standard edition back.
    systemOptions.TypeRavelstock = edition;
    dSettings window;
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("name"))->text(), text);
    QVERIFY(!window.findChild<QLabel*>(QStringLiteral("date_time"))->text().isEmpty());
}

void tst_messageswindow::openedFromDiagnostics()
{
    QVERIFY(root->write(
        QStringLiteral("Log.txt"), entry("01/03/26", "10:00:00", QStringLiteral("x"), 2, 5)));
    LogCapture capture;
    // As the program registers it.
    cMainScreenDialogs::setMessagesDialog([](QWidget* parent) { return new dSettings(parent); });
    dMenu menu;
    menu.show();
    QStringList seen;
    // The menu's slot opens the window modally and returns only once it is closed. This function
    // is therefore queued first and runs in the window's event loop, where it waits for the one
    // row, copies it and closes the window.
    QTimer::singleShot(0, [&] {
        if (auto* w = qobject_cast<dSettings*>(QApplication::activeModalWidget())) {
            QTRY_COMPARE(lines(*w).size(), 1);
            seen = lines(*w);
            w->close();
        }
    });
    QMetaObject::invokeMethod(&menu, "on_bLogEvents_clicked");
    // If the window never opened, seen is still empty and this comparison fails.
    QCOMPARE(seen, QStringList { "01/03/26 10:00:00 | x" });
    // The closed window must not stay behind as a child of the menu, or each opening would add
    // another.
    QVERIFY(!menu.findChild<dSettings*>());
}

QTEST_MAIN(tst_messageswindow)
#include "tst_messageswindow.moc"
