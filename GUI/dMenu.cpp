#include "dMenu.h"

#include "Access/cExpertAccess.h"
#include "Access/cOffGuiThread.h"
#include "Access/checkPermission.h"
#include "Archive/cArchWorker.h"
#include "Channels/ChannelOptions.h"
#include "Channels/Ustavka.h"
#include "Channels/analogOutput.h"
#include "Channels/cChannelLists.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cListChanges.h"
#include "Channels/cMathChannel.h"
#include "Channels/cMb_channel.h"
#include "Channels/cRelay.h"
#include "Channels/cSteel.h"
#include "CommunicatePC/cMenuMessages.h"
#include "Core/Edition.h"
#include "Core/GroupChannels.h"
#include "Core/Metka.h"
#include "Core/Mnemoschema.h"
#include "Core/cLogger.h"
#include "Core/cMaker.h"
#include "Core/registry.h"
#include "Core/typeSteelTech.h"
#include "Drivers/cBacklight.h"
#include "Drivers/cClock.h"
#include "Drivers/cCommandRunner.h"
#include "GUI/cChannelDialogs.h"
#include "GUI/cMainScreenDialogs.h"
#include "GUI/cMenuPageLink.h"
#include "GUI/cMenuPageTable.h"
#include "GUI/cMenuPages.h"
#include "GUI/dSettings.h"
#include "GUI/keyboard.h"
#include "GUI/metkaCreatingDialog.h"
#include "GUI/metkaSettingsWidget.h"
#include "GUI/slotInfoWidget.h"
#include "Grafika/cShadowFrame.h"
#include "Grafika/diagnostMeasureForm.h"
#include "Grafika/wButtonStyled.h"
#include "LookupTable/cRegistersMap.h"
#include "Modules/cDevice.h"
#include "Settings/cAppOptionsFile.h"
#include "Settings/cChannelsSettingsFile.h"
#include "Settings/cFactoryParamsFile.h"
#include "Settings/cFileManager.h"
#include "Settings/cSettingsHold.h"
#include "Settings/cSettingsLoader.h"
#include "Settings/cSettingsReset.h"
#include "Settings/cSystemOptionsFile.h"
#include "ui_dMenu.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QScrollBar>
#include <QJsonArray>
#include <QJsonObject>
#include <QEvent>
#include <QMessageBox>
#include <QMovie>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScroller>
#include <QSet>
#include <QSpacerItem>
#include <QThread>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace {

const QString systemOptionsPath = QStringLiteral("./systemoptions.txt");

// A list button's caption: the prefix and number, then " | " and the name
// when there is one.
QString listCaption(const QString& prefix, int number, const QString& name)
{
    QString text = prefix + QString::number(number);
    if (!name.isEmpty())
        text += QStringLiteral(" | ") + name;
    return text;
}

QString lockCaption(bool locked)
{
    return locked ? QStringLiteral("РАЗБЛОКИРОВАТЬ НАСТРОЙКИ КАНАЛОВ")
                  : QStringLiteral("ЗАБЛОКИРОВАТЬ НАСТРОЙКИ КАНАЛОВ");
}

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

QList<cSteel*> steelInputs()
{
    cRankedLocker lock(&mListSteel);
    return listSteel;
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

    m_load = new QMovie(QStringLiteral("./load2.gif"), QByteArray(), this);
    ui->load->setMovie(m_load);
    ui->load->hide();
    ui->stackedWidget->setCurrentIndex(PageMain);
    ui->frameNameSubMenu->hide();

    connect(&m_clockTimer, &QTimer::timeout, this, &dMenu::DateUpdate);
    DateUpdate();
    m_pageTimer.setInterval(500);
    m_devicesTimer.setInterval(500);
    connect(&m_devicesTimer, &QTimer::timeout, this, &dMenu::updateDevicesUI);
    m_mainDeviceTimer.setInterval(500);
    connect(&m_mainDeviceTimer, &QTimer::timeout, this, &dMenu::updateDeviceMain);

    const QList<wButtonStyled*> buttons = ui->stackedWidget->findChildren<wButtonStyled*>();
    for (wButtonStyled* b : buttons) {
        b->setColorText(QColor(255, 255, 255));
        b->setColorBg(QColor(43, 62, 76));
        b->setAlignLeft();
    }
    const QList<QScrollArea*> areas = ui->stackedWidget->findChildren<QScrollArea*>();
    for (QScrollArea* area : areas)
        QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
    QScroller::grabGesture(ui->listWidget->viewport(), QScroller::LeftMouseButtonGesture);

    {
        cRankedLocker lock(&mSysOpt);
        m_brightness = systemOptions.Brightness;
    }
    setBrightnessShown(m_brightness);
    changeVisibleWidgets();
    {
        cRankedLocker lock(&mSysOpt);
        m_options = systemOptions;
    }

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
    m_calibrationStart = cClock::currentMSecsSinceEpoch();
}

dMenu::~dMenu()
{
    // The repair runs on files only; it is let finish rather than cut off.
    if (m_fixThread) {
        m_fixThread->quit();
        m_fixThread->wait();
    }
}

int dMenu::exec()
{
    m_clockTimer.start(1000);
    return QDialog::exec();
}

void dMenu::selectPageMain()
{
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
    ui->date_time->setText(clockText(QDateTime::currentDateTime()));
    // Laid out once, the clock keeps its place (the panel's width, two
    // lines): a label of fixed size asks no layout of the whole panel, and
    // a new text measured again, at every second.
    QLabel* clock = ui->date_time;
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
    return !ui->frameNameSubMenu->isHidden();
}

QWidget* dMenu::hostedWidget() const
{
    QLayout* layout = ui->pageEmptyTemplateWidget->layout();
    QLayoutItem* item = layout->count() > 0 ? layout->itemAt(0) : nullptr;
    return item ? item->widget() : nullptr;
}

bool dMenu::isStandardEdition() const
{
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
    fitTitle();
    ui->frameNameSubMenu->show();
    ui->stackedWidget->setCurrentIndex(page);
}

void dMenu::fitTitle()
{
    // A long title ("MODBUS MASTER") takes a smaller font rather than a
    // second line, which would push the login button below it down.
    QLabel* label = ui->nameSubMenu;
    if (layout())
        layout()->activate();
    const int room = label->contentsRect().width() - 2 * label->margin();
    QFont font = label->font();
    font.setPointSize(titlePointSize);
    const auto widest = [&label](const QFont& f) {
        int w = 0;
        for (const QString& line : label->text().split(QLatin1Char('\n')))
            w = qMax(w, QFontMetrics(f).horizontalAdvance(line));
        return w;
    };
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
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (deleteWidgets) {
            if (QWidget* widget = item->widget()) {
                // Deferred: the widget may be inside its own signal emission.
                widget->hide();
                widget->deleteLater();
            }
        }
        if (QLayout* inner = item->layout())
            clearLayout(inner, deleteWidgets);
        delete item;
    }
}

// Who sees what.

