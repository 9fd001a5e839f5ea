// The menu's diagnostics pages: the module list captions, the controller
// information and the journal filter by category and level.
#include "Access/cExpertAccess.h"
#include "Core/cLogger.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "GUI/cMainScreenDialogs.h"
#include "GUI/dMenu.h"
#include "Grafika/wButtonStyled.h"
#include "LookupTable/cRegistersMap.h"
#include "Modules/cDevice.h"
#include "support/AccessRegistry.h"
#include "support/RegistryCleanup.h"
#include "support/TempRoot.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QtTest>

namespace {

// Clicks the buttons named in a comma-separated list from left to right. Each name is looked up
// only after the click before it, so a step may rely on what that click built or opened. An
// unknown name stops the run with false, but the clicks already made keep their effect. click()
// needs no visible window, yet it does nothing on a disabled button, and the result is still true
// then.
bool press(dMenu& menu, const QString& steps)
{
    for (const QString& name : steps.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        auto* button = menu.findChild<QAbstractButton*>(name);
        if (!button)
            return false;
        button->click();
    }
    return true;
}

QString label(dMenu& menu, const char* name)
{
    auto* l = menu.findChild<QLabel*>(QLatin1String(name));
    return l ? l->text() : QStringLiteral("<none>");
}

// Rows come from top to bottom, so comparing the result checks the order of the entries as well as
// their texts.
QStringList journal(dMenu& menu)
{
    QStringList lines;
    auto* list = menu.findChild<QListWidget*>(QStringLiteral("listWidget"));
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and around each data row, so a row
// starts with its own root folder, clock and login. The modules, the options and the logger are
// globals, which is why cleanup() has to put them back.
class tst_dmenudiagnostics : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void moduleCaptions_data();
    void moduleCaptions();
    void controllerInfo_data();
    void controllerInfo();
    void journalFilter_data();
    void journalFilter();
    void journalWithoutLog();
    void standardEditionSendsNoModeChange();
    void messagesWindowFromDiagnostics();

private:
    cDevice* addDevice(int slot, int type, bool online, bool announced);
    std::unique_ptr<TempRoot> root;
    // Owned here; cClock is handed just the raw pointer, so the instance must be unset before this
    // object is destroyed.
    std::unique_ptr<cManualClock> clock;
    // Counts parameter updates for the "deviceMode" register, summed over the modules made by
    // addDevice().
    int modeWrites = 0;
};

void tst_dmenudiagnostics::init()
{
    root = std::make_unique<TempRoot>();
    clock = std::make_unique<cManualClock>(QDateTime(QDate(2026, 12, 1), QTime(8, 0)));
    cClock::setInstance(clock.get());
    systemOptions.TypeRavelstock = 0;
    systemOptions.deviceMode = 0;
    // Level 255 lets the clicks on the diagnostics entry pass its rights check; journalFilter()
    // changes the login where the level matters.
    testAccess()->setPanelLogin({ QStringLiteral("ЗАВОД"), 255 });
    modeWrites = 0;
}

void tst_dmenudiagnostics::cleanup()
{
    // Windows go first, because an open menu still reads the modules and the clock that are
    // removed below.
    for (QWidget* w : QApplication::topLevelWidgets())
        delete w;
    // Objects given to deleteLater() wait for an event loop; handling their events here keeps them
    // from reaching into the next case.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    deleteRegistryObjects();
    // Some cases create no logger; deleting a null pointer does nothing. The reset to null keeps
    // the next case from seeing a deleted object.
    delete myLogger;
    myLogger = nullptr;
    // Unset before the reset below, so the global never points to a destroyed clock.
    cClock::setInstance(nullptr);
    clock.reset();
    testAccess()->setPanelLogin({ QStringLiteral("ОБЫЧНЫЙ"), 0 });
    systemOptions.TypeRavelstock = 0;
    systemOptions.deviceMode = 0;
    root.reset();
}

// Appends a module to listDevice. Its index there follows the order of the calls and not the slot:
// in controllerInfo() the third call, slot 3, becomes index 2.
cDevice* tst_dmenudiagnostics::addDevice(int slot, int type, bool online, bool announced)
{
    auto* device = new cDevice();
    device->setSlot(static_cast<unsigned char>(slot));
    device->deviceType = type;
    device->online = online;
    device->announced = announced;
    // The comparison yields 0 or 1, so updates of other registers leave the count as it is.
    connect(device, &cDevice::updateParam, this, [this](Transaction& t) {
        modeWrites += t.offset == cRegistersMap::getOffsetByName(QStringLiteral("deviceMode"));
    });
    // Taken once the module is fully set up, so a reader holding the same lock never finds it half
    // filled. It is released on return.
    cRankedLocker lock(&mListDev);
    listDevice.append(device);
    return device;
}

void tst_dmenudiagnostics::moduleCaptions_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    // The expected texts are for slot 3. Types 2, 1 and 7 show "ВКЛЮЧЕН" and a type name.
    QTest::newRow("8RP present") << 2 << true << true << "МОДУЛЬ РАСШИРЕНИЯ 3 | ВКЛЮЧЕН | 8RP"
                                 << true;
    QTest::newRow("4AI present") << 1 << true << true << "МОДУЛЬ РАСШИРЕНИЯ 3 | ВКЛЮЧЕН | 4AI"
                                 << true;
    QTest::newRow("TABLO present")
        << 7 << true << true << "МОДУЛЬ РАСШИРЕНИЯ 3 | ВКЛЮЧЕН | TABLO" << true;
    // A type without a name shows its number in brackets in place of the state, and the button
    // stays enabled.
    QTest::newRow("type 0") << 0 << true << true << "МОДУЛЬ РАСШИРЕНИЯ 3 | МОДУЛЬ (0)" << true;
    QTest::newRow("type 9") << 9 << true << true << "МОДУЛЬ РАСШИРЕНИЯ 3 | МОДУЛЬ (9)" << true;
    // Being online is not enough: until the module is announced, it reads as switched off and its
    // button is disabled.
    QTest::newRow("not yet confirmed")
        << 1 << true << false << "МОДУЛЬ РАСШИРЕНИЯ 3 | ОТКЛЮЧЕН" << false;
    QTest::newRow("gone") << 1 << false << false << "МОДУЛЬ РАСШИРЕНИЯ 3 | ОТКЛЮЧЕН" << false;
}

