// The service menu driven by object name: the thirty pages, every forward and
// back step with its title, who sees which entry, the login, the exit's
// effects and the hosting of other subsystems' pages on page 9.
#include "Access/cExpertAccess.h"
#include "Access/cPermissionPrompt.h"
#include "Channels/cRelay.h"
#include "Channels/cSteel.h"
#include "Core/registry.h"
#include "GUI/cMenuPages.h"
#include "GUI/dMenu.h"
#include "GUI/keyboard.h"
#include "Grafika/wButtonStyled.h"
#include "LookupTable/cRegistersMap.h"
#include "Modules/cDevice.h"
#include "support/AccessRegistry.h"
#include "support/RegistryCleanup.h"
#include "support/TempRoot.h"
#include "support/TouchSteps.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QStackedWidget>
#include <QtTest>

namespace {

// The login the menu falls back to: level 0, so no right bit is set. cleanup() restores it, and
// the tests of a failed login, a cancelled login and the exit compare the panel login with it.
const cExpertAccess::Login ordinary { QStringLiteral("ОБЫЧНЫЙ"), 0 };

// Carries out pending deleteLater() calls at once, without going back to an event loop. A QPointer
// checked before and after this call tells a deferred deletion from one done on the spot.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Gives null when no button has this name. The callers use the result unchecked, so pass only
// names the menu is known to contain.
QAbstractButton* entry(dMenu& menu, const QString& name)
{
    return menu.findChild<QAbstractButton*>(name);
}

// Presses the entries one after another (hidden ones too: a hidden entry is
// what the visibility table decides, not this walk).
bool press(dMenu& menu, const QString& steps)
{
    return TouchSteps::press(&menu, steps);
}

// True only for an existing widget that is not hidden itself. A missing widget gives false as
// well, so a name expected to be hidden has to be spelled exactly: absent and hidden look the same
// here.
bool shown(dMenu& menu, const QString& name)
{
    // isHidden() and not isVisible(): many tests never show the menu, and entries sit on stack
    // pages that are not current. isVisible() would be false for all of those, whatever the
    // visibility rules decided.
    QWidget* w = menu.findChild<QWidget*>(name);
    return w && !w->isHidden();
}

// A page of another subsystem as the menu sees it.
class StandInPage : public QWidget
{
    Q_OBJECT
public:
    // Has the parameters a page creator receives, parent and number, so the creator lambdas in the
    // tests can pass both straight through.
    explicit StandInPage(QWidget* parent, int number = 0)
        : QWidget(parent)
        , number(number)
    {
    }
    // What the menu handed to the creator: the slot for a module page, 0 for the other pages in
    // hosting_data().
    int number;
    // Counts how often ownBackHandler() got past its own signal; 1 proves that the handler ran to
    // its end.
    int afterBack = 0;

public slots:
    // The page's own back button: leaves, then still touches its members.
    void ownBackHandler()
    {
        // The menu takes the page down inside this emission. The two statements below still write
        // to the object, so it has to outlive the signal.
        emit back();
        ++afterBack;
        setProperty("left", true);
    }

signals:
    void back();
    // While the page is hosted, the menu passes this on as signalToWorker;
    // slotModulePagePassesSignals() checks that it stops after back().
    void signalToParent(Transaction& t);
    // Comes out of the menu as signalRestartLocalModbus, under the same condition as
    // signalToParent.
    void updateEnd();
};

// Replaces the password entry with a fixed answer, so a login runs through without a modal
// keyboard blocking the test. loginCancelledOnKeyboard() uses the plain dMenu to go through the
// real one.
class PasswordMenu : public dMenu
{
public:
    using dMenu::dMenu;
    QString password;
    // Number of times the menu wanted a password; login() expects exactly one per press of
    // bExpert.
    int asked = 0;

protected:
    QString enterPassword() override
    {
        ++asked;
        return password;
    }
};

// A copy of the parts of a transaction the tests compare. The signals hand over a Transaction by
// reference, so its values are taken inside the handler; of the data only word 0 is kept.
struct Recorded
{
    dir_t dir;
    unsigned char slot;
    unsigned short offset;
    quint16 word;
};

// Agrees to let another user step in and supplies that user's password. It is installed by
// pointer, so it has to stay alive as long as the menu may ask.
class AlwaysYes : public cPermissionPrompt
{
public:
    QString password;
    bool askForOtherUser() override { return true; }
    QString askPassword() override { return password; }
    // Dropped without a dialog; the tests read a refusal from the page, the mode and the login.
    void showError(const QString&) override { }
};

} // namespace

// Each test builds its own menu over state that all of them share: systemOptions, the panel login,
// the device, relay and steel lists, and the page creators. init() sets the starting values and
// cleanup() puts them back, so a test may change any of these without upsetting the next one.
// Signals are recorded in two places: moduleWrites for what the devices emit, a local toWorker
// list for what the menu itself emits.
class tst_dmenunavigation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pagesInStackOrder();
    void steps_data();
    void steps();
    void titlesOnOneLine_data();
    void titlesOnOneLine();
    void liveTimers();
    void visibility_data();
    void visibility();
    void outputsByModules();
    void login_data();
    void login();
    void loginCancelledOnKeyboard();
    void refusedRights();
    void exitEffects();
    void exitWithNothingChanged();
    void hosting_data();
    void hosting();
    void slotModulePagePassesSignals();
    void pageWithoutClass();
    void pageLeavesFromItsOwnHandler();

private:
    cDevice* addDevice(int slot, int type, bool online);
    std::unique_ptr<TempRoot> root;
    // Filled by every device from addDevice(), in order of emission across all slots.
    // exitEffects() relies on that order.
    QList<Recorded> moduleWrites;
};

void tst_dmenunavigation::initTestCase()
{
    // Set once for the whole run, since cleanup() leaves the verifiers and the added user alone.
    // The passwords here are the ones that login(), refusedRights() and exitEffects() type in.
    cExpertAccess::BuiltInVerifiers v;
    v.factory = cExpertAccess::makeVerifier(QStringLiteral("factory-pass"));
    v.quality = cExpertAccess::makeVerifier(QStringLiteral("quality-pass"));
    v.expert = cExpertAccess::makeVerifier(QStringLiteral("expert-pass"));
    cExpertAccess::setBuiltInVerifiers(v);
    cExpertAccess::UserMap users;
    // 63 is 0x3F, the six low bits: just enough for bLock, but neither for bAllChannelSettings nor
    // for the entries that need 255.
    users.insert(QStringLiteral("ivanov-pass"), { QStringLiteral("ИВАНОВ"), 63 });
    testAccess()->addPasswords(users);
}