void dMenu::changeVisibleWidgets()
{
    const cExpertAccess::Login login = cExpertAccess::getInstance()->panelLogin();
    const unsigned char level = login.second;
    ui->bExpert->setText(login.first);
    ui->bLock->setVisible((level & cExpertAccess::rightsAll) == cExpertAccess::rightsAll);
    ui->bAllChannelSettings->setVisible((level & cExpertAccess::RightQuality) != 0);
    bool relayFitted = false;
    {
        cRankedLocker lock(&mListRelay);
        relayFitted = !listRelays.isEmpty() && listRelays.first() && listRelays.first()->enable;
    }
    ui->bModeling->setVisible(relayFitted);
    ui->bSaveDefault->setVisible(level == cExpertAccess::levelFactory);
    ui->bOptions->setVisible(level == cExpertAccess::levelFactory);
    ui->bAnalogOutputs->setVisible(isStandardEdition());
}

QString dMenu::enterPassword()
{
    keyboard::olderprop = QString();
    keyboard kb(this);
    kb.setWarning(QStringLiteral("Введите пароль"), true);
    kb.exec();
    return keyboard::getcustomstring();
}

void dMenu::on_bExpert_clicked()
{
    const QString password = enterPassword();
    const unsigned char level = cExpertAccess::getInstance()->accessRequest(password, true).second;
    // Only the factory level opens the modules' service access.
    const bool open = level == cExpertAccess::levelFactory;
    for (cDevice* device : devices())
        device->setHashRoot(open);
    m_serviceAccessOpened = open;
    changeVisibleWidgets();
}