void tst_dmenudiagnostics::moduleCaptions()
{
    QFETCH(int, type);
    QFETCH(bool, online);
    QFETCH(bool, announced);
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    // Only slot 3 takes the row's values. The other five stay offline, so a caption put on the
    // wrong button shows up in the checks of buttons 1 and 6.
    for (int slot = 1; slot <= 6; ++slot) {
        if (slot == 3)
            addDevice(slot, type, online, announced);
        else
            addDevice(slot, 0, false, false);
    }
    dMenu menu;
    menu.show();
    QVERIFY(press(menu, "bDiagnost,bDevices"));
    auto* button = menu.findChild<wButtonStyled*>(QStringLiteral("bDevice3"));
    // Refreshed by the page's 500 ms timer (slot 1 starts with the form's
    // "ВКЛЮЧЕН | 4AI" sample text).
    QTRY_COMPARE(menu.findChild<wButtonStyled*>(QStringLiteral("bDevice1"))->text(),
        QStringLiteral("МОДУЛЬ РАСШИРЕНИЯ 1 | ОТКЛЮЧЕН"));
    // Button 1 has lost its sample text by now, which shows that the refresh has run, so button 3
    // needs no waiting of its own.
    QCOMPARE(button->text(), text);
    QCOMPARE(button->isEnabled(), enabled);
    QCOMPARE(menu.findChild<wButtonStyled*>(QStringLiteral("bDevice6"))->text(),
        QStringLiteral("МОДУЛЬ РАСШИРЕНИЯ 6 | ОТКЛЮЧЕН"));
    QCOMPARE(menu.findChild<wButtonStyled*>(QStringLiteral("bDevice6_2"))->text(),
        QStringLiteral("СЕТЕВОЙ МОДУЛЬ | ОТКЛЮЧЕН"));
}

void tst_dmenudiagnostics::controllerInfo_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("serial");
    QTest::addColumn<QString>("serialText");
    QTest::addColumn<QString>("type");
    // Serial numbers are filled with zeros to six digits: 12345 becomes "012345" and 7 becomes
    // "000007", while the seven digits of 1234567 are kept whole.
    QTest::newRow("five digits") << 0 << 12345 << "012345"
                                 << "РАВЕЛСТОК";
    QTest::newRow("seven digits") << 0 << 1234567 << "1234567"
                                  << "РАВЕЛСТОК";
    QTest::newRow("steel") << 1 << 7 << "000007"
                           << "РАВЕЛСТОК-СТАЛЬ";
}

