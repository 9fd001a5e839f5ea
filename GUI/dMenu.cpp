/*
 * Runs the service menu as a stack of pages in one modal dialog. A button press reaches
 * enterPage(), which looks the button up in cMenuPageTable, checks the permission and either shows
 * a built-in page or hosts a separately created widget on PageHost; closeMyWidget() takes a hosted
 * one down and applyReturn() picks the page that follows. Lists, diagnostics, user fields and
 * service actions are forwarded to controllers that the constructor creates, so those calls need a
 * built menu. The exit button drops the login, ends the diagnostics and passes changed module
 * types to the bus worker.
 */
#include "dMenu.h"

#include "Access/cExpertAccess.h"
#include "Access/checkPermission.h"
#include "Channels/cRelay.h"
#include "Channels/cSteel.h"
#include "Core/Edition.h"
#include "Core/cLogger.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "GUI/cMenuDiagnosticsPages.h"
#include "GUI/cMenuListPages.h"
#include "GUI/cMenuPageLink.h"
#include "GUI/cMenuPageTable.h"
#include "GUI/cMenuPages.h"
#include "GUI/cMenuServiceActions.h"
#include "GUI/cMenuUserFields.h"
#include "GUI/dSettings.h"
#include "GUI/keyboard.h"
#include "GUI/slotInfoWidget.h"
#include "Grafika/cShadowFrame.h"
#include "Grafika/cWholeRows.h"
#include "Grafika/guiFunctions.h"
#include "Grafika/wButtonStyled.h"
#include "LookupTable/cRegistersMap.h"
#include "Modules/cDevice.h"
#include "ui_dMenu.h"

#include "Grafika/cMessageBox.h"
#include <QAbstractButton>
#include <QDateTime>
#include <QLabel>
#include <QMovie>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScroller>
#include <QSet>

namespace {

// Returns a copy of the pointer list, so callers can loop, emit signals and call into devices
// without holding mListDev. The devices themselves are shared, not copied.
QList<cDevice*> devices()
{
    cRankedLocker lock(&mListDev);
    return listDevice;
}

// The number at the end of a button's object name ("bDevice3" -> 3).
int trailingDigit(const QObject* object)
{
    const QString name = object->objectName();
    return name.isEmpty() ? 0 : name.right(1).toInt();
}

} // namespace

dMenu::dMenu(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::dMenu)
{
    ui->setupUi(this);
    connectPageTable();
    updateVer();
    ui->exitButton->setColorText(QColor(14, 210, 226));
    ui->exitButton->setColorBg(QColor(230, 230, 230));
    ui->bExpert->setColorText(QColor(14, 210, 226));
    ui->bExpert->setColorBg(QColor(255, 255, 255));
    // The left panel's shadow is drawn once into an image: a graphics effect
    // would render and blur the whole panel again at every clock update.
    cShadowFrame::attach(ui->left, 6, QPointF(2, 0), QColor(63, 63, 63, 180));

    holdTitleBox();

    // Must exist before makeControllers(), which hands the pointer to the diagnostics controller.
    m_load = new QMovie(QStringLiteral("./load2.gif"), QByteArray(), this);
    ui->load->setMovie(m_load);
    ui->load->hide();
    ui->stackedWidget->setCurrentIndex(PageMain);
    ui->frameNameSubMenu->hide();

    connect(&m_clockTimer, &cClockTimer::timeout, this, &dMenu::DateUpdate);
    DateUpdate();
    makeControllers();

    // Restyles just the buttons present in the stack at this point; one added later has to be
    // styled where it is made.
    const QList<wButtonStyled*> buttons = ui->stackedWidget->findChildren<wButtonStyled*>();
    for (wButtonStyled* b : buttons) {
        b->setColorText(QColor(255, 255, 255));
        b->setColorBg(QColor(43, 62, 76));
        b->setAlignLeft();
    }
    const QList<QScrollArea*> areas = ui->stackedWidget->findChildren<QScrollArea*>();
    for (QScrollArea* area : areas) {
        QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
        cWholeRows::keep(area);
    }
    QScroller::grabGesture(ui->listWidget->viewport(), QScroller::LeftMouseButtonGesture);
    setTouchScrollBars(ui->stackedWidget);

    changeVisibleWidgets();
    {
        // A snapshot from the menu's construction. sendPersonalityChange() compares the live
        // edition with it on the way out to see whether the edition was changed in between.
        cRankedLocker lock(&mSysOpt);
        m_options = systemOptions;
    }

    // Takes one digit at the end of the name: bDevice3 matches, bDevice12 does not, which agrees
    // with trailingDigit() reading a single character.
    static const QRegularExpression deviceButton(QStringLiteral("bDevice\\d$"));
    const QList<wButtonStyled*> moduleButtons
        = ui->widgetScrollAreaDevices->findChildren<wButtonStyled*>(deviceButton);
    for (wButtonStyled* b : moduleButtons) {
        b->id = trailingDigit(b);
        connect(b, qOverload<int>(&wButtonStyled::clicked), this, &dMenu::openSlotInfoWidget);
    }

    ui->deviceState->setText(QStringLiteral("OK"));
    ui->netErrors->setText(QStringLiteral("0"));
    ui->netGoods->setText(QStringLiteral("0"));
    // Last: the calibration's stopwatch starts with the built menu.
    const cMenuServiceActions::Widgets service { ui->bLock, ui->bClearSettings, ui->volLight,
        ui->progressLight };
    cMenuServiceActions::Prompts prompts;
    // The service controller asks its questions through these two callbacks, so its boxes get the
    // menu as parent. They capture this, so the controller must not outlive the menu.
    prompts.confirm
        = [this](const QString& title, const QString& text) { return confirm(title, text); };
    prompts.inform = [this](const QString& title, const QString& text) { inform(title, text); };
    m_service = std::make_unique<cMenuServiceActions>(service, prompts, this);
    connect(m_service.get(), &cMenuServiceActions::busyChanged, this, &dMenu::setBusy);
    connect(
        m_service.get(), &cMenuServiceActions::saveButtonSignal, this, &dMenu::saveButtonSignal);
}