bool dMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched->property("enabled").toString() == QLatin1String("true")
        && event->type() == QEvent::MouseButtonRelease
        && watched->objectName().contains(QLatin1String("bModeling"))) {
        const QStringList parts = watched->objectName().split(QLatin1Char('_'));
        bool ok = false;
        const int index = parts.value(2).toInt(&ok);
        if (ok) {
            cRelay* relay = nullptr;
            {
                cRankedLocker lock(&mListRelay);
                relay = listRelays.value(index);
            }
            if (relay && parts.value(1) == QLatin1String("On"))
                relay->setState(true);
            else if (relay && parts.value(1) == QLatin1String("Off"))
                relay->setState(false);
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The pages by the table.

void dMenu::connectPageTable()
{
    QSet<QString> connected;
    for (const cMenuPageTable::Row& row : cMenuPageTable::rows()) {
        const QString name = QLatin1String(row.button);
        // An entry with a slot of its own is connected by its name in setupUi.
        const QByteArray slot = "on_" + QByteArray(row.button) + "_clicked()";
        if (connected.contains(name) || metaObject()->indexOfSlot(slot.constData()) >= 0)
            continue;
        connected.insert(name);
        if (auto* button = ui->stackedWidget->findChild<QAbstractButton*>(name))
            connect(button, &QAbstractButton::clicked, this, [this, name] { enterPage(name); });
    }
}

void dMenu::enterPage(const QString& button)
{
    const cMenuPageTable::Row* row = cMenuPageTable::find(button, isStandardEdition());
    if (!row)
        return;
    if (row->permission != 0 && !checkPermission(row->permission))
        return;
    if (row->before)
        (this->*row->before)();
    if (!row->back && !row->hosted)
        showButtonsOf(row->page);
    const QString title = QString::fromUtf8(row->title);
    if (row->hosted)
        hostPage(QLatin1String(row->hosted), title);
    else if (row->page == PageMain)
        showMainPage();
    else
        showPage(row->page, title);
    if (row->after)
        (this->*row->after)();
}

void dMenu::showButtonsOf(int page)
{
    const QWidget* shownPage = ui->stackedWidget->widget(page);
    const bool standard = isStandardEdition();
    const int role = rs485Role();
    for (const cMenuPageTable::Row& row : cMenuPageTable::rows()) {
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
    bool locked = false;
    {
        cRankedLocker lock(&mSysOpt);
        locked = systemOptions.ChannelSettingsLock;
    }
    ui->bLock->setText(lockCaption(locked));
}

void dMenu::offerDiagnosticMode()
{
    // Diagnostic mode stops every setpoint from switching its relays: it asks
    // the setpoint right. Refused, the pages open without it.
    if (checkPermission(cExpertAccess::RightSetpoints))
        enterDiagnosticMode();
    ui->bAnaliz->setVisible(isStandardEdition());
}

void dMenu::enterDiagnosticMode()
{
    {
        cRankedLocker lock(&mSysOpt);
        systemOptions.deviceMode = 1;
    }
    if (!isStandardEdition()) {
        {
            cRankedLocker lock(&mListDev);
            for (cDevice* device : qAsConst(listDevice))
                device->setMode(1);
        }
        // SetMode takes mListSteel itself; the list does not change after start-up.
        for (cSteel* steel : steelInputs())
            steel->SetMode(cSteel::Diagnostics);
    }
}

void dMenu::showClearSettings()
{
    ui->bClearSettings->setVisible(isStandardEdition());
}

void dMenu::showOutputsByModules()
{
    bool analog = false;
    bool relays = false;
    for (cDevice* device : devices()) {
        const int type = device->deviceType;
        analog = analog || type == 5;
        relays = relays || type == 2 || type == 4;
    }
    ui->bAnalogOutputs->setVisible(analog);
    ui->bDigitalOutputs->setVisible(relays);
}

void dMenu::openUserFields()
{
    makeUserFields(userFieldButtons().size());
    connectUserFieldButtons(true);
    captionUserFieldButtons();
}

void dMenu::closeUserFields()
{
    connectUserFieldButtons(false);
    deleteUserFields();
}

void dMenu::refreshDiagrams()
{
    closeMyWidget();
    updateMnemoSchems();
}

void dMenu::startJournalLoad()
{
    ui->load->show();
    m_load->start();
}

void dMenu::loadJournal()
{
    updateDiagnosticMess();
    ui->listWidget->scrollToBottom();
    m_load->stop();
    ui->load->hide();
}

void dMenu::updateDiagnosticMess()
{
    ui->listWidget->clear();
    if (!myLogger)
        return;
    // Menu entries and logins (category 4) are for the service levels only.
    const bool service
        = cExpertAccess::getInstance()->panelLogin().second >= cExpertAccess::levelExpert;
    const QJsonArray events = myLogger->MessRead();
    for (const QJsonValue& value : events) {
        const QJsonObject event = value.toObject();
        const QJsonValue category = event.value(QLatin1String("C"));
        if (!category.isDouble())
            continue;
        const int c = category.toInt();
        if (c != cLogger::CategoryFailure && !(c == cLogger::CategoryService && service))
            continue;
        ui->listWidget->addItem(dSettings::eventLine(event));
    }
}

QString dMenu::getNameDevice() const
{
    return isStandardEdition() ? QStringLiteral("Равелсток") : QStringLiteral("Равелсток-Сталь");
}

void dMenu::on_bLogEvents_clicked()
{
    // The messages window, as the main window opens it; nothing until one is
    // registered.
    QDialog* window = cMainScreenDialogs::messagesDialog(this);
    if (!window)
        return;
    window->exec();
    delete window;
}

void dMenu::watchModules()
{
    // The list as it is now, not the form's placeholder until the first tick.
    updateDevicesUI();
    m_devicesTimer.start();
}

void dMenu::unwatchModules()
{
    m_devicesTimer.stop();
}

void dMenu::watchController()
{
    fillControllerInfo();
    m_mainDeviceTimer.start();
    m_devicesTimer.stop();
}

void dMenu::leaveController()
{
    m_mainDeviceTimer.stop();
    watchModules();
}

// Page 28: the groups of one kind of input or output.

void dMenu::buildGroupSettingsList()
{
    QWidget* container = ui->widgetScrollAreaOnGroupSerrings;
    clearLayout(container->layout(), true);
    const QList<GroupChannels*> groups = listGroup;
    for (int b = 1; b <= groups.size(); ++b) {
        const GroupChannels* group = groups.at(b - 1);
        if (!group || group->channels.isEmpty())
            continue;
        const InputTypes d = group->channels.first().first;
        const int c = group->channels.first().second;
        bool mixed = false;
        for (int place = 1; place < group->channels.size(); ++place) {
            const InputTypes k = group->channels.at(place).first;
            mixed = mixed || (k != TypeNone && k != d);
        }
        if (mixed || (d != TypeAnalog && d != TypeFreq && d != TypeAnalogOut))
            continue;
        wButtonStyled* button
            = addListButton(container, c + 1, listCaption(QStringLiteral("ГРУППА "), b, group->name));
        if (d == TypeAnalog)
            connect(button, qOverload<int>(&wButtonStyled::clicked), this, &dMenu::openAnalogInChannelSettings);
        else if (d == TypeAnalogOut)
            connect(button, qOverload<int>(&wButtonStyled::clicked), this, &dMenu::openAnalogOutSettings);
        else
            connect(button, qOverload<int>(&wButtonStyled::clicked), this, &dMenu::openFreqSettings);
    }
    closeList(container);
}

// Live pages: the module list (19) and the controller information (26).

void dMenu::updateDevicesUI()
{
    static const char* const typeNames[] = { "", "4AI", "8RP", "STEEL", "6DI6RO", "4AO", "4PO", "TABLO" };
    const QList<cDevice*> modules = devices();
    for (int n = 1; n <= 6; ++n) {
        auto* button = ui->widgetScrollAreaDevices->findChild<wButtonStyled*>(
            QStringLiteral("bDevice") + QString::number(n));
        cDevice* module = modules.value(n - 1);
        if (!button)
            continue;
        QString text = QStringLiteral("МОДУЛЬ РАСШИРЕНИЯ ") + QString::number(n) + QStringLiteral(" | ");
        const bool present = module && module->online && module->announced;
        if (present) {
            const int type = module->deviceType;
            if (type >= 1 && type <= 7) {
                text += QStringLiteral("ВКЛЮЧЕН");
                text += QStringLiteral(" | ") + QLatin1String(typeNames[type]);
            } else {
                text += QStringLiteral("МОДУЛЬ (") + QString::number(type) + QLatin1Char(')');
            }
        } else {
            text += QStringLiteral("ОТКЛЮЧЕН");
        }
        button->setEnabled(present);
        button->setText(text);
    }
}

void dMenu::fillControllerInfo()
{
    int serial = 0;
    QDate made;
    {
        cRankedLocker lock(&mSysOpt);
        serial = systemOptions.SN;
        made = systemOptions.manufactureDate;
    }
    ui->proborType->setText(getNameDevice().toUpper());
    ui->manufacturer->setText(QStringLiteral("Варденбрук").toUpper());
    ui->site->setText(cMaker::webSite().toUpper());
    ui->serialNumberDevice->setText(QStringLiteral("%1").arg(serial, 6, 10, QLatin1Char('0')));
    ui->serialDateManufacture->setText(made.toString(QStringLiteral("dd.MM.yyyy")));
    ui->softVersion->setText(QStringLiteral("1.184"));
    ui->boardVersion->setText(QStringLiteral("2.0"));
    ui->modbusVersion->setText(QStringLiteral("13.0"));
    ui->extModbusVersion->setText(QStringLiteral("1.3"));
    ui->boardModel->setText(QStringLiteral("ROC-3308B-CC+"));
    updateDeviceMain();
}

void dMenu::updateDeviceMain()
{
    QDateTime started;
    {
        cRankedLocker lock(&mSysOpt);
        started = systemOptions.startTime;
    }
    const float hours = float(started.secsTo(cClock::currentDateTime())) / 3600.0f;
    ui->workingTime->setText(QString::number(hours, 'f', 2));
    int online = 0;
    for (cDevice* module : devices())
        online += module->online ? 1 : 0;
    ui->countModules->setText(QString::number(online));
}

// List builders.

wButtonStyled* dMenu::addListButton(QWidget* container, int number, const QString& caption)
{
    auto* button = new wButtonStyled(container);
    button->id = number;
    button->setText(caption);
    button->setMinimumSize(0, 70);
    button->setColorText(QColor(255, 255, 255));
    button->setColorBg(QColor(43, 62, 76));
    button->setAlignLeft();
    container->layout()->addWidget(button);
    return button;
}

void dMenu::closeList(QWidget* container)
{
    container->layout()->addItem(
        new QSpacerItem(20, 169, QSizePolicy::Minimum, QSizePolicy::Expanding));
}


void dMenu::buildChannelList(QWidget* container, int kind, const QString& prefix, bool enabledOnly,
    void (dMenu::*opener)(int))
{
    clearLayout(container->layout(), true);
    QList<QPair<bool, QString>> rows;
    cChannelLists::forEachChannel(InputTypes(kind), [&](int, cParrentChannel& channel) {
        rows << qMakePair(bool(channel.enabled), channel.name);
    });
    for (int p = 0; p < rows.size(); ++p) {
        if (enabledOnly && !rows.at(p).first)
            continue;
        connect(addListButton(container, p + 1, listCaption(prefix, p + 1, rows.at(p).second)),
            qOverload<int>(&wButtonStyled::clicked), this, opener);
    }
    closeList(container);
}

void dMenu::reinitChannelButtons()
{
    buildChannelList(ui->widgetScrollAreaChannels, TypeAnalog, QStringLiteral("КАНАЛ "), true,
        &dMenu::openAnalogInChannelSettings);
}

void dMenu::reinitFreqButtons()
{
    buildChannelList(ui->widgetScrollAreaFreq, TypeFreq, QStringLiteral("КАНАЛ "), true, &dMenu::openFreqSettings);
}

void dMenu::reinitAnalogOutButtons()
{
    buildChannelList(ui->widgetScrollAnalog, TypeAnalogOut, QStringLiteral("КАНАЛ "), true,
        &dMenu::openAnalogOutSettings);
}

void dMenu::reinitMathButtons()
{
    buildChannelList(ui->widgetScrollAreaMath, TypeMath, QStringLiteral("МАТКАНАЛ "), false,
        &dMenu::openMathChannelSettings);
}

void dMenu::reinitModbusButtons()
{
    buildChannelList(ui->widgetScrollModbusChannels, TypeModbus, QStringLiteral("КАНАЛ "), false,
        &dMenu::openModbusChannelSettings);
}

void dMenu::reinitUstavkaButtons()
{
    QWidget* container = ui->widgetScrollAreaUstavki;
    clearLayout(container->layout(), true);
    QStringList names;
    {
        cRankedLocker lock(&mListUstvok);
        for (Ustavka* u : qAsConst(listUstavok))
            names << (u ? u->name : QString());
    }
    for (int p = 0; p < names.size(); ++p)
        connect(addListButton(container, p + 1, listCaption(QStringLiteral("УСТАВКА "), p + 1, names.at(p))),
            qOverload<int>(&wButtonStyled::clicked), this, &dMenu::openUstavkaSettings);
    closeList(container);
}

void dMenu::reinitGroupButtons()
{
    QWidget* container = ui->widgetScrollAreaGroup;
    clearLayout(container->layout(), true);
    const QList<GroupChannels*> groups = listGroup;
    for (int p = 0; p < groups.size(); ++p) {
        const QString name = groups.at(p) ? groups.at(p)->name : QString();
        connect(addListButton(container, p + 1, listCaption(QStringLiteral("ГРУППА "), p + 1, name)),
            qOverload<int>(&wButtonStyled::clicked), this, &dMenu::openGroupSettingsWidget);
    }
    closeList(container);
    container->repaint();
}

void dMenu::updateMnemoSchems()
{
    QWidget* container = ui->widgetScrollAreaMnemonic_7;
    clearLayout(container->layout(), true);
    cRankedLocker lock(&mListMnemoChemas);
    for (int p = 0; p < listMnemoChemas.size(); ++p) {
        const Mnemoschema* diagram = listMnemoChemas.at(p);
        if (!diagram)
            continue;
        // The separator stands even without a name.
        connect(addListButton(container, p + 1,
                    QStringLiteral("МНЕМОСХЕМА ") + QString::number(p + 1) + QStringLiteral(" | ")
                        + diagram->name),
            qOverload<int>(&wButtonStyled::clicked), this, &dMenu::slotOpenMnemoSettings);
    }
    closeList(container);
}

void dMenu::reinitRelayButtons()
{
    QWidget* container = ui->scrollAreaWidgetDigitalOutputs;
    clearLayout(container->layout(), true);
    cRankedLocker lock(&mListRelay);
    for (int p = 0; p < listRelays.size(); ++p) {
        if (!listRelays.at(p) || !listRelays.at(p)->enable)
            continue;
        connect(addListButton(container, p + 1, QStringLiteral("ВЫХОД ") + QString::number(p + 1)),
            qOverload<int>(&wButtonStyled::clicked), this, &dMenu::openRelaySettings);
    }
    closeList(container);
}

void dMenu::reinitSteelButtons()
{
    QWidget* container = ui->scrollAreaWidgetContents_2;
    clearLayout(container->layout(), true);
    const QList<cSteel*> inputs = listSteel;
    for (int p = 0; p < inputs.size(); ++p) {
        cSteel* steel = inputs.at(p);
        if (!steel || !steel->IsEnable())
            continue;
        QString tech;
        {
            cRankedLocker lock(&mListSteel);
            if (steel->technology)
                tech = steelTechName(*steel->technology);
        }
        connect(addListButton(container, p + 1, listCaption(QStringLiteral("ВХОДНАЯ ГРУППА "), p + 1, tech)),
            qOverload<int>(&wButtonStyled::clicked), this, &dMenu::openSteelSettings);
    }
    closeList(container);
}

// Openers.

int dMenu::groupOfSender() const
{
    // Only the buttons of page 28 carry a group, and only quality control
    // edits a whole group.
    if (cExpertAccess::getInstance()->panelLogin().second != cExpertAccess::levelQuality)
        return -1;
    const auto* button = qobject_cast<const QAbstractButton*>(sender());
    if (!button || !button->text().startsWith(QStringLiteral("ГРУППА")))
        return -1;
    bool ok = false;
    const int number = button->text().split(QLatin1Char(' ')).value(1).toInt(&ok);
    return ok ? number - 1 : -1;
}

void dMenu::openChannelDialog(int kind, int n, int listSize, bool withGroup)
{
    if (n <= 0 || n > listSize)
        return;
    const int group = withGroup ? groupOfSender() : -1;
    std::unique_ptr<QDialog> dialog(
        cChannelDialogs::make(kind, n - 1, QApplication::activeWindow(), group));
    if (!dialog)
        return;
    dialog->exec();
    // The list may have lost or gained entries: rebuilt after this click.
    if (kind == TypeMath)
        QTimer::singleShot(10, this, &dMenu::reinitMathButtons);
    else if (kind == TypeModbus)
        QTimer::singleShot(10, this, &dMenu::reinitModbusButtons);
}

void dMenu::openAnalogInChannelSettings(int n)
{
    openChannelDialog(TypeAnalog, n, cChannelLists::channelCount(TypeAnalog), true);
}

void dMenu::openFreqSettings(int n)
{
    openChannelDialog(TypeFreq, n, cChannelLists::channelCount(TypeFreq), true);
}

void dMenu::openAnalogOutSettings(int n)
{
    openChannelDialog(TypeAnalogOut, n, cChannelLists::channelCount(TypeAnalogOut), true);
}

void dMenu::openMathChannelSettings(int n)
{
    openChannelDialog(TypeMath, n, cChannelLists::channelCount(TypeMath), false);
}

void dMenu::openModbusChannelSettings(int n)
{
    openChannelDialog(TypeModbus, n, cChannelLists::channelCount(TypeModbus), false);
}

void dMenu::openUstavkaSettings(int n)
{
    int count = 0;
    {
        cRankedLocker lock(&mListUstvok);
        count = listUstavok.size();
    }
    if (n <= 0 || n > count)
        return;
    std::unique_ptr<QDialog> dialog(cChannelDialogs::makeSetpoint(n - 1, this));
    if (!dialog)
        return;
    dialog->exec();
    QTimer::singleShot(10, this, &dMenu::reinitUstavkaButtons);
}

void dMenu::openSteelSettings(int n)
{
    if (n < 1 || n > listSteel.size())
        return;
    std::unique_ptr<QDialog> dialog(cChannelDialogs::makeSteel(n - 1, QApplication::activeWindow()));
    if (dialog)
        dialog->exec();
    // Its password prompt may have logged another user in.
    changeVisibleWidgets();
}

void dMenu::openRelaySettings(int n)
{
    m_selectedRelay = n - 1;
    const bool all = m_selectedRelay == -2
        && cExpertAccess::getInstance()->panelLogin().second == cExpertAccess::levelQuality;
    int inverse = 0;
    {
        cRankedLocker lock(&mListRelay);
        if (all) {
            if (listRelays.isEmpty())
                return;
            inverse = listRelays.first()->inverse ? 1 : 0;
        } else {
            if (m_selectedRelay < 0 || m_selectedRelay >= listRelays.size())
                return;
            inverse = listRelays.at(m_selectedRelay)->inverse ? 1 : 0;
        }
    }
    ui->comboDigitOutputType->setCurrentIndex(inverse);
    showPage(PageRelaySettings,
        all ? QStringLiteral("ВЫХОДЫ") : QStringLiteral("ВЫХОД ") + QString::number(n));
}

void dMenu::on_bAllDigitalOutput_clicked()
{
    openRelaySettings(-1);
}

void dMenu::on_bDigitOutputSettingsApply_clicked()
{
    bool locked = false;
    {
        cRankedLocker lock(&mSysOpt);
        locked = systemOptions.ChannelSettingsLock;
    }
    if (locked && !checkPermission(cExpertAccess::RightChannels))
        return;
    const bool inverse = ui->comboDigitOutputType->currentIndex() != 0;
    const bool all = m_selectedRelay == -2
        && cExpertAccess::getInstance()->panelLogin().second == cExpertAccess::levelQuality;
    {
        cRankedLocker lock(&mListRelay);
        if (all) {
            for (cRelay* relay : qAsConst(listRelays))
                relay->inverse = inverse;
        } else {
            if (m_selectedRelay < 0 || m_selectedRelay >= listRelays.size())
                return;
            listRelays.at(m_selectedRelay)->inverse = inverse;
            cMenuMessages::send(cMenuMessages::relaySettings(m_selectedRelay, inverse));
        }
    }
    const QString path = QStringLiteral("./options.txt");
    if (cChannelsSettingsFile::write(path) != 0 && myLogger)
        myLogger->addMess(QStringLiteral("Ошибка записи в файл настроек") + path,
            cLogger::KindError, cLogger::CategoryFailure);
}

void dMenu::openGroupSettingsWidget(int n)
{
    hostPage(QStringLiteral("groupSettingsWidget"), QStringLiteral("ГРУППА ") + QString::number(n), n);
}

void dMenu::slotOpenMnemoSettings(int n)
{
    int count = 0;
    {
        cRankedLocker lock(&mListMnemoChemas);
        count = listMnemoChemas.size();
    }
    if (n < 1 || n > count)
        return;
    hostPage(QStringLiteral("mnemoSettings"), QStringLiteral("МНЕМОСХЕМА ") + QString::number(n), n);
}

// Adds.

void dMenu::writeAppOptions(bool withPath)
{
    const QString path = cAppOptionsFile::path();
    if (cAppOptionsFile::write(path) != 0 && myLogger)
        myLogger->addMess(QStringLiteral("Ошибка записи в файл настроек приложения")
                + (withPath ? path : QString()),
            cLogger::KindError, cLogger::CategoryFailure);
}

void dMenu::on_bAddUstavka_clicked()
{
    if (!checkPermission(cExpertAccess::RightSetpoints) || !cListChanges::addSetpoint())
        return;
    cMenuMessages::send(cMenuMessages::addUstavka());
    writeAppOptions(true);
    if (myLogger)
        myLogger->addMess(QStringLiteral("Меню > Добавлена уставка"), cLogger::KindSetpoint,
            cLogger::CategoryService);
    reinitUstavkaButtons();
    ui->scrollAreaUstavki->verticalScrollBar()->setValue(ui->scrollAreaUstavki->verticalScrollBar()->maximum());
}

void dMenu::on_bAddMath_clicked()
{
    if (!checkPermission(cExpertAccess::RightChannels) || !cListChanges::addChannel(TypeMath))
        return;
    cMenuMessages::send(cMenuMessages::addChannel(TypeMath));
    writeAppOptions(true);
    reinitMathButtons();
    ui->scrollAreaMath->verticalScrollBar()->setValue(ui->scrollAreaMath->verticalScrollBar()->maximum());
}

void dMenu::on_bAddModbusChannel_clicked()
{
    bool locked = false;
    {
        cRankedLocker lock(&mSysOpt);
        locked = systemOptions.ChannelSettingsLock;
    }
    if ((locked && !checkPermission(cExpertAccess::RightChannels))
        || !cListChanges::addChannel(TypeModbus))
        return;
    cMenuMessages::send(cMenuMessages::addChannel(TypeModbus));
    writeAppOptions(true);
    reinitModbusButtons();
    ui->scrollModbusChannels->verticalScrollBar()->setValue(
        ui->scrollModbusChannels->verticalScrollBar()->maximum());
}

void dMenu::on_bAddGroup_clicked()
{
    if (!checkPermission(cExpertAccess::RightDisplay) || !cListChanges::addGroup())
        return;
    if (myLogger)
        myLogger->addMess(QStringLiteral("Меню > Добавлена группа"), cLogger::KindInfo,
            cLogger::CategoryStructure);
    writeAppOptions(false);
    cMenuMessages::send(cMenuMessages::addGroup());
    reinitGroupButtons();
}

void dMenu::on_bAddMnemonic_clicked()
{
    if (!checkPermission(cExpertAccess::RightDisplay) || !cListChanges::addDiagram())
        return;
    writeAppOptions(false);
    if (myLogger)
        myLogger->addMess(QStringLiteral("Меню > Добалена мнемосхема"), cLogger::KindInfo,
            cLogger::CategoryStructure);
    cMenuMessages::send(cMenuMessages::addMnemo());
    updateMnemoSchems();
    ui->scrollMnemonic->verticalScrollBar()->setValue(ui->scrollMnemonic->verticalScrollBar()->maximum());
}

// Bulk mode: index -2, no group, at every level.

void dMenu::on_bAllAnalogInput_clicked()
{
    std::unique_ptr<QDialog> dialog(cChannelDialogs::make(TypeAnalog, -2, QApplication::activeWindow(), -1));
    if (dialog)
        dialog->exec();
}

void dMenu::on_bAllDigitalInput_clicked()
{
    std::unique_ptr<QDialog> dialog(cChannelDialogs::make(TypeFreq, -2, QApplication::activeWindow(), -1));
    if (dialog)
        dialog->exec();
}

void dMenu::on_bAllAnalogOutput_clicked()
{
    std::unique_ptr<QDialog> dialog(cChannelDialogs::make(TypeAnalogOut, -2, QApplication::activeWindow(), -1));
    if (dialog)
        dialog->exec();
}

void dMenu::readMetkaOptions()
{
    // Main file, then its backup; either way the main file is rewritten and
    // a failure logged (8, 4).
    cSettingsLoader::load(cSettingsLoader::metkaOptions());
}

// Marker user fields (page 29).

QList<wButtonStyled*> dMenu::userFieldButtons() const
{
    static const QRegularExpression pattern(QStringLiteral("bUserField\\d$"));
    return ui->widgetScrollFunctionMetka->findChildren<wButtonStyled*>(pattern);
}

void dMenu::captionUserFieldButtons()
{
    for (wButtonStyled* b : userFieldButtons()) {
        b->id = trailingDigit(b);
        const Metka* field = listUserField.value(b->id - 1);
        if (!field)
            continue;
        b->setText(QStringLiteral("ПОЛЕ №") + QString::number(b->id) + QStringLiteral(" | ")
            + field->name);
    }
}

void dMenu::deleteUserFields()
{
    qDeleteAll(listUserField);
    listUserField.clear();
}

void dMenu::makeUserFields(int count)
{
    deleteUserFields();
    for (int i = 0; i < count; ++i) {
        auto* field = new Metka;
        listUserField.append(field);
        field->number = i + 1;
        metkaSettingsWidget::setDefaultDataUserField(field);
    }
    readMetkaOptions();
}

void dMenu::connectUserFieldButtons(bool on)
{
    for (wButtonStyled* b : userFieldButtons()) {
        b->id = trailingDigit(b);
        if (on)
            connect(b, qOverload<int>(&wButtonStyled::clicked), this,
                &dMenu::openFunctionMarkerSettings, Qt::UniqueConnection);
        else
            disconnect(b, qOverload<int>(&wButtonStyled::clicked), this,
                &dMenu::openFunctionMarkerSettings);
    }
}

void dMenu::openFunctionMarkerSettings(int n)
{
    hostPage(QStringLiteral("metkaSettingsWidget"), QStringLiteral("ПОЛЕ №") + QString::number(n), n);
}

void dMenu::on_bMetka_clicked()
{
    makeUserFields(4);
    metkaCreatingDialog screen(this);
    if (screen.exec() == 1)
        changeVisibleWidgets();
    // Closed some other way (Escape): the fields must not outlive the screen,
    // the PC link takes them for an open marker screen.
    deleteUserFields();
}

// Hosted pages.

void dMenu::hostPage(const QString& objectName, const QString& title, int number)
{
    QWidget* host = ui->pageEmptyTemplateWidget;
    // One page at a time: a page still there (not taken down through its
    // back()) goes first.
    clearLayout(host->layout(), true);
    showPage(PageHost, title);
    QWidget* page = cMenuPages::create(objectName, host, number);
    host->layout()->addWidget(page);
    const cMenuPageLink* link = cMenuPageLink::of(page);
    connect(link, &cMenuPageLink::back, this, &dMenu::closeMyWidget);
    connect(link, &cMenuPageLink::signalToParent, this, &dMenu::signalToWorker);
    connect(link, &cMenuPageLink::updateEnd, this, &dMenu::signalRestartLocalModbus);
    page->show();
}

void dMenu::openSlotInfoWidget(int slot)
{
    m_devicesTimer.stop();
    hostPage(QStringLiteral("slotInfoWidget"), QStringLiteral("МОДУЛЬ ") + QString::number(slot), slot);
}

void dMenu::closeMyWidget()
{
    if (ui->stackedWidget->currentIndex() != PageHost)
        return;
    QWidget* page = hostedWidget();
    if (!page)
        return;
    page->close();
    disconnect(cMenuPageLink::of(page), &cMenuPageLink::back, this, &dMenu::closeMyWidget);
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
        disconnect(cMenuPageLink::of(page), &cMenuPageLink::signalToParent, this,
            &dMenu::signalToWorker);
        disconnect(cMenuPageLink::of(page), &cMenuPageLink::updateEnd, this,
            &dMenu::signalRestartLocalModbus);
        m_devicesTimer.start();
        break;
    case Return::UserField:
        captionUserFieldButtons();
        break;
    }
    showPage(entry->page, QString::fromUtf8(entry->title));
}

// Measured values.

void dMenu::startMeasures()
{
    connect(&m_pageTimer, &QTimer::timeout, this, &dMenu::updateLabelDiagnostic, Qt::UniqueConnection);
    addWidgetMeasures();
}

void dMenu::stopMeasures()
{
    m_pageTimer.stop();
    disconnect(&m_pageTimer, &QTimer::timeout, this, &dMenu::updateLabelDiagnostic);
    m_steelRows.clear();
    clearLayout(ui->widgetScrollAreaMeasures->layout(), true);
}

namespace {

QLabel* valueLabel(QWidget* parent, const QColor& background, const QColor& text, float value)
{
    auto* label = new QLabel(QString::number(double(value), 'g', 6), parent);
    label->setMinimumSize(131, 31);
    label->setMaximumSize(185, 45);
    label->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Open Sans"), 14);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("background-color: %1; color: %2;")
                             .arg(background.name(), text.name()));
    return label;
}

QLabel* captionLabel(QWidget* parent, const QString& text, int points)
{
    auto* label = new QLabel(text, parent);
    label->setFont(QFont(QStringLiteral("Open Sans"), points));
    return label;
}

QString steelValueText(float value)
{
    return std::isnan(value) ? QStringLiteral("НЕТ ДАННЫХ") : QString::number(double(value), 'f', 1);
}

} // namespace

void dMenu::addWidgetMeasures()
{
    QLayout* layout = ui->widgetScrollAreaMeasures->layout();
    clearLayout(layout, true);
    m_steelRows.clear();
    QWidget* rows = ui->widgetScrollAreaMeasures;
    if (isStandardEdition()) {
        // Each list's mutex is held while its rows are built: a row looks its
        // channel up in the list.
        {
            cRankedLocker lock(&mListAnalogIn);
            for (int i = 0; i < listAnalogIn.size(); ++i) {
                ChannelOptions* input = listAnalogIn.at(i);
                if (!input || !input->enabled)
                    continue;
                layout->addWidget(new diagnostMeasureForm(TypeAnalog, i, rows));
                if (input->getCounter().state)
                    layout->addWidget(new diagnostMeasureForm(TypeCounter, i, rows));
            }
        }
        const auto addEnabled = [&](cRankedMutex* mutex, const auto& list, InputTypes kind) {
            cRankedLocker lock(mutex);
            for (int i = 0; i < list.size(); ++i) {
                if (list.at(i) && list.at(i)->enabled)
                    layout->addWidget(new diagnostMeasureForm(kind, i, rows));
            }
        };
        addEnabled(&mListFreq, listFreq, TypeFreq);
        addEnabled(&mListAnalogOut, listAnalogOut, TypeAnalogOut);
        addEnabled(&mListModbus, listMbChannels, TypeModbus);
        addEnabled(&mListMath, listMath, TypeMath);
    } else {
        const QList<cSteel*> inputs = listSteel;
        for (int k = 1; k <= inputs.size(); ++k) {
            cSteel* steel = inputs.at(k - 1);
            if (!steel || !steel->IsEnable())
                continue;
            const cSteel::State state = steel->state();
            QString tech;
            {
                cRankedLocker lock(&mListSteel);
                if (steel->technology)
                    tech = steelTechName(*steel->technology);
            }
            auto* frame = new QFrame(rows);
            auto* grid = new QGridLayout(frame);
            grid->setHorizontalSpacing(0);
            grid->setVerticalSpacing(9);
            grid->addWidget(captionLabel(frame, QStringLiteral("ВХОДНАЯ ГРУППА") + QString::number(k), 20), 0, 0);
            auto* techLabel = captionLabel(frame, tech, 14);
            techLabel->setStyleSheet(QStringLiteral("background-color: rgb(230, 230, 230); color: black;"));
            grid->addWidget(techLabel, 0, 1);
            grid->setRowMinimumHeight(1, 9);
            SteelRow row { k - 1, valueLabel(frame, QColor(21, 159, 133), Qt::white, state.tempSquare),
                valueLabel(frame, QColor(44, 61, 77), Qt::white, state.cjValue),
                valueLabel(frame, QColor(232, 76, 61), Qt::white, state.primaryActivity) };
            grid->addWidget(captionLabel(frame, QStringLiteral("ТЕМПЕРАТУРА, °C"), 14), 2, 0);
            grid->addWidget(row.temperature, 2, 1);
            grid->addWidget(captionLabel(frame, QStringLiteral("ХОЛОДНЫЙ СПАЙ, °C"), 14), 3, 0);
            grid->addWidget(row.coldJunction, 3, 1);
            grid->addWidget(captionLabel(frame, QStringLiteral("EMF, мВ"), 14), 4, 0);
            grid->addWidget(row.emf, 4, 1);
            m_steelRows << row;
            layout->addWidget(frame);
        }
        m_pageTimer.start();
    }
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

void dMenu::updateLabelDiagnostic()
{
    if (isStandardEdition())
        return;
    for (const SteelRow& row : qAsConst(m_steelRows)) {
        cSteel* steel = listSteel.value(row.steel);
        if (!steel)
            continue;
        const cSteel::State state = steel->state();
        row.temperature->setText(steelValueText(state.tempSquare));
        row.coldJunction->setText(steelValueText(state.cjValue));
        row.emf->setText(steelValueText(state.primaryActivity));
    }
}

// Modelling.

void dMenu::startModeling()
{
    connect(&m_pageTimer, &QTimer::timeout, this, &dMenu::updateLabelModeling, Qt::UniqueConnection);
    addWidgetModeling();
}

void dMenu::stopModeling()
{
    m_pageTimer.stop();
    disconnect(&m_pageTimer, &QTimer::timeout, this, &dMenu::updateLabelModeling);
}

namespace {

QPushButton* modelingButton(QWidget* parent, const QString& text, const QString& name, QObject* filter)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFixedSize(100, 41);
    button->setFont(QFont(QStringLiteral("Open Sans"), 20));
    button->installEventFilter(filter);
    return button;
}

void showRelayState(QLabel* label, const cRelay* relay)
{
    const bool on = relay->confirmedState;
    label->setText(on ? QStringLiteral("ВКЛ") : QStringLiteral("ОТКЛ"));
    // Grey while the module has not yet confirmed the requested state.
    QColor background(230, 230, 230);
    if (relay->requestedState == relay->confirmedState)
        background = on ? QColor(13, 163, 140) : QColor(81, 117, 142);
    label->setStyleSheet(QStringLiteral("background-color: %1; color: white;").arg(background.name()));
}

} // namespace

void dMenu::addWidgetModeling()
{
    QLayout* layout = ui->widgetScrollAreaModeling->layout();
    clearLayout(layout, true);
    m_relayRows.clear();
    QList<cRelay*> relays;
    {
        cRankedLocker lock(&mListRelay);
        relays = listRelays;
    }
    QWidget* rows = ui->widgetScrollAreaModeling;
    for (int r = 0; r < relays.size(); ++r) {
        cRelay* relay = relays.at(r);
        if (!relay || !relay->enable)
            continue;
        auto* frame = new QFrame(rows);
        auto* line = new QHBoxLayout(frame);
        line->addWidget(captionLabel(frame, QStringLiteral("ВЫХОД ") + QString::number(m_relayRows.size() + 1), 20));
        line->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        line->addWidget(modelingButton(frame, QStringLiteral("ВКЛ"), QStringLiteral("bModeling_On_") + QString::number(r), this));
        auto* state = new QLabel(frame);
        state->setObjectName(QStringLiteral("modelingState_") + QString::number(r));
        state->setMinimumSize(131, 31);
        state->setMaximumSize(185, 45);
        state->setAlignment(Qt::AlignCenter);
        showRelayState(state, relay);
        line->addWidget(state);
        line->addWidget(modelingButton(frame, QStringLiteral("ОТКЛ"), QStringLiteral("bModeling_Off_") + QString::number(r), this));
        m_relayRows << qMakePair(r, state);
        layout->addWidget(frame);
    }
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_pageTimer.start();
}

void dMenu::updateLabelModeling()
{
    for (const auto& row : qAsConst(m_relayRows)) {
        cRelay* relay = nullptr;
        {
            cRankedLocker lock(&mListRelay);
            relay = listRelays.value(row.first);
        }
        if (relay)
            showRelayState(row.second, relay);
    }
}

// Archive repair.

void dMenu::on_bFixArchive_clicked()
{
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Внимание!"),
        QStringLiteral("Исправить архивы, записанные прежними версиями прибора?"),
        QMessageBox::Yes | QMessageBox::No, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("fixArchiveQuestion"));
    connect(box, &QMessageBox::finished, this, [this](int answer) {
        if (answer == QMessageBox::Yes)
            startFixArchive();
    });
    box->open();
}

