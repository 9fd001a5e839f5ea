/*
 * Tests the page that edits the factory parameters: edition, serial number, date of manufacture
 * and Modbus role. Each editing test puts a known Factory into the global systemOptions, builds
 * the page, changes widgets and clicks apply or back, then compares the options in memory and
 * often factoryparams.txt. The options must be set before the page is built, as the form is
 * expected to show them from the start. init keeps the previous values and cleanup restores them,
 * so tests do not affect one another. Further tests cover the fixed form, the touch keyboard and
 * the menu that hosts the page.
 */
#include "Access/cExpertAccess.h"
#include "Access/cPermissionPrompt.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "GUI/dMenu.h"
#include "GUI/factorySetWidget.h"
#include "GUI/keyboard.h"
#include "Settings/cFactoryParamsFile.h"
#include "support/AccessRegistry.h"
#include "support/DecliningPrompt.h"
#include "support/LogCapture.h"
#include "support/TempRoot.h"
#include "support/TouchKeys.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include <memory>

namespace {

// Collects messages as "title|text" in place of the page's own way of showing them, so a test can
// check that none came up.
class TestPage : public factorySetWidget
{
public:
    using factorySetWidget::factorySetWidget;
    QStringList infos;

protected:
    void showInformation(const QString& title, const QString& text) override
    {
        infos << title + "|" + text;
    }
};

// Filled by position in braces, and three of the four members are int. Swapping two of them would
// still compile and silently mix up the values, so the order must match current() and each call of
// set().
struct Factory
{
    int edition;
    int serial;
    QDate made;
    int role;
};

// Takes the snapshot that set() can later write back; a field added to one must be added to the
// other, or cleanup will not restore it.
Factory current()
{
    return { systemOptions.TypeRavelstock, systemOptions.SN, systemOptions.manufactureDate,
        systemOptions.TypeModbusRTU };
}

void set(const Factory& f)
{
    systemOptions.TypeRavelstock = f.edition;
    systemOptions.SN = f.serial;
    systemOptions.manufactureDate = f.made;
    systemOptions.TypeModbusRTU = f.role;
}

} // namespace

// The tests share the global options and the panel login, so each one relies on init and cleanup
// running around it.
class tst_factorysetwidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void storedShownStored_data();
    void storedShownStored();
    void backStoresNothing();
    void levelCheckedAgainAtApply();
    void failedWriteStillCloses();
    void formAndHiddenPairs();
    void keyboardOnPressTypesTheSerialNumber();
    void menuHostsThePage();

private:
    std::unique_ptr<TempRoot> m_root;
    std::unique_ptr<LogCapture> m_log;
    Factory m_saved {};
};

void tst_factorysetwidget::init()
{
    // Has to come before a test calls set(), or cleanup would restore test data.
    m_saved = current();
    m_root = std::make_unique<TempRoot>();
    m_log = std::make_unique<LogCapture>();
    testAccess()->addPasswords({});
    // Level 255 may change everything on this page; the test about rights lowers it after the page
    // is built.
    testAccess()->setPanelLogin({ QStringLiteral("ЗАВОД"), 255 });
}

void tst_factorysetwidget::cleanup()
{
    // The prompt a test installs is a local object and is already destroyed here, also when the
    // test ended early at a failed check.
    cPermissionPrompt::install(nullptr);
    testAccess()->setPanelLogin({ cExpertAccess::ordinaryName(), 0 });
    m_log.reset();
    m_root.reset();
    set(m_saved);
}