void tst_dmenudiagnostics::controllerInfo()
{
    QFETCH(int, edition);
    QFETCH(int, serial);
    QFETCH(QString, serialText);
    QFETCH(QString, type);
    systemOptions.TypeRavelstock = edition;
    systemOptions.SN = serial;
    systemOptions.manufactureDate = QDate(2026, 3, 9);
    const QDateTime start(QDate(2026, 12, 1), QTime(8, 0));
    systemOptions.startTime = start;
    // 5400 seconds after the start is 1.5 hours, expected below as "1.50".
    clock->set(start.addSecs(5400));
    // Switched on before the menu exists, so the page's refresh timer follows advanceMSecs() and
    // the test needs no real waiting.
    clock->driveTimers(true);
    addDevice(1, 1, true, true);
    addDevice(2, 2, true, false); // counted here, though not yet confirmed
    // Offline at first, so the count starts at 2; it is switched on further down to bring it to 3.
    addDevice(3, 0, false, false);
    dMenu menu;
    QVERIFY(press(menu, "bDiagnost,bDevices,bDevicesMain"));
    QCOMPARE(menu.currentPage(), 26);
    QCOMPARE(label(menu, "proborType"), type);
    QCOMPARE(label(menu, "manufacturer"), QStringLiteral("ВАРДЕНБРУК"));
    // The web address the Modbus slave reports (the build's default), in
    // capitals.
    QCOMPARE(label(menu, "site"), QStringLiteral("VARDENBRUK.EXAMPLE"));
    QCOMPARE(label(menu, "serialNumberDevice"), serialText);
    QCOMPARE(label(menu, "serialDateManufacture"), QStringLiteral("09.03.2026"));
    QCOMPARE(label(menu, "softVersion"), QStringLiteral("1.184"));
    QCOMPARE(label(menu, "boardVersion"), QStringLiteral("2.0"));
    QCOMPARE(label(menu, "modbusVersion"), QStringLiteral("13.0"));
    QCOMPARE(label(menu, "extModbusVersion"), QStringLiteral("1.3"));
    QCOMPARE(label(menu, "boardModel"), QStringLiteral("ROC-3308B-CC+"));
    QCOMPARE(label(menu, "deviceState"), QStringLiteral("OK"));
    QCOMPARE(label(menu, "workingTime"), QStringLiteral("1.50"));
    QCOMPARE(label(menu, "countModules"), QStringLiteral("2"));
    // The 500 ms refresh follows the clock and the modules.
    clock->set(start.addSecs(3 * 3600 + 36));
    {
        cRankedLocker lock(&mListDev);
        listDevice.at(2)->online = true;
    }
    // The clock now stands 10836 seconds after the start, which is 3.01 hours. At 499 ms the
    // labels must still show the old values; one more millisecond completes the 500 ms period and
    // brings both new ones.
    clock->advanceMSecs(499);
    QCOMPARE(label(menu, "workingTime"), QStringLiteral("1.50"));
    QCOMPARE(label(menu, "countModules"), QStringLiteral("2"));
    clock->advanceMSecs(1);
    QCOMPARE(label(menu, "workingTime"), QStringLiteral("3.01"));
    QCOMPARE(label(menu, "countModules"), QStringLiteral("3"));
}

void tst_dmenudiagnostics::journalFilter_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("lines");
    const QString failure = QStringLiteral("01/12/26 08:00:01 | Ошибка записи");
    const QString entry = QStringLiteral("01/12/26 08:00:02 | Меню > Вход");
    const QString failure2 = QStringLiteral("02/12/26 09:10:00 | Отказ");
    // Levels 62 and 63 sit on both sides of the limit: the menu entry, category 4, appears from 63
    // on, while the two failures of category 0 appear at each level tested.
    QTest::newRow("ordinary") << 0 << QStringList { failure, failure2 };
    QTest::newRow("62") << 62 << QStringList { failure, failure2 };
    QTest::newRow("expert") << 63 << QStringList { failure, entry, failure2 };
    QTest::newRow("factory") << 255 << QStringList { failure, entry, failure2 };
}