// The controllers, as members, are destroyed before the QDialog base deletes the child widgets
// whose pointers they were given.
dMenu::~dMenu() = default;

void dMenu::makeControllers()
{
    // The braces fill the struct by position, so this order must follow the fields of
    // cMenuListPages::Widgets; swapping two pointers of compatible types would still compile and
    // send lists to the wrong place.
    const cMenuListPages::Widgets lists { ui->widgetScrollAreaChannels, ui->widgetScrollAreaFreq,
        ui->widgetScrollAnalog, ui->widgetScrollAreaMath, ui->widgetScrollModbusChannels,
        ui->widgetScrollAreaUstavki, ui->widgetScrollAreaGroup, ui->widgetScrollAreaMnemonic_7,
        ui->scrollAreaWidgetDigitalOutputs, ui->scrollAreaWidgetContents_2,
        ui->widgetScrollAreaOnGroupSerrings, ui->scrollAreaUstavki, ui->scrollAreaMath,
        ui->scrollModbusChannels, ui->scrollMnemonic, ui->comboDigitOutputType };
    m_lists = std::make_unique<cMenuListPages>(lists, this);
    // Requests come back as signals: a built-in page goes to showPage(), a separate widget to
    // hostPage(), and a possible login change to a refresh of the buttons' visibility.
    connect(m_lists.get(), &cMenuListPages::pageRequested, this, &dMenu::showPage);
    connect(m_lists.get(), &cMenuListPages::hostRequested, this, &dMenu::hostPage);
    connect(
        m_lists.get(), &cMenuListPages::accessMayHaveChanged, this, &dMenu::changeVisibleWidgets);

    const cMenuDiagnosticsPages::Widgets diagnostics { ui->listWidget, ui->load, m_load,
        ui->widgetScrollAreaDevices, ui->widgetScrollAreaMeasures, ui->widgetScrollAreaModeling,
        ui->proborType, ui->manufacturer, ui->site, ui->serialNumberDevice,
        ui->serialDateManufacture, ui->softVersion, ui->boardVersion, ui->modbusVersion,
        ui->extModbusVersion, ui->boardModel, ui->workingTime, ui->countModules };
    m_diagnostics = std::make_unique<cMenuDiagnosticsPages>(diagnostics, this);

    m_userFields = std::make_unique<cMenuUserFields>(ui->widgetScrollFunctionMetka, this);
    connect(m_userFields.get(), &cMenuUserFields::hostRequested, this, &dMenu::hostPage);
    connect(m_userFields.get(), &cMenuUserFields::accessMayHaveChanged, this,
        &dMenu::changeVisibleWidgets);
}

int dMenu::exec()
{
    // Started before the modal loop, since QDialog::exec() returns only once the menu is closed.
    // timeoutLoad() stops it.
    m_clockTimer.start(1000);
    return QDialog::exec();
}

void dMenu::selectPageMain()
{
    // showMainPage() only hides the caption, so the text is emptied here to keep title() from
    // returning the last page's title.
    ui->nameSubMenu->setText(QString());
    showMainPage();
}

void dMenu::selectPageWork()
{
    enterPage(QStringLiteral("bWork"));
}