void tst_dmenunavigation::init()
{
    root = std::make_unique<TempRoot>();
    systemOptions.TypeRavelstock = 0;
    systemOptions.TypeModbusRTU = 0;
    systemOptions.deviceMode = 0;
    // Full level by default, so rights do not stop the walks that are about pages and titles.
    // Tests about rights set a login of their own.
    testAccess()->setPanelLogin({ QStringLiteral("ЗАВОД"), 255 });
    moduleWrites.clear();
}

// Also runs after a failed test. QVERIFY and QCOMPARE leave the test function early, so everything
// a test may have changed is reset here and not at the end of the test.
void tst_dmenunavigation::cleanup()
{
    // Widgets go first, then their deferred deletions, and only afterwards the registry objects,
    // so no menu or page is left over that could still look at a device or relay being deleted.
    for (QWidget* w : QApplication::topLevelWidgets())
        delete w;
    flushDeletes();
    // refusedRights() installs a local object that is gone by now; the pointer to it must not stay
    // behind.
    cPermissionPrompt::install(nullptr);
    for (const char* name : { "analizWidget", "CountersValueWidget", "graphSettingsWidget",
             "SendModbusTransactionWidget", "dateTimeWidget", "factorySettingsWidget",
             "ProtectionSettingsWidget", "extDriveWidget", "ethernetSettingsWidget",
             "extModbusWidget", "modbusMasterSettingsWidget", "slotInfoWidget" })
        cMenuPages::setCreator(QLatin1String(name), {});
    deleteRegistryObjects();
    testAccess()->setPanelLogin(ordinary);
    systemOptions.TypeRavelstock = 0;
    systemOptions.TypeModbusRTU = 0;
    systemOptions.deviceMode = 0;
    // Dropped last, after the widgets and registry objects of the test are gone.
    root.reset();
}

// Puts a module into listDevice and records its writes. The returned pointer is the listed object
// itself, so a test can read its type back later. Modules are appended, so the order of the calls
// is the index in the list.
cDevice* tst_dmenunavigation::addDevice(int slot, int type, bool online)
{
    auto* device = new cDevice();
    device->setSlot(static_cast<unsigned char>(slot));
    device->deviceType = type;
    device->online = online;
    // Gives each slot its own identifier: slot 2 gets 33 to 44, slot 3 gets 49 to 60. Twelve bytes
    // fit in the step of 16, so slots never overlap. login() computes the expected access answer
    // from these bytes.
    for (int i = 0; i < 12; ++i)
        device->uniqueId[i] = static_cast<unsigned char>(slot * 16 + i + 1);
    // Connected before the device enters the list, so no write can slip past the record.
    connect(device, &cDevice::updateParam, this, [this](Transaction& t) {
        moduleWrites.append({ t.dir, t.slot, t.offset, t.word(0) });
    });
    // listDevice is changed only under mListDev. The lock is held until the return, so callers
    // must not already hold it.
    cRankedLocker lock(&mListDev);
    listDevice.append(device);
    return device;
}

void tst_dmenunavigation::pagesInStackOrder()
{
    // The position in this list is the page number used throughout: index 9 is the host page for
    // other subsystems, index 27 is where bAllChannelSettings leads. Inserting a page in the
    // middle shifts the numbers in steps_data() and hosting_data().
    const QStringList names = { "mainMenu", "work", "settings", "system", "inputs", "channels",
        "applications", "pageUstavki", "diagnost", "pageEmptyTemplateWidget", "pageOutputs",
        "pageAnalog", "pageSteel", "pageMnemonic", "pageDigitalOutputs", "RelaySettings",
        "pageMath", "pageGroup", "pageMbChannels", "pageDevices", "pageSetLight",
        "pageListDiagnostics", "pageMeasure", "pageModeling", "pageTypeConnect", "pageListFreq",
        "pageRavelstockInfo", "pageMetrologSettings", "pageOnGroupSettings", "pageFunctionMetka" };
    dMenu menu;
    QCOMPARE(menu.objectName(), QStringLiteral("dMenu"));
    QCOMPARE(menu.windowTitle(), QStringLiteral("МЕНЮ"));
    // Minimum and maximum are equal, which fixes the window at 1024 x 768.
    QCOMPARE(menu.minimumSize(), QSize(1024, 768));
    QCOMPARE(menu.maximumSize(), QSize(1024, 768));
    auto* stack = menu.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    // Checked before the loop: with 30 pages present, widget(i) cannot be null for any of the 30
    // names.
    QCOMPARE(stack->count(), 30);
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(stack->widget(i)->objectName(), names.at(i));
    // The caption for edition 0; exitEffects() checks the other text after a switch to edition 1.
    QCOMPARE(menu.findChild<QLabel*>(QStringLiteral("name"))->text(),
        QStringLiteral("РАВЕЛСТОК\nVer. 1.184"));
    // The controller page's values before the first refresh.
    QCOMPARE(menu.findChild<QLabel*>(QStringLiteral("deviceState"))->text(), QStringLiteral("OK"));
    QCOMPARE(menu.findChild<QLabel*>(QStringLiteral("netErrors"))->text(), QStringLiteral("0"));
    // Every entry is a styled button.
    for (const char* name :
        { "bWork", "bSettings", "bAllChannelSettings", "bDiagnost", "bExpert", "exitButton",
            "bBackFromSystem", "bAddUstavka", "bDevice6_2", "bUserField4", "bSteel12" })
        QVERIFY2(menu.findChild<wButtonStyled*>(QLatin1String(name)), name);
}