// Each row lists the stored values, the values shown, and the date as written to the file. The
// form limits what it shows: serials to 0 to 999999, dates to 1 May 2020 to 31 December 2050, and
// a missing date becomes the earliest one. Apply then stores the limited value, so 1234567 comes
// back as 999999.
void tst_factorysetwidget::storedShownStored_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("serial");
    QTest::addColumn<QDate>("made");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("shownEdition");
    QTest::addColumn<int>("shownSerial");
    QTest::addColumn<QString>("shownDate");
    QTest::addColumn<int>("shownRole");
    QTest::addColumn<QString>("storedDate");
    // Day 9 and month 7 differ, so a swap of the two between the shown and the stored format would
    // be noticed.
    QTest::newRow("steel, master") << 1 << 123456 << QDate(2023, 7, 9) << 2 << 1 << 123456
                                   << "09.07.2023" << 2 << "2023.07.09";
    QTest::newRow("standard, slave")
        << 0 << 1 << QDate(2020, 5, 1) << 1 << 0 << 1 << "01.05.2020" << 1 << "2020.05.01";
    QTest::newRow("serial above 999999") << 0 << 1234567 << QDate(2024, 1, 31) << 0 << 0 << 999999
                                         << "31.01.2024" << 0 << "2024.01.31";
    QTest::newRow("negative serial")
        << 0 << -5 << QDate(2024, 1, 31) << 0 << 0 << 0 << "31.01.2024" << 0 << "2024.01.31";
    QTest::newRow("date before 2020-05-01")
        << 0 << 7 << QDate(2019, 12, 31) << 0 << 0 << 7 << "01.05.2020" << 0 << "2020.05.01";
    QTest::newRow("date after 2050")
        << 0 << 7 << QDate(2051, 1, 1) << 0 << 0 << 7 << "31.12.2050" << 0 << "2050.12.31";
    QTest::newRow("no date") << 0 << 7 << QDate() << 0 << 0 << 7 << "01.05.2020" << 0
                             << "2020.05.01";
    // Neither combo has an entry for these numbers, so both show index -1, and apply stores that
    // -1 in place of 5 and 3.
    QTest::newRow("edition and role outside the combos")
        << 5 << 8 << QDate(2025, 2, 3) << 3 << -1 << 8 << "03.02.2025" << -1 << "2025.02.03";
}

void tst_factorysetwidget::storedShownStored()
{
    QFETCH(int, edition);
    QFETCH(int, serial);
    QFETCH(QDate, made);
    QFETCH(int, role);
    QFETCH(int, shownEdition);
    QFETCH(int, shownSerial);
    QFETCH(QString, shownDate);
    QFETCH(int, shownRole);
    QFETCH(QString, storedDate);
    set({ edition, serial, made, role });
    TestPage page;
    QCOMPARE(page.objectName(), QStringLiteral("factorySettingsWidget"));
    QCOMPARE(page.findChild<QComboBox*>("comboTypeRavelstock")->currentIndex(), shownEdition);
    QCOMPARE(page.findChild<QSpinBox*>("SN")->value(), shownSerial);
    QCOMPARE(page.findChild<QDateEdit*>("assemblyDate")->text(), shownDate);
    QCOMPARE(page.findChild<QComboBox*>("comboModbusRTU")->currentIndex(), shownRole);

    // Nothing is edited before the click, so a difference from the row's input can only come from
    // the form's own limits.
    QSignalSpy back(&page, SIGNAL(back()));
    page.findChild<QPushButton*>("bApply")->click();
    QCOMPARE(back.count(), 1);
    QCOMPARE(systemOptions.TypeRavelstock, shownEdition);
    QCOMPARE(systemOptions.SN, shownSerial);
    QCOMPARE(systemOptions.manufactureDate, QDate::fromString(storedDate, "yyyy.MM.dd"));
    QCOMPARE(systemOptions.TypeModbusRTU, shownRole);

    // The raw JSON is checked first, which fixes the key names and the date format; reading
    // through cFactoryParamsFile then shows that the program accepts its own file. toInt() gives 0
    // for a missing key, so it is the first row, with 1, 123456 and 2, that proves the numbers are
    // written.
    const QJsonObject file = QJsonDocument::fromJson(m_root->read("factoryparams.txt")).object();
    QCOMPARE(file.value("TypeRavelstock").toInt(), shownEdition);
    QCOMPARE(file.value("SN").toInt(), shownSerial);
    QCOMPARE(file.value("manufactureDate").toString(), storedDate);
    QCOMPARE(file.value("TypeModbusRTU").toInt(), shownRole);
    cSystemOptions read;
    QCOMPARE(cFactoryParamsFile::read("./factoryparams.txt", &read), 0);
    QCOMPARE(read.SN, shownSerial);
    QVERIFY(page.infos.isEmpty());
}