void dMenu::updateVer()
{
    ui->name->setText(dSettings::productLabel(!isStandardEdition()));
}

void dMenu::DateUpdate()
{
    ui->date_time->setText(clockText(cClock::currentDateTime()));
    // Laid out once, the clock keeps its place (the panel's width, two
    // lines): a label of fixed size asks no layout of the whole panel, and
    // a new text measured again, at every second.
    QLabel* clock = ui->date_time;
    // Waits for a tick with the label visible, when its size comes from a layout. Fixing the size
    // makes minimum and maximum equal, so later ticks only change the text.
    if (clock->isVisible() && clock->minimumSize() != clock->maximumSize())
        clock->setFixedSize(clock->size());
}

QString dMenu::title() const
{
    return ui->nameSubMenu->text();
}

int dMenu::currentPage() const
{
    return ui->stackedWidget->currentIndex();
}

bool dMenu::isTitleShown() const
{
    // isHidden() tells the frame's own state; isVisible() would also be false whenever the menu
    // itself is not on screen.
    return !ui->frameNameSubMenu->isHidden();
}

QWidget* dMenu::hostedWidget() const
{
    // Null when nothing is hosted. clearLayout() takes the item out at once, so a page awaiting
    // its deferred deletion is no longer found here.
    QLayout* layout = ui->pageEmptyTemplateWidget->layout();
    QLayoutItem* item = layout->count() > 0 ? layout->itemAt(0) : nullptr;
    return item ? item->widget() : nullptr;
}

bool dMenu::isStandardEdition() const
{
    // Reads the live options, not the m_options snapshot, so an edition changed while the menu is
    // open counts from the next call.
    cRankedLocker lock(&mSysOpt);
    return !editions::isSteel(systemOptions.TypeRavelstock);
}

int dMenu::rs485Role() const
{
    cRankedLocker lock(&mSysOpt);
    return systemOptions.TypeModbusRTU;
}

void dMenu::showPage(int page, const QString& title)
{
    ui->nameSubMenu->setText(title);
    // Shown first: a hidden frame is not laid out, and the title would be
    // fitted to whatever width the caption had last (from page 0, none).
    ui->frameNameSubMenu->show();
    fitTitle();
    ui->stackedWidget->setCurrentIndex(page);
}

void dMenu::holdTitleBox()
{
    // The caption keeps the height of two lines at the title's size, on page
    // 0 too where its frame is hidden: the login button below it stands at
    // one height whatever the title (one line, two, a smaller font, none).
    QLabel* label = ui->nameSubMenu;
    QFont font = label->font();
    font.setPointSize(titlePointSize);
    const QMargins box = label->contentsMargins();
    // Line spacing counts twice for two lines, the label margin twice for top and bottom. With a
    // spacing of 24, a margin of 2 and no contents margins or frame this gives 52.
    label->setFixedHeight(2 * QFontMetrics(font).lineSpacing() + 2 * label->margin() + box.top()
        + box.bottom() + 2 * label->frameWidth());
    QSizePolicy policy = ui->frameNameSubMenu->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    ui->frameNameSubMenu->setSizePolicy(policy);
}

void dMenu::fitTitle()
{
    // A long title of one line ("ГРУППОВАЯ НАСТР.") takes a smaller font
    // rather than breaking into two.
    QLabel* label = ui->nameSubMenu;
    // Applies any pending layout now, so the width read next belongs to the frame that showPage()
    // has just made visible.
    if (layout())
        layout()->activate();
    const int room = label->contentsRect().width() - 2 * label->margin();
    QFont font = label->font();
    // Each fit starts from the full size, otherwise a short title would keep the small font of a
    // long one before it.
    font.setPointSize(titlePointSize);
    const auto widest = [&label](const QFont& f) {
        int w = 0;
        for (const QString& line : label->text().split(QLatin1Char('\n')))
            w = qMax(w, QFontMetrics(f).horizontalAdvance(line));
        return w;
    };
    // Shrinks by one point at a time and stops at minTitlePointSize even if the text is still too
    // wide. A line break written into the title counts: only its longest line has to fit.
    while (font.pointSize() > minTitlePointSize && widest(font) > room)
        font.setPointSize(font.pointSize() - 1);
    label->setFont(font);
}

void dMenu::showMainPage()
{
    ui->frameNameSubMenu->hide();
    ui->stackedWidget->setCurrentIndex(PageMain);
}