void tst_dmenunavigation::steps_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("titleShown");

    // The step string is also the row's name. A walk repeated for another edition therefore needs
    // a name of its own, which is why the steel rows are written out below.
    const auto row
        = [](const char* steps, int page, const char* title, bool framed = true, int edition = 0) {
              QTest::newRow(steps) << edition << QString::fromLatin1(steps) << page
                                   << QString::fromUtf8(title) << framed;
          };
    // Forward.
    row("bWork", 1, "РАБОТА");
    row("bSettings", 2, "НАСТРОЙКИ");
    row("bAllChannelSettings", 27, "НАСТР. КАНАЛОВ");
    row("bSettings,bSystem", 3, "СИСТЕМА");
    row("bSettings,bInputs", 4, "ВХОДЫ");
    // Edition 1 turns the same entry to page 12 instead of page 4.
    QTest::newRow("steel bInputs") << 1 << "bSettings,bInputs" << 12 << "СТАЛЬ" << true;
    row("bSettings,bInputs,bAnalog", 5, "АНАЛОГ. ВХОДЫ");
    row("bSettings,bInputs,bDigitals", 25, "ДИСКР. ВХОДЫ");
    row("bSettings,bApplication", 6, "ПРИЛОЖЕНИЯ");
    row("bSettings,bApplication,bUstavki", 7, "УСТАВКИ");
    row("bSettings,bApplication,bMath", 16, "МАТЕМАТИКА");
    row("bSettings,bApplication,bMbChannels", 18, "MODBUS\nКАНАЛЫ");
    row("bSettings,bApplication,bGroups", 17, "ГРУППЫ");
    row("bSettings,bApplication,bMnemonicDiagram", 13, "МНЕМОСХЕМЫ");
    row("bSettings,bOutputs", 10, "ВЫХОДЫ");
    row("bSettings,bOutputs,bAnalogOutputs", 11, "АНАЛОГОВЫЕ\nВЫХОДЫ");
    row("bSettings,bOutputs,bDigitalOutputs", 14, "ДИСКРЕТНЫЕ\nВЫХОДЫ");
    row("bSettings,bTypeConnect", 24, "ТИП СВЯЗИ");
    row("bSettings,bFunctionMarker", 29, "МЕТКИ");
    row("bSettings,bSystem,bSetLight", 20, "ЯРКОСТЬ");
    row("bDiagnost", 8, "ДИАГНОСТИКА");
    row("bDiagnost,bDevices", 19, "О ПРИБОРЕ");
    row("bDiagnost,bDevices,bDevicesMain", 26, "КОНТРОЛЛЕР");
    row("bDiagnost,bListDiagnostics", 21, "ЖУРНАЛ");
    row("bDiagnost,bMeasuredValue", 22, "ИЗМЕРЕНИЯ");
    row("bDiagnost,bModeling", 23, "МОДЕЛИР.");
    row("bAllChannelSettings,bOnGroupSettings", 28, "ГРУППОВАЯ НАСТР.");
    // Back: to page 0 the title stays, its frame goes.
    row("bWork,bBack", 0, "РАБОТА", false);
    row("bSettings,bBackFromSettings", 0, "НАСТРОЙКИ", false);
    row("bAllChannelSettings,bBackMenu", 0, "НАСТР. КАНАЛОВ", false);
    row("bDiagnost,bBackDiagnostika", 0, "ДИАГНОСТИКА", false);
    // Page 0 took the frame away but kept the old title; the next page has to bring back the frame
    // together with its own title.
    row("bWork,bBack,bSettings", 2, "НАСТРОЙКИ");
    row("bSettings,bSystem,bBackFromSystem", 2, "НАСТРОЙКИ");
    row("bSettings,bInputs,bBackFromInputs", 2, "НАСТРОЙКИ");
    row("bSettings,bApplication,bBackApplications", 2, "НАСТРОЙКИ");
    // In edition 1 page 12 opens straight from the settings, so its way back is page 2 and not
    // page 4.
    QTest::newRow("steel bBackSteel")
        << 1 << "bSettings,bInputs,bBackSteel" << 2 << "НАСТРОЙКИ" << true;
    row("bSettings,bTypeConnect,bBackTypeConnect", 2, "НАСТРОЙКИ");
    row("bSettings,bOutputs,bBackFromOutputs", 2, "НАСТРОЙКИ");
    row("bSettings,bFunctionMarker,bBackFunctionMetka", 2, "НАСТРОЙКИ");
    row("bSettings,bInputs,bAnalog,bBackChannels", 4, "ВХОДЫ");
    row("bSettings,bInputs,bDigitals,bBackListFreq", 4, "ВХОДЫ");
    row("bSettings,bApplication,bUstavki,bBackUstavki", 6, "ПРИЛОЖЕНИЯ");
    row("bSettings,bApplication,bMath,bBackMath", 6, "ПРИЛОЖЕНИЯ");
    row("bSettings,bApplication,bGroups,bBackGroup", 6, "ПРИЛОЖЕНИЯ");
    row("bSettings,bApplication,bMbChannels,bBackModbusChannel", 6, "ПРИЛОЖЕНИЯ");
    row("bSettings,bApplication,bMnemonicDiagram,bBacMnemonic", 6, "ПРИЛОЖЕНИЯ");
    row("bSettings,bOutputs,bAnalogOutputs,bBackAnalog", 10, "ВЫХОДЫ");
    row("bSettings,bOutputs,bDigitalOutputs,bBackDigitOutputs", 10, "ВЫХОДЫ");
    // Pressed while page 14 is already current. The entry is found by name wherever it sits, and
    // it has to lead to page 14 with that page's title.
    row("bSettings,bOutputs,bDigitalOutputs,bBackDigitOutputSettings", 14, "ДИСКРЕТНЫЕ\nВЫХОДЫ");
    row("bDiagnost,bDevices,bBackDevices", 8, "ДИАГНОСТИКА");
    row("bDiagnost,bListDiagnostics,bBackListDiagnostics", 8, "ДИАГНОСТИКА");
    row("bDiagnost,bMeasuredValue,bBackMeasure", 8, "ДИАГНОСТИКА");
    row("bDiagnost,bModeling,bBackModeling", 8, "ДИАГНОСТИКА");
    // A step back of one level only: from page 26 to the list on page 19, not to the diagnostics
    // on page 8.
    row("bDiagnost,bDevices,bDevicesMain,bBackDevice_2", 19, "О ПРИБОРЕ");
    row("bSettings,bSystem,bSetLight,bBackLight", 3, "СИСТЕМА");
    row("bAllChannelSettings,bOnGroupSettings,bBackOnGroupSettings", 27, "НАСТР. КАНАЛОВ");
}