void tst_dmenudiagnostics::journalFilter()
{
    QFETCH(int, level);
    QFETCH(QStringList, lines);
    // One fixture log: objects, an array line, garbage and other categories.
    const QByteArray log = QStringLiteral(
        "{\"T\":\"08:00:01\",\"D\":\"01/12/26\",\"M\":\"Ошибка записи\",\"S\":8,\"C\":0}\n"
        "{\"T\":\"08:00:02\",\"D\":\"01/12/26\",\"M\":\"Меню > Вход\",\"S\":2,\"C\":4}\n"
        "not json at all\n"
        "{\"T\":\"08:00:03\",\"D\":\"01/12/26\",\"M\":\"Уставка\",\"S\":1,\"C\":2}\n"
        "{\"T\":\"08:00:04\",\"D\":\"01/12/26\",\"M\":\"Без категории\",\"S\":1}\n"
        "[{\"T\":\"09:10:00\",\"D\":\"02/12/26\",\"M\":\"Отказ\",\"S\":8,\"C\":0},"
        "{\"T\":\"09:10:01\",\"D\":\"02/12/26\",\"M\":\"Старт\",\"S\":1,\"C\":5}]\n"
        "{\"T\":\"09:1\n")
                               .toUtf8();
    QVERIFY(root->write(QStringLiteral("Log.txt"), log));
    myLogger = new cLogger;
    testAccess()->setPanelLogin({ QStringLiteral("X"), static_cast<unsigned char>(level) });
    dMenu menu;
    // Diagnostics asks the setpoint right; the journal does not depend on it.
    testAccess()->setPanelLogin({ QStringLiteral("X"), 255 });
    QVERIFY(press(menu, "bDiagnost"));
    // Back to the level under test before the journal opens, since that is the level its filter
    // has to use.
    testAccess()->setPanelLogin({ QStringLiteral("X"), static_cast<unsigned char>(level) });
    QVERIFY(press(menu, "bListDiagnostics"));
    QCOMPARE(menu.title(), QStringLiteral("ЖУРНАЛ"));
    QCOMPARE(journal(menu), lines);
    QVERIFY(!menu.findChild<QLabel*>(QStringLiteral("load"))->isVisible());
    // Built anew on each opening, not added to.
    QVERIFY(press(menu, "bBackListDiagnostics,bListDiagnostics"));
    // Rows added to the old ones would give four lines instead of two at level 0.
    QCOMPARE(journal(menu), lines);
}

void tst_dmenudiagnostics::journalWithoutLog()
{
    // The root folder is new and holds no Log.txt, so the page has to open with an empty list.
    myLogger = new cLogger;
    dMenu menu;
    QVERIFY(press(menu, "bDiagnost,bListDiagnostics"));
    QVERIFY(journal(menu).isEmpty());
}

void tst_dmenudiagnostics::standardEditionSendsNoModeChange()
{
    addDevice(1, 1, true, true);
    {
        // The inner scope destroys this menu before the edition changes; the second menu is then
        // built under the steel edition.
        dMenu menu;
        QVERIFY(press(menu, "bDiagnost"));
        // The mode is set in the options even though no module is told about it.
        QCOMPARE(systemOptions.deviceMode, 1);
        QCOMPARE(modeWrites, 0);
    }
    // The steel edition puts its modules into diagnostics.
    systemOptions.TypeRavelstock = 1;
    {
        cRankedLocker lock(&mListDev);
        // The same module is reused, so its connection to the modeWrites counter stays in place.
        listDevice.first()->deviceType = 3;
    }
    dMenu menu;
    QVERIFY(press(menu, "bDiagnost"));
    // The count runs on from zero: entering diagnostics makes the first write, and leaving through
    // exitButton makes the second and sets the mode back to 0.
    QCOMPARE(modeWrites, 1);
    QVERIFY(press(menu, "exitButton"));
    QCOMPARE(modeWrites, 2);
    QCOMPARE(systemOptions.deviceMode, 0);
}

void tst_dmenudiagnostics::messagesWindowFromDiagnostics()
{
    dMenu menu;
    menu.show();
    // None registered: the entry does nothing.
    QVERIFY(press(menu, "bDiagnost,bLogEvents"));
    QCOMPARE(menu.currentPage(), 8);

    // Becomes null when the dialog is deleted, which is how the last check sees that the menu has
    // removed it.
    QPointer<QDialog> opened;
    QWidget* parentSeen = nullptr;
    cMainScreenDialogs::setMessagesDialog([&](QWidget* parent) {
        parentSeen = parent;
        opened = new QDialog(parent);
        // Fires once the dialog's own event loop runs and closes it there; otherwise the click on
        // bLogEvents would not return.
        QTimer::singleShot(0, opened.data(), &QDialog::accept);
        return opened.data();
    });
    QVERIFY(press(menu, "bLogEvents"));
    // The function refers to local variables of this test, so it is taken out before they go out
    // of scope.
    cMainScreenDialogs::setMessagesDialog({});
    QCOMPARE(parentSeen, &menu);
    QVERIFY(!opened); // deleted by the menu once closed
    QCOMPARE(menu.currentPage(), 8);
}

// Supplies main() with the QApplication that widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_dmenudiagnostics)
#include "tst_dmenudiagnostics.moc"