void dMenu::clearLayout(QLayout* layout, bool deleteWidgets)
{
    if (!layout)
        return;
    // takeAt() hands the item over, so it is deleted here; that does not delete the widget, which
    // stays a child of its parent unless deleteWidgets is set. The loop ends when takeAt(0)
    // returns null.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (deleteWidgets) {
            if (QWidget* widget = item->widget()) {
                // Deferred: the widget may be inside its own signal emission.
                widget->hide();
                widget->deleteLater();
            }
        }
        // A nested layout is its own item, so it has to be emptied before the delete below
        // destroys it.
        if (QLayout* inner = item->layout())
            clearLayout(inner, deleteWidgets);
        delete item;
    }
}

// Who sees what.

void dMenu::changeVisibleWidgets()
{
    const cExpertAccess::Login login = expertAccess->panelLogin();
    const unsigned char level = login.second;
    ui->bExpert->setText(login.first);
    // All the bits of rightsAll must be set; a plain non-zero test would show the button to a user
    // with just one of them.
    ui->bLock->setVisible((level & cExpertAccess::rightsAll) == cExpertAccess::rightsAll);
    ui->bAllChannelSettings->setVisible((level & cExpertAccess::RightQuality) != 0);
    bool relayFitted = false;
    {
        cRankedLocker lock(&mListRelay);
        // first() needs a non-empty list, so isEmpty() is tested before it. The block releases
        // mListRelay before isStandardEdition() takes mSysOpt further down.
        relayFitted = !listRelays.isEmpty() && listRelays.first() && listRelays.first()->enable;
    }
    ui->bModeling->setVisible(relayFitted);
    ui->bSaveDefault->setVisible(level == cExpertAccess::levelFactory);
    ui->bOptions->setVisible(level == cExpertAccess::levelFactory);
    ui->bAnalogOutputs->setVisible(isStandardEdition());
}

QString dMenu::enterPassword()
{
    // Emptied first because the keyboard starts from this shared text; a previous entry would
    // otherwise be there when the password is asked.
    keyboard::olderprop = QString();
    keyboard kb(this);
    kb.setWarning(QStringLiteral("Введите пароль"), true);
    kb.exec();
    return keyboard::getcustomstring();
}

void dMenu::on_bExpert_clicked()
{
    const QString password = enterPassword();
    const unsigned char level = expertAccess->accessRequest(password, true).second;
    // Only the factory level opens the modules' service access.
    const bool open = level == cExpertAccess::levelFactory;
    // Runs for each result, so a later login below the factory level closes the modules that an
    // earlier one opened.
    for (cDevice* device : devices())
        device->setHashRoot(open);
    m_serviceAccessOpened = open;
    changeVisibleWidgets();
}

// The pages by the table.

void dMenu::connectPageTable()
{
    QSet<QString> connected;
    for (const cMenuPageTable::Row& row : cMenuPageTable::rows()) {
        const QString name = QLatin1String(row.button);
        // An entry with a slot of its own is connected by its name in setupUi.
        const QByteArray slot = "on_" + QByteArray(row.button) + "_clicked()";
        // The set keeps a button with several rows from being connected twice, which would run
        // enterPage() twice per press. A name such as bAnaliz, which has on_bAnaliz_clicked(), is
        // skipped for the same reason.
        if (connected.contains(name) || metaObject()->indexOfSlot(slot.constData()) >= 0)
            continue;
        connected.insert(name);
        // The lambda keeps the name, not the row: enterPage() looks the row up at each press and
        // so follows the edition valid at that moment.
        if (auto* button = ui->stackedWidget->findChild<QAbstractButton*>(name))
            connect(button, &QAbstractButton::clicked, this, [this, name] { enterPage(name); });
    }
}

void dMenu::enterPage(const QString& button)
{
    const cMenuPageTable::Row* row = cMenuPageTable::find(button, isStandardEdition());
    if (!row)
        return;
    // A zero permission means that no check is made. The check comes before the row's own step, so
    // a refusal leaves that step undone and the current page in place.
    if (row->permission != 0 && !checkPermission(row->permission))
        return;
    if (row->before)
        (this->*row->before)();
    // Ways back and hosted pages skip this: the first leave the buttons as they stand, the second
    // have no page of the stack to prepare.
    if (!row->back && !row->hosted)
        showButtonsOf(row->page);
    const QString title = QString::fromUtf8(row->title);
    if (row->hosted)
        hostPage(QLatin1String(row->hosted), title);
    else if (row->page == PageMain)
        showMainPage();
    else
        showPage(row->page, title);
    // Runs last, when the new page is current and a hosted widget already exists.
    if (row->after)
        (this->*row->after)();
}