// All four fields are changed so that a store of even one would be seen. Leaving by the back
// button emits the same back signal as a successful apply, so the signal alone cannot tell them
// apart; the options and the absent file do.
void tst_factorysetwidget::backStoresNothing()
{
    set({ 0, 42, QDate(2022, 2, 2), 0 });
    TestPage page;
    page.findChild<QComboBox*>("comboTypeRavelstock")->setCurrentIndex(1);
    page.findChild<QSpinBox*>("SN")->setValue(777);
    page.findChild<QDateEdit*>("assemblyDate")->setDate(QDate(2030, 3, 3));
    page.findChild<QComboBox*>("comboModbusRTU")->setCurrentIndex(2);
    QSignalSpy back(&page, SIGNAL(back()));
    page.findChild<QPushButton*>("bBack")->click();
    QCOMPARE(back.count(), 1);
    QCOMPARE(systemOptions.TypeRavelstock, 0);
    QCOMPARE(systemOptions.SN, 42);
    QCOMPARE(systemOptions.manufactureDate, QDate(2022, 2, 2));
    QCOMPARE(systemOptions.TypeModbusRTU, 0);
    QVERIFY(!QFileInfo::exists(m_root->file("factoryparams.txt")));
}

void tst_factorysetwidget::levelCheckedAgainAtApply()
{
    // The menu showed the page to the factory; the panel's user is now
    // quality control (127), who may not set the edition.
    set({ 0, 42, QDate(2022, 2, 2), 0 });
    // The page is built while the login is still 255 and the level drops afterwards. A check made
    // only on opening would let this apply through.
    TestPage page;
    testAccess()->setPanelLogin({ QStringLiteral("ОТК"), 127 });
    DecliningPrompt prompt;
    cPermissionPrompt::install(&prompt);
    page.findChild<QComboBox*>("comboTypeRavelstock")->setCurrentIndex(1);
    page.findChild<QSpinBox*>("SN")->setValue(9);
    QSignalSpy back(&page, SIGNAL(back()));
    page.findChild<QPushButton*>("bApply")->click();
    // The user is asked once, and after the refusal the page stays open with neither the edition
    // nor the serial number stored.
    QCOMPARE(prompt.asked, 1);
    QCOMPARE(back.count(), 0);
    QCOMPARE(systemOptions.TypeRavelstock, 0);
    QCOMPARE(systemOptions.SN, 42);
    QVERIFY(!QFileInfo::exists(m_root->file("factoryparams.txt")));
}

void tst_factorysetwidget::failedWriteStillCloses()
{
    // Creating a directory under the file's name, with an entry inside, makes the write fail.
    QVERIFY(QDir().mkpath(m_root->file("factoryparams.txt") + "/x"));
    set({ 0, 42, QDate(2022, 2, 2), 0 });
    TestPage page;
    page.findChild<QSpinBox*>("SN")->setValue(43);
    QSignalSpy back(&page, SIGNAL(back()));
    page.findChild<QPushButton*>("bApply")->click();
    QCOMPARE(back.count(), 1);
    // The options change in memory before or despite the failed write, and the page still closes;
    // the log carries the error.
    QCOMPARE(systemOptions.SN, 43);
    QVERIFY(m_log->contains("Ошибка записи в файл конфигурации./factoryparams.txt", 8, 0));
}

void tst_factorysetwidget::formAndHiddenPairs()
{
    TestPage page;
    auto* edition = page.findChild<QComboBox*>("comboTypeRavelstock");
    QCOMPARE(edition->itemText(0), QStringLiteral("РАВЕЛСТОК"));
    QCOMPARE(edition->itemText(1), QStringLiteral("РАВЕЛСТОК-СТАЛЬ"));
    auto* role = page.findChild<QComboBox*>("comboModbusRTU");
    QCOMPARE(role->count(), 3);
    QCOMPARE(role->itemText(0), QStringLiteral("ОТКЛ."));
    QCOMPARE(role->itemText(2), QStringLiteral("Master"));
    auto* date = page.findChild<QDateEdit*>("assemblyDate");
    QCOMPARE(date->displayFormat(), QStringLiteral("dd.MM.yyyy"));
    QCOMPARE(date->locale(), QLocale(QLocale::Russian, QLocale::Russia));
    QCOMPARE(date->calendarWidget()->locale(), QLocale(QLocale::Russian, QLocale::Russia));
    QCOMPARE(page.findChild<QSpinBox*>("SN")->maximum(), 999999);
    // The page is not shown in this test, so isVisible() would be false for every widget.
    // isHidden() is true just for those that would stay hidden when the page is shown. The name is
    // passed on so that a failure says which one.
    for (const char* name :
        { "comboModbusMaster", "labelModbusMaster", "comboModbusSlave", "labelModbusSlave" })
        QVERIFY2(page.findChild<QWidget*>(name)->isHidden(), name);

    // The hidden pair: master on takes RS-485 out of the slave's choices.
    auto* master = page.findChild<QComboBox*>("comboModbusMaster");
    auto* slave = page.findChild<QComboBox*>("comboModbusSlave");
    // RS-485 is selected first, so that the master takes away the very entry in use. The list
    // shrinks from 3 to 2 and the selection moves from index 2 to 1; switching the master off
    // brings the entry back at the end.
    slave->setCurrentIndex(2);
    master->setCurrentIndex(1);
    QCOMPARE(slave->count(), 2);
    QCOMPARE(slave->currentIndex(), 1);
    master->setCurrentIndex(0);
    QCOMPARE(slave->count(), 3);
    QCOMPARE(slave->itemText(2), QStringLiteral("RS-485(RTU)"));
}