void dMenu::startFixArchive()
{
    if (m_fixThread)
        return;
    auto* thread = new QThread;
    auto* worker = new cArchWorker;
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &cArchWorker::fixArchive);
    // Queued: the worker signals from its thread, the animation is a widget.
    connect(worker, &cArchWorker::finished, this, &dMenu::endFixArchive, Qt::QueuedConnection);
    connect(worker, &cArchWorker::finished, thread, &QThread::quit);
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_fixThread = thread;
    setBusy(true);
    thread->start(QThread::LowestPriority);
}

void dMenu::endFixArchive()
{
    setBusy(false);
}

bool dMenu::isFixArchiveRunning() const
{
    return m_fixThread && m_fixThread->isRunning();
}

void dMenu::setBusy(bool busy)
{
    ui->stackedWidget->setEnabled(!busy);
    ui->exitButton->setEnabled(!busy);
    ui->load->setVisible(busy);
    if (busy)
        m_load->start();
    else
        m_load->stop();
}

// Brightness and the channel-settings lock.

void dMenu::setBrightnessShown(int value)
{
    ui->volLight->setText(QString::number(value));
    ui->progressLight->setValue(value);
}

void dMenu::on_lightUp_clicked()
{
    if (m_brightness <= 90)
        m_brightness += 10;
    else if (m_brightness <= 99)
        m_brightness = 100;
    setBrightnessShown(m_brightness);
    cMenuMessages::send(cMenuMessages::brightness(m_brightness));
    cRankedLocker lock(&mSysOpt);
    cBacklight::update(systemOptions, m_brightness);
}