void tst_dmenunavigation::steps()
{
    QFETCH(int, edition);
    QFETCH(QString, steps);
    QFETCH(int, page);
    QFETCH(QString, title);
    QFETCH(bool, titleShown);
    // Set before the menu is built, so the menu starts out in this edition.
    systemOptions.TypeRavelstock = edition;
    dMenu menu;
    // Brings the menu to a known start. The two checks after it make sure that a frame seen after
    // the walk was put there by the walk.
    menu.selectPageMain();
    QCOMPARE(menu.currentPage(), 0);
    QVERIFY(!menu.isTitleShown());
    QVERIFY(press(menu, steps));
    QCOMPARE(menu.currentPage(), page);
    QCOMPARE(menu.title(), title);
    QCOMPARE(menu.isTitleShown(), titleShown);
}

void tst_dmenunavigation::titlesOnOneLine_data()
{
    QTest::addColumn<QString>("steps");
    // One-line titles too wide for the caption at its 14 pt (the two-line
    // titles such as "АНАЛОГОВЫЕ\nВЫХОДЫ" are two lines by design).
    QTest::newRow("modbus master") << "bSettings,bTypeConnect,bModbusMaster";
    QTest::newRow("group settings") << "bAllChannelSettings,bOnGroupSettings";
}

void tst_dmenunavigation::titlesOnOneLine()
{
    // A title on two lines pushes the login button down by a line.
    QFETCH(QString, steps);
    systemOptions.TypeModbusRTU = 1;
    dMenu menu;
    menu.show();
    // Widths and positions are compared below, and the layout has its final geometry only once the
    // window is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    auto* caption = menu.findChild<QLabel*>(QStringLiteral("nameSubMenu"));
    auto* login = menu.findChild<QWidget*>(QStringLiteral("bExpert"));
    QVERIFY(caption && login);
    // Vertical position of the login button in menu coordinates. Changing the title only posts a
    // layout request, so events are delivered and the layout is activated first; otherwise the old
    // position would be read.
    const auto loginAt = [&] {
        QCoreApplication::sendPostedEvents();
        menu.layout()->activate();
        return login->mapTo(&menu, QPoint()).y();
    };
    // The short title of page 3 gives the reference height. It is measured in the same window, so
    // the check does not depend on the fonts of the machine.
    QVERIFY(press(menu, "bSettings,bSystem"));
    const int belowOneLine = loginAt();
    menu.selectPageMain();
    QVERIFY(press(menu, steps));
    // Compares the text width in the caption's current font with the room inside the caption, so a
    // title that fits only by wrapping fails here even if the button did not move.
    QVERIFY2(caption->fontMetrics().horizontalAdvance(caption->text())
            <= caption->contentsRect().width(),
        qPrintable(caption->text()));
    // The smaller font may take a few pixels less, never a line more.
    QVERIFY2(loginAt() <= belowOneLine, qPrintable(QString::number(loginAt())));
}

// Each refresh timer belongs to one page: the modules' to page 19, the controller's to page 26.
// Going from 19 to 26 must swap them, coming back must swap them again, and leaving page 19 must
// stop the first.
void tst_dmenunavigation::liveTimers()
{
    dMenu menu;
    QVERIFY(press(menu, "bDiagnost"));
    QVERIFY(!menu.isModulesTimerActive());
    QVERIFY(press(menu, "bDevices"));
    QVERIFY(menu.isModulesTimerActive());
    QVERIFY(press(menu, "bDevicesMain"));
    QVERIFY(!menu.isModulesTimerActive());
    QVERIFY(menu.isControllerTimerActive());
    QVERIFY(press(menu, "bBackDevice_2"));
    QVERIFY(menu.isModulesTimerActive());
    QVERIFY(!menu.isControllerTimerActive());
    QVERIFY(press(menu, "bBackDevices"));
    QVERIFY(!menu.isModulesTimerActive());

    // The clock runs from exec() to the exit.
    QVERIFY(!menu.isClockRunning());
    // exec() blocks, so the check and the click are queued beforehand and run inside its event
    // loop. The click on the exit is what makes exec() return.
    QTimer::singleShot(0, &menu, [&menu] {
        QVERIFY(menu.isClockRunning());
        entry(menu, QStringLiteral("exitButton"))->click();
    });
    menu.exec();
    QVERIFY(!menu.isClockRunning());
}