void dMenu::showButtonsOf(int page)
{
    const QWidget* shownPage = ui->stackedWidget->widget(page);
    const bool standard = isStandardEdition();
    const int role = rs485Role();
    for (const cMenuPageTable::Row& row : cMenuPageTable::rows()) {
        // Buttons without a restriction are left alone, so visibility set for them elsewhere stays
        // as it is.
        if (!row.restricts())
            continue;
        const QString name = QLatin1String(row.button);
        auto* button = shownPage->findChild<QAbstractButton*>(name);
        if (button)
            button->setVisible(cMenuPageTable::shown(name, standard, role));
    }
}

// Entries that other code opens by name.

void dMenu::on_bAnaliz_clicked()
{
    enterPage(QStringLiteral("bAnaliz"));
}

void dMenu::on_bModeDiagram_clicked()
{
    enterPage(QStringLiteral("bModeDiagram"));
}

void dMenu::on_bSendModbus_clicked()
{
    enterPage(QStringLiteral("bSendModbus"));
}

void dMenu::on_bInputs_clicked()
{
    enterPage(QStringLiteral("bInputs"));
}

void dMenu::on_bEditDataTime_clicked()
{
    enterPage(QStringLiteral("bEditDataTime"));
}

void dMenu::on_bOptions_clicked()
{
    enterPage(QStringLiteral("bOptions"));
}

void dMenu::on_bProtect_clicked()
{
    enterPage(QStringLiteral("bProtect"));
}

void dMenu::on_bExtMemory_clicked()
{
    enterPage(QStringLiteral("bExtMemory"));
}

void dMenu::on_bAnalog_clicked()
{
    enterPage(QStringLiteral("bAnalog"));
}

void dMenu::on_bMath_clicked()
{
    enterPage(QStringLiteral("bMath"));
}

void dMenu::on_bUstavki_clicked()
{
    enterPage(QStringLiteral("bUstavki"));
}

void dMenu::on_bDigitalOutputs_clicked()
{
    enterPage(QStringLiteral("bDigitalOutputs"));
}

void dMenu::on_bEthernet_clicked()
{
    enterPage(QStringLiteral("bEthernet"));
}

void dMenu::on_bModbusSlave_clicked()
{
    enterPage(QStringLiteral("bModbusSlave"));
}

void dMenu::on_bModbusMaster_clicked()
{
    enterPage(QStringLiteral("bModbusMaster"));
}

void dMenu::on_bMeasuredValue_clicked()
{
    enterPage(QStringLiteral("bMeasuredValue"));
}

void dMenu::on_bBackMeasure_clicked()
{
    enterPage(QStringLiteral("bBackMeasure"));
}

void dMenu::on_bModeling_clicked()
{
    enterPage(QStringLiteral("bModeling"));
}

void dMenu::on_bBackModeling_clicked()
{
    enterPage(QStringLiteral("bBackModeling"));
}

void dMenu::on_bOnGroupSettings_clicked()
{
    enterPage(QStringLiteral("bOnGroupSettings"));
}

// The menu's own steps on the way into a page.

void dMenu::captionLock()
{
    m_service->captionLock();
}

void dMenu::offerDiagnosticMode()
{
    m_diagnostics->offerDiagnosticMode();
    ui->bAnaliz->setVisible(isStandardEdition());
}

void dMenu::showClearSettings()
{
    m_service->showClearSettings(isStandardEdition());
}

void dMenu::showOutputsByModules()
{
    bool analog = false;
    bool relays = false;
    // Type 5 brings the analog button, types 2 and 4 the digital one: with modules of types 1 and
    // 4 the digital outputs appear and the analog ones are hidden. With no modules both are
    // hidden. This replaces what changeVisibleWidgets() set for bAnalogOutputs by edition.
    for (cDevice* device : devices()) {
        const int type = device->deviceType;
        analog = analog || type == 5;
        relays = relays || type == 2 || type == 4;
    }
    ui->bAnalogOutputs->setVisible(analog);
    ui->bDigitalOutputs->setVisible(relays);
}

void dMenu::refreshDiagrams()
{
    // Does nothing unless a page is hosted. The list is rebuilt afterwards in either case, so it
    // does not depend on the closed page's way back.
    closeMyWidget();
    updateMnemoSchems();
}

// Marker user fields (page 29 and the marker screen).

void dMenu::openUserFields()
{
    m_userFields->openUserFields();
}

void dMenu::closeUserFields()
{
    m_userFields->closeUserFields();
}

void dMenu::openFunctionMarkerSettings(int n)
{
    m_userFields->openFunctionMarkerSettings(n);
}

void dMenu::on_bMetka_clicked()
{
    m_userFields->openMarkerScreen();
}

// Diagnostics pages.

void dMenu::startJournalLoad()
{
    m_diagnostics->startJournalLoad();
}

void dMenu::loadJournal()
{
    m_diagnostics->loadJournal();
}

void dMenu::updateDiagnosticMess()
{
    m_diagnostics->updateDiagnosticMess();
}