void dMenu::on_lightDown_clicked()
{
    if (m_brightness > 10)
        m_brightness -= 10;
    setBrightnessShown(m_brightness);
    cMenuMessages::send(cMenuMessages::brightness(m_brightness));
    {
        cRankedLocker lock(&mSysOpt);
        cBacklight::update(systemOptions, m_brightness);
    }
    writeSystemOptions();
}

void dMenu::on_bLock_clicked()
{
    bool locked = false;
    {
        cRankedLocker lock(&mSysOpt);
        systemOptions.ChannelSettingsLock = !systemOptions.ChannelSettingsLock;
        locked = systemOptions.ChannelSettingsLock;
    }
    ui->bLock->setText(lockCaption(locked));
    cMenuMessages::send(cMenuMessages::lockState(locked));
    writeSystemOptions();
}

void dMenu::writeSystemOptions()
{
    int result = 0;
    {
        cRankedLocker lock(&mSysOpt);
        result = cSystemOptionsFile::write(systemOptionsPath, &systemOptions);
    }
    if (result != 0 && myLogger)
        myLogger->addMess(
            QStringLiteral("Ошибка записи в файл системных настроек") + systemOptionsPath,
            cLogger::KindError, cLogger::CategoryFailure);
}

// Service actions on the system page.

bool dMenu::confirm(const QString& title, const QString& text)
{
    return QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

void dMenu::inform(const QString& title, const QString& text)
{
    QMessageBox::information(this, title, text, QMessageBox::Ok);
}

void dMenu::runOffGuiThread(const std::function<void()>& work)
{
    setBusy(true);
    // The panel keeps drawing; touches wait until the work is done.
    cOffGuiThread::run(work);
    setBusy(false);
}

dMenu::SettingsHeld::SettingsHeld()
{
    cSettingsHold::instance()->hold();
}

dMenu::SettingsHeld::~SettingsHeld()
{
    cSettingsHold::instance()->release();
}

void dMenu::runHoldingSettings(const std::function<void()>& work)
{
    runOffGuiThread([&work] {
        cSettingsHold::instance()->waitForWriters();
        work();
    });
}

void dMenu::on_bTSCalibrate_clicked()
{
    if (!checkPermission(cExpertAccess::RightSystem))
        return;
    // A press within a second of the last one (or of the menu's start) is a
    // bounce; it restarts the stopwatch all the same.
    const qint64 now = cClock::currentMSecsSinceEpoch();
    const qint64 elapsed = now - m_calibrationStart;
    m_calibrationStart = now;
    if (elapsed <= 999)
        return;
    // The tool draws on the panel itself: no window paints over it meanwhile,
    // while measuring and archiving go on.
    QList<QPair<QPointer<QWidget>, bool>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        windows << qMakePair(QPointer<QWidget>(w), w->updatesEnabled());
        w->setUpdatesEnabled(false);
    }
    runOffGuiThread([] { cCommandRunner::run(QStringLiteral("ts_calibrate"), {}, 600000); });
    for (const auto& w : windows) {
        if (w.first)
            w.first->setUpdatesEnabled(w.second);
    }
    // The time the tool ran does not count.
    m_calibrationStart = cClock::currentMSecsSinceEpoch();
    repaint();
}