// A row names only the entries it is about; entries in neither list are not checked. This lets one
// row vary the level, the edition, the role or the relay while the others stay at their base
// values.
void tst_dmenunavigation::visibility_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("relayFitted");
    QTest::addColumn<QStringList>("visible");
    QTest::addColumn<QStringList>("hidden");

    // Entries that depend on the level. The rows below separate them: bLock needs all of 0x3F,
    // bAllChannelSettings already shows at 127, and bSaveDefault and bOptions need 255.
    const QStringList levelBound = { "bLock", "bAllChannelSettings", "bSaveDefault", "bOptions" };
    QTest::newRow("ordinary") << 0 << 0 << 0 << false << QStringList { "bProtect", "bMath" }
                              << (levelBound + QStringList { "bModeling" });
    QTest::newRow("expert 63") << 63 << 0 << 0 << false << QStringList { "bLock" }
                               << QStringList { "bAllChannelSettings", "bSaveDefault", "bOptions" };
    QTest::newRow("quality 127") << 127 << 0 << 0 << false
                                 << QStringList { "bLock", "bAllChannelSettings" }
                                 << QStringList { "bSaveDefault", "bOptions" };
    QTest::newRow("factory 255") << 255 << 0 << 0 << false << levelBound << QStringList();
    // 0x7E is larger than 63 but lacks bit 0: 0x7E & 0x3F is 0x3E, so bLock stays hidden. Levels
    // are sets of bits, not ranks.
    QTest::newRow("custom 0x7E") << 0x7E << 0 << 0 << false << QStringList { "bAllChannelSettings" }
                                 << QStringList { "bLock", "bSaveDefault", "bOptions" };
    // One below the top: 254 also lacks bit 0, and the entries for 255 want exactly that value,
    // not anything close to it.
    QTest::newRow("254 is not factory")
        << 254 << 0 << 0 << false << QStringList { "bAllChannelSettings" }
        << QStringList { "bLock", "bSaveDefault", "bOptions" };
    // Same level as the ordinary row, where bModeling is hidden, so the enabled relay alone makes
    // the difference.
    QTest::newRow("relay fitted") << 0 << 0 << 0 << true << QStringList { "bModeling" }
                                  << QStringList();
    QTest::newRow("standard, role off")
        << 0 << 0 << 0 << false
        << QStringList { "bAnaliz", "countersButton", "bModeDiagram", "bMetka", "bApplication",
               "bClearSettings", "bAnalogOutputs" }
        << QStringList { "bSendModbus", "bMbChannels", "bModbusMaster" };
    // Role 1 shows none of the three entries, just like role 0; only role 2 in the next row brings
    // them up.
    QTest::newRow("role RTU slave")
        << 0 << 0 << 1 << false << QStringList()
        << QStringList { "bSendModbus", "bMbChannels", "bModbusMaster" };
    QTest::newRow("role RTU master")
        << 0 << 0 << 2 << false << QStringList { "bSendModbus", "bMbChannels", "bModbusMaster" }
        << QStringList();
    // Level 255 on purpose: what is hidden here is hidden by the edition, not by missing rights.
    // The visible bOptions confirms the level.
    QTest::newRow("steel") << 255 << 1 << 0 << false
                           << QStringList { "bMetka", "bBack", "bOptions" }
                           << QStringList { "bAnaliz", "countersButton", "bModeDiagram",
                                  "bApplication", "bClearSettings", "bSendModbus" };
    // The role still counts in edition 1: bSendModbus, hidden in the row before, appears with role
    // 2, while bAnaliz stays away.
    QTest::newRow("steel, role master")
        << 0 << 1 << 2 << false << QStringList { "bSendModbus" } << QStringList { "bAnaliz" };
}

void tst_dmenunavigation::visibility()
{
    QFETCH(int, level);
    QFETCH(int, edition);
    QFETCH(int, role);
    QFETCH(bool, relayFitted);
    QFETCH(QStringList, visible);
    QFETCH(QStringList, hidden);
    systemOptions.TypeRavelstock = edition;
    systemOptions.TypeModbusRTU = role;
    testAccess()->setPanelLogin({ QStringLiteral("X"), static_cast<unsigned char>(level) });
    {
        // The relay is listed in every row and only its enabled state differs, so the rule has to
        // look at that state and not at whether the list has entries.
        cRankedLocker lock(&mListRelay);
        auto* relay = new cRelay();
        relay->setEnable(relayFitted);
        listRelays.append(relay);
    }
    dMenu menu;
    // Each page applies its own rules when it is opened.
    QVERIFY(press(menu,
        "bWork,bBack,bSettings,bSystem,bBackFromSystem,bApplication,"
        "bBackApplications,bTypeConnect"));
    for (const QString& name : visible)
        QVERIFY2(shown(menu, name), qPrintable(name));
    for (const QString& name : hidden)
        QVERIFY2(!shown(menu, name), qPrintable(name));
    // The login button carries the name of the current user, here taken over when the menu was
    // built.
    QCOMPARE(entry(menu, QStringLiteral("bExpert"))->text(), QStringLiteral("X"));
}

void tst_dmenunavigation::outputsByModules()
{
    // Type 5 calls for the analog outputs entry; type 1 in slot 2 adds no outputs. Digital outputs
    // need a type 4 module, which comes in the second half.
    addDevice(1, 5, true);
    addDevice(2, 1, true);
    dMenu menu;
    QVERIFY(press(menu, "bSettings,bOutputs"));
    QVERIFY(shown(menu, "bAnalogOutputs"));
    QVERIFY(!shown(menu, "bDigitalOutputs"));
    {
        // The lock lives only in this block and is released before the menu is pressed, which has
        // to read the same list.
        cRankedLocker lock(&mListDev);
        // Index 1 is the module in slot 2, the second one added. After both changes no type 5 is
        // left and one type 4 is present, so the two entries must trade places.
        listDevice.at(1)->deviceType = 4;
        listDevice.at(0)->deviceType = 0;
    }
    // The entries are worked out when the outputs page is opened, so the page is left and entered
    // again for the new types to count.
    QVERIFY(press(menu, "bBackFromOutputs,bOutputs"));
    QVERIFY(!shown(menu, "bAnalogOutputs"));
    QVERIFY(shown(menu, "bDigitalOutputs"));
}

void tst_dmenunavigation::login_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("level");
    QTest::newRow("known user") << "ivanov-pass"
                                << "ИВАНОВ" << 63;
    QTest::newRow("factory") << "factory-pass"
                             << "ЗАВОДСКОЙ" << 255;
    QTest::newRow("unknown") << "guess"
                             << "ОБЫЧНЫЙ" << 0;
    QTest::newRow("empty") << ""
                           << "ОБЫЧНЫЙ" << 0;
}

void tst_dmenunavigation::login()
{
    QFETCH(QString, password);
    QFETCH(QString, user);
    QFETCH(int, level);
    // init() leaves level 255; without this step bLock would be visible before any password was
    // entered.
    testAccess()->setPanelLogin(ordinary);
    cDevice* device = addDevice(2, 1, true);
    PasswordMenu menu;
    QVERIFY(!shown(menu, "bLock"));
    menu.password = password;
    QVERIFY(press(menu, "bExpert"));
    QCOMPARE(menu.asked, 1);
    const cExpertAccess::Login now = testAccess()->panelLogin();
    QCOMPARE(int(now.second), level);
    // For the factory row only the level is compared, not the name. The button still has to show
    // whatever name the login holds.
    if (level != 255)
        QCOMPARE(now.first, user);
    QCOMPARE(entry(menu, QStringLiteral("bExpert"))->text(), now.first);
    // 63 and 255 both contain all of 0x3F, 0 does not. bOptions is stricter and follows 255 alone.
    QCOMPARE(shown(menu, "bLock"), (level & 0x3F) == 0x3F);
    QCOMPARE(shown(menu, "bOptions"), level == 255);
    // The module's service access follows the login: open only at 255.
    const unsigned short hashRoot = cRegistersMap::getOffsetByName(QStringLiteral("hashRoot"));
    // One module gives two writes, hashRoot first and accessType after it. A failed login sends
    // them too, with 0 in the first one.
    QCOMPARE(moduleWrites.size(), 2);
    QCOMPARE(moduleWrites.at(0).offset, hashRoot);
    // At 255 the word is computed from the module's own identifier, so it differs from module to
    // module; every other level writes 0.
    QCOMPARE(moduleWrites.at(0).word,
        level == 255 ? cDevice::accessAnswer(device->uniqueId) : quint16(0));
    QCOMPARE(
        moduleWrites.at(1).offset, cRegistersMap::getOffsetByName(QStringLiteral("accessType")));
}