QString dMenu::getNameDevice() const
{
    return m_diagnostics->getNameDevice();
}

void dMenu::on_bLogEvents_clicked()
{
    m_diagnostics->openEventMessages();
}

void dMenu::watchModules()
{
    m_diagnostics->watchModules();
}

void dMenu::unwatchModules()
{
    m_diagnostics->unwatchModules();
}

void dMenu::watchController()
{
    m_diagnostics->watchController();
}

void dMenu::leaveController()
{
    m_diagnostics->leaveController();
}

void dMenu::updateDevicesUI()
{
    m_diagnostics->updateDevicesUI();
}

void dMenu::updateDeviceMain()
{
    m_diagnostics->updateDeviceMain();
}

void dMenu::startMeasures()
{
    m_diagnostics->startMeasures();
}

void dMenu::stopMeasures()
{
    m_diagnostics->stopMeasures();
}

void dMenu::addWidgetMeasures()
{
    m_diagnostics->addWidgetMeasures();
}

void dMenu::updateLabelDiagnostic()
{
    m_diagnostics->updateLabelDiagnostic();
}

void dMenu::startModeling()
{
    m_diagnostics->startModeling();
}

void dMenu::stopModeling()
{
    m_diagnostics->stopModeling();
}

void dMenu::addWidgetModeling()
{
    m_diagnostics->addWidgetModeling();
}

void dMenu::updateLabelModeling()
{
    m_diagnostics->updateLabelModeling();
}

bool dMenu::isModulesTimerActive() const
{
    return m_diagnostics->isModulesTimerActive();
}

bool dMenu::isControllerTimerActive() const
{
    return m_diagnostics->isControllerTimerActive();
}

bool dMenu::isPageTimerActive() const
{
    return m_diagnostics->isPageTimerActive();
}

// List pages.

void dMenu::buildGroupSettingsList()
{
    m_lists->buildGroupSettingsList();
}

void dMenu::reinitChannelButtons()
{
    m_lists->reinitChannelButtons();
}

void dMenu::reinitFreqButtons()
{
    m_lists->reinitFreqButtons();
}

void dMenu::reinitAnalogOutButtons()
{
    m_lists->reinitAnalogOutButtons();
}

void dMenu::reinitMathButtons()
{
    m_lists->reinitMathButtons();
}

void dMenu::reinitModbusButtons()
{
    m_lists->reinitModbusButtons();
}

void dMenu::reinitUstavkaButtons()
{
    m_lists->reinitUstavkaButtons();
}

void dMenu::reinitGroupButtons()
{
    m_lists->reinitGroupButtons();
}

void dMenu::updateMnemoSchems()
{
    m_lists->updateMnemoSchems();
}

void dMenu::reinitRelayButtons()
{
    m_lists->reinitRelayButtons();
}

void dMenu::reinitSteelButtons()
{
    m_lists->reinitSteelButtons();
}

void dMenu::openAnalogInChannelSettings(int n)
{
    m_lists->openAnalogInChannelSettings(n);
}

void dMenu::openFreqSettings(int n)
{
    m_lists->openFreqSettings(n);
}

void dMenu::openAnalogOutSettings(int n)
{
    m_lists->openAnalogOutSettings(n);
}

void dMenu::openMathChannelSettings(int n)
{
    m_lists->openMathChannelSettings(n);
}

void dMenu::openModbusChannelSettings(int n)
{
    m_lists->openModbusChannelSettings(n);
}

void dMenu::openUstavkaSettings(int n)
{
    m_lists->openUstavkaSettings(n);
}

void dMenu::openRelaySettings(int n)
{
    m_lists->openRelaySettings(n);
}

void dMenu::openSteelSettings(int n)
{
    m_lists->openSteelSettings(n);
}

void dMenu::openGroupSettingsWidget(int n)
{
    m_lists->openGroupSettingsWidget(n);
}

void dMenu::slotOpenMnemoSettings(int n)
{
    m_lists->slotOpenMnemoSettings(n);
}

int dMenu::selectedRelay() const
{
    return m_lists->selectedRelay();
}

void dMenu::on_bAddUstavka_clicked()
{
    m_lists->addSetpoint();
}

void dMenu::on_bAddMath_clicked()
{
    m_lists->addMath();
}

void dMenu::on_bAddModbusChannel_clicked()
{
    m_lists->addModbusChannel();
}

void dMenu::on_bAddGroup_clicked()
{
    m_lists->addGroup();
}

void dMenu::on_bAddMnemonic_clicked()
{
    m_lists->addDiagram();
}

void dMenu::on_bAllAnalogInput_clicked()
{
    m_lists->allAnalogInputs();
}