void dMenu::on_bSaveDefault_clicked()
{
    bool saved = false;
    {
        const SettingsHeld held;
        runHoldingSettings([&saved] { saved = cSettingsReset::saveAsDefaults(); });
    }
    if (!saved) {
        if (myLogger)
            myLogger->addMess(QStringLiteral("Меню > Заводские настройки не сохранены"),
                cLogger::KindError, cLogger::CategoryFailure);
        inform(QStringLiteral("Ошибка"), QStringLiteral("Заводские настройки не сохранены!"));
        return;
    }
    if (myLogger)
        myLogger->addMess(QStringLiteral("Меню > Сохранение наствоек как заводских"),
            cLogger::KindInfo, cLogger::CategoryService);
    inform(QStringLiteral("Успех"), QStringLiteral("Заводские настроеки сохранены!"));
}

void dMenu::on_bClearSettings_clicked()
{
    if (!confirm(QStringLiteral("Подтверждение"),
            QStringLiteral("Вы уверены что хотите удалить текущие настройки прибора?\nДля удаление "
                           "настроек требуются права на изменение настроек каналов, уставок и "
                           "приложения.")))
        return;
    if (!checkPermission(cExpertAccess::RightChannels | cExpertAccess::RightSetpoints
            | cExpertAccess::RightDisplay))
        return;
    {
        const SettingsHeld held;
        runHoldingSettings([] { cSettingsReset::deleteSettings(); });
    }
    if (myLogger)
        myLogger->addMess(
            QStringLiteral("Меню > Сброс настроек"), cLogger::KindInfo, cLogger::CategoryStructure);
    inform(QStringLiteral("Успех"), QStringLiteral("Настройки удалены !"));
    emit saveButtonSignal();
}