void tst_dmenunavigation::loginCancelledOnKeyboard()
{
    // Starts above the ordinary level to show that a cancelled entry logs the user out instead of
    // keeping the old login.
    testAccess()->setPanelLogin({ QStringLiteral("ИВАНОВ"), 63 });
    addDevice(1, 1, true);
    dMenu menu;
    menu.show();
    bool keyboardSeen = false;
    // The press below does not return while the keyboard is open. The timer fires inside the
    // keyboard's own event loop, and rejecting it there lets the press finish.
    QTimer::singleShot(0, this, [&keyboardSeen] {
        auto* kb = qobject_cast<keyboard*>(QApplication::activeModalWidget());
        keyboardSeen = kb != nullptr;
        if (kb)
            kb->reject();
    });
    QVERIFY(press(menu, "bExpert"));
    QVERIFY(keyboardSeen);
    QCOMPARE(testAccess()->panelLogin(), ordinary);
    QCOMPARE(entry(menu, QStringLiteral("bExpert"))->text(), QStringLiteral("ОБЫЧНЫЙ"));
    QVERIFY(!shown(menu, "bLock"));
    // Cancelling closes the module's access as well: the same two writes as in a failed login, the
    // first with 0.
    QCOMPARE(moduleWrites.size(), 2);
    QCOMPARE(moduleWrites.at(0).word, quint16(0));
}

void tst_dmenunavigation::refusedRights()
{
    testAccess()->setPanelLogin(ordinary);
    dMenu menu;
    // Without the setpoint right diagnostics opens, but setpoints keep working.
    QVERIFY(press(menu, "bDiagnost"));
    // The page opens even though the right is refused; what the refusal holds back is the mode,
    // which stays 0 in the next check.
    QCOMPARE(menu.currentPage(), 8);
    QCOMPARE(systemOptions.deviceMode, 0);
    QVERIFY(press(menu, "bListDiagnostics"));
    QCOMPARE(menu.title(), QStringLiteral("ЖУРНАЛ"));
    QVERIFY(press(menu, "bBackListDiagnostics,bBackDiagnostika"));
    QCOMPARE(menu.currentPage(), 0);
    QVERIFY(press(menu, "bSettings,bSystem,bProtect"));
    // Here the refusal blocks the page itself: the menu stays on page 3 and hosts nothing.
    QCOMPARE(menu.currentPage(), 3);
    QVERIFY(!menu.hostedWidget());
    QVERIFY(press(menu, "bBackFromSystem,bBackFromSettings"));

    // Another user's password with the right opens it, the login stays.
    AlwaysYes prompt;
    // This user has level 63, which is enough for the step that level 0 was refused above.
    prompt.password = QStringLiteral("ivanov-pass");
    cPermissionPrompt::install(&prompt);
    QVERIFY(press(menu, "bDiagnost"));
    QCOMPARE(menu.currentPage(), 8);
    QCOMPARE(systemOptions.deviceMode, 1);
    // The foreign password serves this one step. The panel login must not change, or the next
    // operator would inherit the other user's rights.
    QCOMPARE(testAccess()->panelLogin(), ordinary);
}