void dMenu::on_bAllDigitalInput_clicked()
{
    m_lists->allDigitalInputs();
}

void dMenu::on_bAllAnalogOutput_clicked()
{
    m_lists->allAnalogOutputs();
}

void dMenu::on_bAllDigitalOutput_clicked()
{
    m_lists->allDigitalOutputs();
}

void dMenu::on_bDigitOutputSettingsApply_clicked()
{
    m_lists->applyRelaySettings();
}

// Service actions.

void dMenu::on_bLock_clicked()
{
    // The service calls need m_service, which the constructor creates last, so they must not be
    // reached while the menu is still being built.
    m_service->toggleLock();
}

void dMenu::on_lightUp_clicked()
{
    m_service->brightnessUp();
}

void dMenu::on_lightDown_clicked()
{
    m_service->brightnessDown();
}

int dMenu::brightness() const
{
    return m_service->brightness();
}

void dMenu::on_bTSCalibrate_clicked()
{
    m_service->calibrateTouch();
}

void dMenu::on_bSaveDefault_clicked()
{
    m_service->saveAsDefaults();
}

void dMenu::on_bClearSettings_clicked()
{
    m_service->clearSettings();
}

void dMenu::on_bResetToDefault_clicked()
{
    m_service->resetToDefaults();
}

void dMenu::on_bFixArchive_clicked()
{
    m_service->fixArchive();
}

void dMenu::endFixArchive()
{
    m_service->endFixArchive();
}

bool dMenu::isFixArchiveRunning() const
{
    return m_service->isFixArchiveRunning();
}

// Hosted pages.

void dMenu::hostPage(const QString& objectName, const QString& title, int number)
{
    QWidget* host = ui->pageEmptyTemplateWidget;
    // One page at a time: a page still there (not taken down through its
    // back()) goes first.
    clearLayout(host->layout(), true);
    showPage(PageHost, title);
    // The object name chooses the widget, and closeMyWidget() uses the page's own objectName() to
    // find the way back, so the page must carry a name that cMenuPageTable knows.
    QWidget* page = cMenuPages::create(objectName, host, number);
    setTouchScrollBars(page);
    keepCaptionsApart(page);
    host->layout()->addWidget(page);
    // The link carries the page's signals, so one set of connections serves hosted pages of
    // different classes.
    const cMenuPageLink* link = cMenuPageLink::of(page);
    connect(link, &cMenuPageLink::back, this, &dMenu::closeMyWidget);
    connect(link, &cMenuPageLink::signalToParent, this, &dMenu::signalToWorker);
    connect(link, &cMenuPageLink::updateEnd, this, &dMenu::signalRestartLocalModbus);
    page->show();
}

void dMenu::openSlotInfoWidget(int slot)
{
    // The module watch stops while one module's page is open; applyReturn() resumes it on the way
    // back. Slot 3 gives the title "МОДУЛЬ 3".
    m_diagnostics->unwatchModules();
    hostPage(
        QStringLiteral("slotInfoWidget"), QStringLiteral("МОДУЛЬ ") + QString::number(slot), slot);
}

void dMenu::closeMyWidget()
{
    // A call with no hosted page on show ends here, which lets the exit button and
    // refreshDiagrams() call this unconditionally.
    if (ui->stackedWidget->currentIndex() != PageHost)
        return;
    QWidget* page = hostedWidget();
    if (!page)
        return;
    page->close();
    // A further back() must not enter this method again while the page is being taken down.
    disconnect(cMenuPageLink::of(page), &cMenuPageLink::back, this, &dMenu::closeMyWidget);
    // Needs the page alive, since a module page may still have an update to abort. Only then is it
    // cleared from the layout, with a deferred delete because this call can come from the page's
    // own back().
    applyReturn(page->objectName(), page);
    clearLayout(ui->pageEmptyTemplateWidget->layout(), true);
}

void dMenu::applyReturn(const QString& objectName, QWidget* page)
{
    using Return = cMenuPageTable::HostReturn;
    const Return* entry = cMenuPageTable::hostReturn(objectName);
    // A page of no known way back: page 9 stays, with its title.
    if (!entry)
        return;
    switch (entry->extra) {
    case Return::None:
        break;
    case Return::Groups:
        reinitGroupButtons();
        break;
    case Return::Diagrams:
        updateMnemoSchems();
        break;
    case Return::SlotModule:
        // Leaving mid-update (the menu's exit) ends it first, so the bus
        // worker hears the restart.
        if (auto* module = qobject_cast<slotInfoWidget*>(page))
            module->abortUpdate();
        // The page lives on until the event loop deletes it. Cutting both signals after the abort
        // keeps it from passing anything more to the worker in the meantime.
        disconnect(
            cMenuPageLink::of(page), &cMenuPageLink::signalToParent, this, &dMenu::signalToWorker);
        disconnect(cMenuPageLink::of(page), &cMenuPageLink::updateEnd, this,
            &dMenu::signalRestartLocalModbus);
        m_diagnostics->resumeModules();
        break;
    case Return::UserField:
        m_userFields->captionUserFieldButtons();
        break;
    }
    showPage(entry->page, QString::fromUtf8(entry->title));
}