void dMenu::on_bResetToDefault_clicked()
{
    if (!checkPermission(cExpertAccess::RightChannels | cExpertAccess::RightSetpoints
            | cExpertAccess::RightDisplay | cExpertAccess::RightSystem
            | cExpertAccess::RightProtection))
        return;
    if (!confirm(QStringLiteral("Подтверждение"),
            QStringLiteral("Вы уверены что хотите совершить сброс до заводских настроек?")))
        return;
    bool reset = false;
    {
        // Held until the options are read back; no box is open meanwhile.
        const SettingsHeld held;
        runHoldingSettings([&reset] {
            reset = cSettingsReset::resetToDefaults();
            cCommandRunner::run(QStringLiteral("sync"));
        });
        if (reset) {
            // A missing file leaves the options in memory as they are.
            cFactoryParamsFile::read(cFactoryParamsFile::path(), &systemOptions);
            cSystemOptionsFile::read(cSystemOptionsFile::path(), &systemOptions);
        }
    }
    if (!reset) {
        // The system options could not be put back: nothing was removed.
        if (myLogger)
            myLogger->addMess(QStringLiteral("Ошибка записи в файл системных настроек")
                    + cSystemOptionsFile::path(),
                cLogger::KindError, cLogger::CategoryFailure);
        inform(QStringLiteral("Ошибка"), QStringLiteral("Сброс до заводских настроек не выполнен!"));
        return;
    }
    if (myLogger)
        myLogger->addMess(QStringLiteral("Меню > Сброс до заводских настроек"), cLogger::KindInfo,
            cLogger::CategoryStructure);
    if (confirm(QStringLiteral("Подтверждение"),
            QStringLiteral("Произведен сброс до заводских настроек! Рекомендуется перезагрузить "
                           "прибор.\nВыполнить перезагрузку?")))
        cCommandRunner::runAsync(QStringLiteral("reboot"), {}, this);
    emit saveButtonSignal();
}