void tst_dmenunavigation::exitEffects()
{
    testAccess()->setPanelLogin(ordinary);
    // Four modules to tell apart who is converted at the exit: types 1 and 5 online are, type 1
    // offline and type 2 online are not.
    cDevice* ai = addDevice(1, 1, true);
    cDevice* ao = addDevice(2, 5, true);
    cDevice* offline = addDevice(3, 1, false);
    cDevice* relays = addDevice(4, 2, true);
    auto* steel = new cSteel();
    {
        cRankedLocker lock(&mListSteel);
        listSteel.append(steel);
    }
    cMenuPages::setCreator(QStringLiteral("analizWidget"),
        [](QWidget* p, int n) -> QWidget* { return new StandInPage(p, n); });

    PasswordMenu menu;
    QList<Recorded> toWorker;
    connect(&menu, &dMenu::signalToWorker, this, [&toWorker](Transaction& t) {
        toWorker.append({ t.dir, t.slot, t.offset, t.word(0) });
    });
    QSignalSpy saved(&menu, &dMenu::saveButtonSignal);
    menu.show();
    menu.password = QStringLiteral("factory-pass");
    // Leaves as much as possible to undo: a factory login, the diagnostics mode, which leaving
    // page 8 does not end, and a hosted page that is still open.
    QVERIFY(press(menu, "bExpert,bDiagnost,bBackDiagnostika,bWork,bAnaliz"));
    QCOMPARE(systemOptions.deviceMode, 1);
    QPointer<QWidget> hosted = menu.hostedWidget();
    QVERIFY(hosted);
    steel->SetMode(cSteel::Diagnostics);
    // The factory page switched the edition meanwhile.
    systemOptions.TypeRavelstock = 1;
    // Drops the writes of the login above, which opened the access of the modules; from here on
    // only the exit is recorded.
    moduleWrites.clear();

    QVERIFY(press(menu, "exitButton"));
    QVERIFY(!menu.isVisible());
    QCOMPARE(systemOptions.deviceMode, 0);
    QCOMPARE(testAccess()->panelLogin(), ordinary);
    QCOMPARE(entry(menu, QStringLiteral("bExpert"))->text(), QStringLiteral("ОБЫЧНЫЙ"));
    QCOMPARE(steel->mode(), cSteel::Measurement);
    // Taking the hosted page down leads to the page it was opened from, page 1, not to the main
    // page.
    QCOMPARE(menu.currentPage(), 1);
    flushDeletes();
    QVERIFY(!hosted);
    QCOMPARE(saved.count(), 1);

    // After the factory login every module's service access is closed first,
    // then the two fitting modules get theirs opened for the personality write.
    const unsigned short hashRoot = cRegistersMap::getOffsetByName(QStringLiteral("hashRoot"));
    QList<int> closed;
    for (const Recorded& r : moduleWrites) {
        if (r.offset == hashRoot && r.word == 0)
            closed << r.slot;
    }
    // Two rounds: 1, 2, 3, 4 when the login is dropped, with the offline module and the type 2
    // module included, then 1, 2 when the conversion is finished.
    QCOMPARE(closed, QList<int>({ 1, 2, 3, 4, 1, 2 }));
    int opened = 0;
    for (const Recorded& r : moduleWrites)
        opened += r.offset == hashRoot && r.word != 0;
    QCOMPARE(opened, 2);
    // ... and closed again behind that write.
    for (int slot : { 1, 2 }) {
        // -1 means no such write was found for the slot; it differs from 0, so a missing write
        // fails as well.
        int last = -1;
        for (const Recorded& r : moduleWrites) {
            if (r.offset == hashRoot && r.slot == slot)
                last = r.word;
        }
        QCOMPARE(last, 0);
    }

    const unsigned short config
        = cRegistersMap::getOffsetByName(QStringLiteral("configDeviceType"));
    const unsigned short type = cRegistersMap::getOffsetByName(QStringLiteral("deviceType"));
    // Two transactions for each converted module: the new type is written, then the type register
    // is read back. Type 1 in slot 1 gets 3, type 5 in slot 2 gets 7.
    QCOMPARE(toWorker.size(), 4);
    QCOMPARE(int(toWorker.at(0).dir), int(WRITE));
    QCOMPARE(int(toWorker.at(0).slot), 1);
    QCOMPARE(toWorker.at(0).offset, config);
    QCOMPARE(toWorker.at(0).word, quint16(3));
    QCOMPARE(int(toWorker.at(1).dir), int(READ));
    QCOMPARE(int(toWorker.at(1).slot), 1);
    QCOMPARE(toWorker.at(1).offset, type);
    QCOMPARE(int(toWorker.at(2).slot), 2);
    QCOMPARE(toWorker.at(2).word, quint16(7));
    QCOMPARE(toWorker.at(3).offset, type);
    // The known type of a converted module is cleared, with the read above already queued; the two
    // modules left out keep theirs.
    QCOMPARE(int(ai->deviceType), 0);
    QCOMPARE(int(ao->deviceType), 0);
    QCOMPARE(int(offline->deviceType), 1);
    QCOMPARE(int(relays->deviceType), 2);
    QCOMPARE(menu.findChild<QLabel*>(QStringLiteral("name"))->text(),
        QStringLiteral("РАВЕЛСТОК-\nСТАЛЬ\nVer. 1.184S"));
}

void tst_dmenunavigation::exitWithNothingChanged()
{
    // This module would be converted if the edition had changed, so an empty toWorker list really
    // shows that nothing was sent.
    addDevice(1, 1, true);
    dMenu menu;
    QList<Recorded> toWorker;
    connect(&menu, &dMenu::signalToWorker, this, [&toWorker](Transaction& t) {
        toWorker.append({ t.dir, t.slot, t.offset, t.word(0) });
    });
    QSignalSpy saved(&menu, &dMenu::saveButtonSignal);
    menu.show();
    QVERIFY(press(menu, "exitButton"));
    // The save signal comes with every exit, changed or not.
    QCOMPARE(saved.count(), 1);
    QVERIFY(toWorker.isEmpty());
    // No login happened in the menu: the modules' access is left as it was.
    for (const Recorded& r : moduleWrites)
        QVERIFY(r.offset != cRegistersMap::getOffsetByName(QStringLiteral("hashRoot")));
    // The full level set by init() was not entered in this menu, yet the exit still lowers it to
    // the ordinary login.
    QCOMPARE(testAccess()->panelLogin(), ordinary);
}

void tst_dmenunavigation::hosting_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("returnPage");
    QTest::addColumn<QString>("returnTitle");
    QTest::addColumn<int>("number");
    // The row is named after the hosted widget, so each widget can appear once. The number stays 0
    // except for the module page.
    const auto row = [](const char* steps, const char* name, const char* title, int page,
                         const char* back, int number = 0) {
        QTest::newRow(name) << QString::fromLatin1(steps) << QString::fromLatin1(name)
                            << QString::fromUtf8(title) << page << QString::fromUtf8(back)
                            << number;
    };
    row("bWork,bAnaliz", "analizWidget", "АНАЛИЗ", 1, "РАБОТА");
    row("bWork,countersButton", "CountersValueWidget", "СЧЁТЧИКИ", 1, "РАБОТА");
    row("bWork,bModeDiagram", "graphSettingsWidget", "ОТОБРАЖЕНИЕ", 1, "РАБОТА");
    row("bWork,bSendModbus", "SendModbusTransactionWidget", "SendModbus", 1, "РАБОТА");
    row("bSettings,bSystem,bEditDataTime", "dateTimeWidget", "ДАТА/ВРЕМЯ", 3, "СИСТЕМА");
    row("bSettings,bSystem,bOptions", "factorySettingsWidget", "ЗАВ. ПАРАМ.", 3, "СИСТЕМА");
    row("bSettings,bSystem,bProtect", "ProtectionSettingsWidget", "ЗАЩИТА", 3, "СИСТЕМА");
    row("bSettings,bSystem,bExtMemory", "extDriveWidget", "НАКОПИТЕЛИ", 3, "СИСТЕМА");
    row("bSettings,bTypeConnect,bEthernet", "ethernetSettingsWidget", "ETHERNET", 24, "ТИП СВЯЗИ");
    row("bSettings,bTypeConnect,bModbusSlave", "extModbusWidget", "MODBUS SLAVE", 24, "ТИП СВЯЗИ");
    row("bSettings,bTypeConnect,bModbusMaster", "modbusMasterSettingsWidget", "MODBUS MASTER", 24,
        "ТИП СВЯЗИ");
    // The only page with a number. hosting() adds modules 1 to 3 as online and announced for it,
    // and the 3 has to show up both in the title and in the page.
    row("bDiagnost,bDevices,bDevice3", "slotInfoWidget", "МОДУЛЬ 3", 19, "О ПРИБОРЕ", 3);
}