void tst_factorysetwidget::keyboardOnPressTypesTheSerialNumber()
{
    set({ 0, 42, QDate(2022, 2, 2), 0 });
    TestPage page;
    page.show();
    // The window must be on screen before it can be pressed and open the keyboard over itself.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* sn = page.findChild<QSpinBox*>("SN");
    QLineEdit* field = sn->findChild<QLineEdit*>();
    int opened = 0;
    // The keyboard is modal, so mousePress does not return until it is closed. The typing is
    // therefore queued beforehand and runs inside the keyboard's event loop.
    QTimer::singleShot(0, [&] {
        auto* kb = qobject_cast<keyboard*>(QApplication::activeModalWidget());
        // On failure QVERIFY leaves only the lambda, so the test itself would carry on. The opened
        // counter makes that visible outside.
        QVERIFY(kb);
        ++opened;
        // Two backspaces remove the "42" the keyboard starts with, so the result is 5150 and not
        // 425150.
        TouchKeys::tap(kb->findChild<QPushButton*>("backspaceButton"));
        TouchKeys::tap(kb->findChild<QPushButton*>("backspaceButton"));
        QVERIFY(TouchKeys::type(kb, "5150"));
        TouchKeys::tap(kb->findChild<QPushButton*>("pushButton_13"));
    });
    QTest::mousePress(field, Qt::LeftButton, {}, field->rect().center());
    // Checked before the release is sent, which shows that the press alone opens the keyboard.
    QCOMPARE(opened, 1);
    QTest::mouseRelease(field, Qt::LeftButton, {}, field->rect().center());
    QCOMPARE(sn->value(), 5150);

    // Text the box does not take leaves its value.
    QTimer::singleShot(0, [&] {
        auto* kb = qobject_cast<keyboard*>(QApplication::activeModalWidget());
        QVERIFY(kb);
        QVERIFY(TouchKeys::type(kb, "abc"));
        TouchKeys::tap(kb->findChild<QPushButton*>("pushButton_13"));
    });
    // Letters are not a number the spin box can take, so it must keep 5150 and not fall to 0 or to
    // its minimum.
    QTest::mousePress(field, Qt::LeftButton, {}, field->rect().center());
    QTest::mouseRelease(field, Qt::LeftButton, {}, field->rect().center());
    QCOMPARE(sn->value(), 5150);
}

void tst_factorysetwidget::menuHostsThePage()
{
    dMenu menu;
    // Calls the slot by its name, as the button would; a slot that no longer exists gives false.
    QVERIFY(QMetaObject::invokeMethod(&menu, "on_bOptions_clicked"));
    QCOMPARE(menu.title(), QStringLiteral("ЗАВ. ПАРАМ."));
    QPointer<QWidget> hosted = menu.hostedWidget();
    QVERIFY(hosted);
    // The exact class name is compared, which a subclass would not pass. The object name differs
    // from it and is checked separately.
    QCOMPARE(hosted->metaObject()->className(), "factorySetWidget");
    QCOMPARE(hosted->objectName(), QStringLiteral("factorySettingsWidget"));
    hosted->findChild<QPushButton*>("bBack")->click();
    QCOMPARE(menu.currentPage(), int(dMenu::PageSystem));
    QCOMPARE(menu.title(), QStringLiteral("СИСТЕМА"));
    // The page may be deleted only after its own button's click has been handled, so the event
    // loop has to run before the QPointer turns null.
    QTRY_VERIFY(!hosted);
}

// The include after this brings in the moc code for the Q_OBJECT class defined above.
QTEST_MAIN(tst_factorysetwidget)
#include "tst_factorysetwidget.moc"