// Leaving.

void dMenu::on_exitButton_clicked()
{
    {
        cRankedLocker lock(&mSysOpt);
        systemOptions.deviceMode = 0;
    }
    cExpertAccess::getInstance()->setPanelLogin(
        { cExpertAccess::ordinaryName(), cExpertAccess::levelOrdinary });
    // A factory login must not leave the modules open once the menu is gone.
    if (m_serviceAccessOpened) {
        for (cDevice* device : devices())
            device->setHashRoot(false);
        m_serviceAccessOpened = false;
    }
    changeVisibleWidgets();
    {
        cRankedLocker lock(&mListDev);
        for (cDevice* device : qAsConst(listDevice))
            device->setMode(0);
    }
    for (cSteel* steel : steelInputs())
        steel->SetMode(cSteel::Measurement);
    m_devicesTimer.stop();
    m_mainDeviceTimer.stop();
    closeMyWidget();
    if (currentPage() == PageMeasure) {
        m_pageTimer.stop();
        m_steelRows.clear();
        clearLayout(ui->widgetScrollAreaMeasures->layout(), true);
    }
    if (currentPage() == PageModeling) {
        m_pageTimer.stop();
        m_relayRows.clear();
        clearLayout(ui->widgetScrollAreaModeling->layout(), true);
    }
    if (currentPage() == PageFunctionMetka)
        deleteUserFields();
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
    if (edition == m_options.TypeRavelstock)
        return;
    const bool toSteel = editions::isSteel(edition);
    QList<cDevice*> opened;
    const unsigned short configOffset = cRegistersMap::getOffsetByName(QStringLiteral("configDeviceType"));
    const unsigned short typeOffset = cRegistersMap::getOffsetByName(QStringLiteral("deviceType"));
    for (cDevice* device : devices()) {
        if (!device->online)
            continue;
        const int type = device->deviceType;
        int newType = 0;
        if (toSteel && (type == 1 || type == 5))
            newType = type + 2;
        else if (!toSteel && (type == 3 || type == 7))
            newType = type - 2;
        // A module already in the new edition's personality is left alone:
        // a written 0 means nothing to it.
        if (newType == 0)
            continue;
        device->setHashRoot(true);
        opened << device;
        Transaction request(WRITE, device->slot, configOffset);
        request.setWord(0, quint16(newType));
        emit signalToWorker(request);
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