void tst_dmenunavigation::hosting()
{
    QFETCH(QString, steps);
    QFETCH(QString, objectName);
    QFETCH(QString, title);
    QFETCH(int, returnPage);
    QFETCH(QString, returnTitle);
    QFETCH(int, number);
    cMenuPages::setCreator(
        objectName, [](QWidget* p, int n) -> QWidget* { return new StandInPage(p, n); });
    // A module's button opens its page only while the module answers.
    if (returnPage == 19)
        for (int slot = 1; slot <= number; ++slot)
            addDevice(slot, 1, true)->announced = true;
    dMenu menu;
    menu.show();
    QVERIFY(press(menu, steps));
    QCOMPARE(menu.currentPage(), 9);
    QCOMPARE(menu.title(), title);
    // A guarded pointer, so the test can see when the page is deleted. The cast also proves that
    // the registered creator was used.
    QPointer<StandInPage> page = qobject_cast<StandInPage*>(menu.hostedWidget());
    QVERIFY(page);
    QCOMPARE(page->objectName(), objectName);
    QCOMPARE(page->parentWidget()->objectName(), QStringLiteral("pageEmptyTemplateWidget"));
    QCOMPARE(page->number, number);
    QVERIFY(page->isVisible());
    if (returnPage == 19)
        QVERIFY(!menu.isModulesTimerActive());

    // Signals back from outside the page, as its own button would; the menu has returned by the
    // time the emission ends.
    emit page->back();
    QCOMPARE(menu.currentPage(), returnPage);
    QCOMPARE(menu.title(), returnTitle);
    QVERIFY(!menu.hostedWidget());
    QVERIFY(page); // deleted later, not inside its own back()
    flushDeletes();
    QVERIFY(!page);
    if (returnPage == 19)
        QVERIFY(menu.isModulesTimerActive());
}

void tst_dmenunavigation::slotModulePagePassesSignals()
{
    cMenuPages::setCreator(QStringLiteral("slotInfoWidget"),
        [](QWidget* p, int n) -> QWidget* { return new StandInPage(p, n); });
    dMenu menu;
    QList<Recorded> toWorker;
    connect(&menu, &dMenu::signalToWorker, this, [&toWorker](Transaction& t) {
        toWorker.append({ t.dir, t.slot, t.offset, t.word(0) });
    });
    QSignalSpy restart(&menu, &dMenu::signalRestartLocalModbus);
    // Opened directly, without going through page 19, so no module has to be present.
    menu.openSlotInfoWidget(5);
    QCOMPARE(menu.title(), QStringLiteral("МОДУЛЬ 5"));
    QPointer<StandInPage> page = qobject_cast<StandInPage*>(menu.hostedWidget());
    QVERIFY(page);
    Transaction t(WRITE, 5, 77);
    t.setWord(0, 0x1234);
    emit page->signalToParent(t);
    emit page->updateEnd();
    QCOMPARE(toWorker.size(), 1);
    QCOMPARE(toWorker.at(0).word, quint16(0x1234));
    QCOMPARE(int(toWorker.at(0).slot), 5);
    QCOMPARE(restart.count(), 1);
    // The return page is fixed at 19 even though this menu never showed it before.
    emit page->back();
    QCOMPARE(menu.currentPage(), 19);
    // Taken down: nothing of it reaches the bus any more.
    emit page->signalToParent(t);
    emit page->updateEnd();
    QCOMPARE(toWorker.size(), 1);
    QCOMPARE(restart.count(), 1);
}

void tst_dmenunavigation::pageWithoutClass()
{
    // A page whose class the program lacks still has its way there and back.
    cMenuPages::setCreator(
        QStringLiteral("graphSettingsWidget"), [](QWidget*, int) -> QWidget* { return nullptr; });
    dMenu menu;
    menu.show();
    QVERIFY(press(menu, "bWork,bModeDiagram"));
    // The creator returned null, so this is a substitute made by the menu. It carries the
    // requested object name and a backButton of its own.
    QWidget* page = menu.hostedWidget();
    QVERIFY(page);
    QCOMPARE(page->objectName(), QStringLiteral("graphSettingsWidget"));
    auto* back = page->findChild<QAbstractButton*>(QStringLiteral("backButton"));
    QVERIFY(back);
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(menu.currentPage(), 1);
    QCOMPARE(menu.title(), QStringLiteral("РАБОТА"));
}

void tst_dmenunavigation::pageLeavesFromItsOwnHandler()
{
    // The page's handler goes on after its back(): under ASan a page deleted
    // inside the emission is a use after free here.
    cMenuPages::setCreator(QStringLiteral("CountersValueWidget"),
        [](QWidget* p, int n) -> QWidget* { return new StandInPage(p, n); });
    dMenu menu;
    menu.show();
    QVERIFY(press(menu, "bWork,countersButton"));
    QPointer<StandInPage> page = qobject_cast<StandInPage*>(menu.hostedWidget());
    QVERIFY(page);
    // Called by name in the same thread, so the handler has run completely when this returns.
    QMetaObject::invokeMethod(page, "ownBackHandler");
    // Still alive after its own handler; it goes only with the flush below.
    QVERIFY(page);
    QCOMPARE(page->afterBack, 1);
    QCOMPARE(menu.currentPage(), 1);
    flushDeletes();
    QVERIFY(!page);
    // The exit after it finds nothing left to take down.
    QVERIFY(press(menu, "exitButton"));
    QCOMPARE(menu.currentPage(), 1);
}

// The generated main() creates the application object that widgets need. The .moc include has to
// come after the classes, because those with Q_OBJECT are declared in this source.
QTEST_MAIN(tst_dmenunavigation)
#include "tst_dmenunavigation.moc"