// Busy, questions and boxes.

void dMenu::setBusy(bool busy)
{
    // The exit button is blocked along with the pages, so the menu cannot be left by it in the
    // middle of a long action.
    ui->stackedWidget->setEnabled(!busy);
    ui->exitButton->setEnabled(!busy);
    ui->load->setVisible(busy);
    if (busy)
        m_load->start();
    else
        m_load->stop();
}

bool dMenu::confirm(const QString& title, const QString& text)
{
    return cMessageBox::question(
               this, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

void dMenu::inform(const QString& title, const QString& text)
{
    cMessageBox::information(this, title, text, QMessageBox::Ok);
}

// Leaving.

void dMenu::on_exitButton_clicked()
{
    {
        // The block ends the lock before the steps below, some of which take mSysOpt themselves,
        // as changeVisibleWidgets() does through isStandardEdition().
        cRankedLocker lock(&mSysOpt);
        systemOptions.deviceMode = 0;
    }
    expertAccess->setPanelLogin({ cExpertAccess::ordinaryName(), cExpertAccess::levelOrdinary });
    // A factory login must not leave the modules open once the menu is gone.
    if (m_serviceAccessOpened) {
        for (cDevice* device : devices())
            device->setHashRoot(false);
        m_serviceAccessOpened = false;
    }
    changeVisibleWidgets();
    m_diagnostics->endDiagnostics();
    // Taking a hosted page down moves the stack to its return page, so currentPage() is read after
    // this and the steps below apply to the page actually left on show.
    closeMyWidget();
    m_diagnostics->takeDown(currentPage());
    if (currentPage() == PageFunctionMetka)
        m_userFields->deleteUserFields();
    // Closing ends the modal loop only after this slot returns, so the two steps below still run
    // with the menu alive.
    timeoutLoad();
    sendPersonalityChange();
    emit saveButtonSignal();
}

void dMenu::timeoutLoad()
{
    setBusy(false);
    if (myLogger)
        myLogger->addMess(
            QStringLiteral("Меню > Выход"), cLogger::KindInfo, cLogger::CategoryService);
    m_clockTimer.stop();
    close();
}

void dMenu::sendPersonalityChange()
{
    int edition = EditionStandard;
    {
        cRankedLocker lock(&mSysOpt);
        edition = systemOptions.TypeRavelstock;
    }
    // Compared with the snapshot taken when the menu was built; an unchanged edition sends nothing
    // and leaves the label alone.
    if (edition == m_options.TypeRavelstock)
        return;
    const bool toSteel = editions::isSteel(edition);
    QList<cDevice*> opened;
    const unsigned short configOffset
        = cRegistersMap::getOffsetByName(QStringLiteral("configDeviceType"));
    const unsigned short typeOffset = cRegistersMap::getOffsetByName(QStringLiteral("deviceType"));
    for (cDevice* device : devices()) {
        if (!device->online)
            continue;
        const int type = device->deviceType;
        int newType = 0;
        // The paired types lie two apart: going to steel turns 1 into 3 and 5 into 7, going back
        // turns 3 into 1 and 7 into 5. Other types, such as 2 or 4, stay.
        if (toSteel && (type == 1 || type == 5))
            newType = type + 2;
        else if (!toSteel && (type == 3 || type == 7))
            newType = type - 2;
        // A module already in the new edition's personality is left alone:
        // a written 0 means nothing to it.
        if (newType == 0)
            continue;
        // Access is opened before the write is emitted, and the module is noted so that those
        // opened here are closed at the end.
        device->setHashRoot(true);
        opened << device;
        Transaction request(WRITE, device->slot, configOffset);
        request.setWord(0, quint16(newType));
        emit signalToWorker(request);
        // The old type stops being valid with the write, so it is cleared and the read below asks
        // the module for its type anew.
        device->deviceType = 0;
        request.dir = READ;
        request.count = 0;
        request.offset = typeOffset;
        emit signalToWorker(request);
    }
    // Queued behind the personality writes: no module stays open once the
    // menu is gone.
    for (cDevice* device : qAsConst(opened))
        device->setHashRoot(false);
    updateVer();
}
