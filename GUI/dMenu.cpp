#include "dMenu.h"

#include "Access/cExpertAccess.h"
#include "Access/checkPermission.h"
#include "Archive/cArchWorker.h"
#include "Channels/ChannelOptions.h"
#include "Channels/analogOutput.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cMathChannel.h"
#include "Channels/cMb_channel.h"
#include "Channels/cRelay.h"
#include "Channels/cSteel.h"
#include "CommunicatePC/cMenuMessages.h"
#include "Core/Metka.h"
#include "Core/cLogger.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "GUI/cMainScreenDialogs.h"
#include "GUI/cMenuPages.h"
#include "GUI/keyboard.h"
#include "GUI/metkaCreatingDialog.h"
#include "GUI/metkaSettingsWidget.h"
#include "Grafika/diagnostMeasureForm.h"
#include "Grafika/wButtonStyled.h"
#include "LookupTable/cRegistersMap.h"
#include "Modules/cDevice.h"
#include "Settings/cFileManager.h"
#include "Settings/cSettingsLoader.h"
#include "ui_dMenu.h"
#include "Settings/cSystemOptionsFile.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QMessageBox>
#include <QMovie>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScroller>
#include <QSpacerItem>
#include <QThread>

// The maker's web address on the controller page (a build setting).
#ifndef RAVELSTOCK_MAKER_SITE
#define RAVELSTOCK_MAKER_SITE ""
#endif

namespace {

const QString systemOptionsPath = QStringLiteral("./systemoptions.txt");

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

} // namespace

namespace {

// The way back from a hosted page, by its object name.
struct HostReturn
{
    enum Extra { None, Groups, Diagrams, SlotModule, UserField };
    const char* objectName;
    int page;
    const char* title;
    Extra extra;
};

const char* const titleWork = "РАБОТА";
const char* const titleSystem = "СИСТЕМА";
const char* const titleConnect = "ТИП СВЯЗИ";

// One line per hosted page class (the page itself is made in cMenuPages).
const HostReturn hostReturns[] = {
    { "analizWidget", dMenu::PageWork, titleWork, HostReturn::None },
    { "CountersValueWidget", dMenu::PageWork, titleWork, HostReturn::None },
    { "graphSettingsWidget", dMenu::PageWork, titleWork, HostReturn::None },
    { "SendModbusTransactionWidget", dMenu::PageWork, titleWork, HostReturn::None },
    { "dateTimeWidget", dMenu::PageSystem, titleSystem, HostReturn::None },
    { "extDriveWidget", dMenu::PageSystem, titleSystem, HostReturn::None },
    { "factorySettingsWidget", dMenu::PageSystem, titleSystem, HostReturn::None },
    { "ProtectionSettingsWidget", dMenu::PageSystem, titleSystem, HostReturn::None },
    { "ethernetSettingsWidget", dMenu::PageTypeConnect, titleConnect, HostReturn::None },
    { "extModbusWidget", dMenu::PageTypeConnect, titleConnect, HostReturn::None },
    { "modbusMasterSettingsWidget", dMenu::PageTypeConnect, titleConnect, HostReturn::None },
    { "groupSettingsWidget", dMenu::PageGroup, "ГРУППЫ", HostReturn::Groups },
    { "mnemoSettings", dMenu::PageMnemonic, "МНЕМОСХЕМЫ", HostReturn::Diagrams },
    { "slotInfoWidget", dMenu::PageDevices, "О ПРИБОРЕ", HostReturn::SlotModule },
    { "metkaSettingsWidget", dMenu::PageFunctionMetka, "МЕТКИ", HostReturn::UserField },
};

} // namespace

namespace {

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
    updateVer();
    ui->exitButton->setColorText(QColor(14, 210, 226));
    ui->exitButton->setColorBg(QColor(230, 230, 230));
    ui->bExpert->setColorText(QColor(14, 210, 226));
    ui->bExpert->setColorBg(QColor(255, 255, 255));
    auto* shadow = new QGraphicsDropShadowEffect(ui->left);
    shadow->setOffset(2, 0);
    shadow->setBlurRadius(6);
    ui->left->setGraphicsEffect(shadow);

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
    m_calibrationClock.start();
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
    on_bWork_clicked();
}

void dMenu::updateVer()
{
    QString text = QStringLiteral("РАВЕЛСТОК");
    QString version = QStringLiteral("1.184");
    if (!isStandardEdition()) {
        version += QLatin1Char('S');
        text += QStringLiteral("-\nСТАЛЬ");
    }
    ui->name->setText(text + QStringLiteral("\nVer. ") + version);
}

void dMenu::DateUpdate()
{
    int dateIndex = 0;
    int timeIndex = 0;
    {
        cRankedLocker lock(&mSysOpt);
        dateIndex = systemOptions.DateFormatIndex;
        timeIndex = systemOptions.TimeFormatIndex;
    }
    ui->date_time->setText(QDateTime::currentDateTime().toString(
        timeFormat(timeIndex) + QLatin1Char('\n') + dateFormat(dateIndex)));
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
    return systemOptions.TypeRavelstock != 1;
}

int dMenu::rs485Role() const
{
    cRankedLocker lock(&mSysOpt);
    return systemOptions.TypeModbusRTU;
}

void dMenu::showPage(int page, const QString& title)
{
    ui->nameSubMenu->setText(title);
    ui->frameNameSubMenu->show();
    ui->stackedWidget->setCurrentIndex(page);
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
    ui->bLock->setVisible((level & 0x3F) == 0x3F);
    ui->bAllChannelSettings->setVisible((level & 0x40) != 0);
    bool relayFitted = false;
    {
        cRankedLocker lock(&mListRelay);
        relayFitted = !listRelays.isEmpty() && listRelays.first() && listRelays.first()->enable;
    }
    ui->bModeling->setVisible(relayFitted);
    ui->bSaveDefault->setVisible(level == 255);
    ui->bOptions->setVisible(level == 255);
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

// Page 0 and the ways back to it.

void dMenu::on_bWork_clicked()
{
    const bool standard = isStandardEdition();
    ui->bAnaliz->setVisible(standard);
    ui->countersButton->setVisible(standard);
    ui->bModeDiagram->setVisible(standard);
    ui->bSendModbus->setVisible(rs485Role() == 2);
    showPage(PageWork, QStringLiteral("РАБОТА"));
}

void dMenu::on_bBack_clicked()
{
    showMainPage();
}

void dMenu::on_bSettings_clicked()
{
    bool locked = false;
    {
        cRankedLocker lock(&mSysOpt);
        locked = systemOptions.ChannelSettingsLock;
    }
    ui->bApplication->setVisible(isStandardEdition());
    ui->bLock->setText(lockCaption(locked));
    showPage(PageSettings, QStringLiteral("НАСТРОЙКИ"));
}

void dMenu::on_bBackFromSettings_clicked()
{
    showMainPage();
}

void dMenu::on_bAllChannelSettings_clicked()
{
    showPage(PageMetrologSettings, QStringLiteral("НАСТР. КАНАЛОВ"));
}

void dMenu::on_bBackMenu_clicked()
{
    showMainPage();
}

void dMenu::on_bDiagnost_clicked()
{
    // Diagnostic mode stops every setpoint from switching its relays: it asks
    // the setpoint right.
    if (!checkPermission(0x02))
        return;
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
    ui->bAnaliz->setVisible(isStandardEdition());
    showPage(PageDiagnost, QStringLiteral("ДИАГНОСТИКА"));
}

void dMenu::on_bBackDiagnostika_clicked()
{
    showMainPage();
}

// Page 1.

void dMenu::on_bAnaliz_clicked()
{
    if (!isStandardEdition())
        return;
    hostPage(QStringLiteral("analizWidget"), QStringLiteral("АНАЛИЗ"));
}

void dMenu::on_countersButton_clicked()
{
    hostPage(QStringLiteral("CountersValueWidget"), QStringLiteral("СЧЁТЧИКИ"));
}

void dMenu::on_bModeDiagram_clicked()
{
    hostPage(QStringLiteral("graphSettingsWidget"), QStringLiteral("ОТОБРАЖЕНИЕ"));
}

void dMenu::on_bSendModbus_clicked()
{
    hostPage(QStringLiteral("SendModbusTransactionWidget"), QStringLiteral("SendModbus"));
}

// Page 2 and below.

void dMenu::on_bSystem_clicked()
{
    ui->bClearSettings->setVisible(isStandardEdition());
    showPage(PageSystem, QStringLiteral("СИСТЕМА"));
}

void dMenu::on_bBackFromSystem_clicked()
{
    showPage(PageSettings, QStringLiteral("НАСТРОЙКИ"));
}

void dMenu::on_bInputs_clicked()
{
    if (isStandardEdition()) {
        showPage(PageInputs, QStringLiteral("ВХОДЫ"));
        return;
    }
    reinitSteelButtons();
    showPage(PageSteel, QStringLiteral("СТАЛЬ"));
}

void dMenu::on_bBackFromInputs_clicked()
{
    showPage(PageSettings, QStringLiteral("НАСТРОЙКИ"));
}

void dMenu::on_bOutputs_clicked()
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
    showPage(PageOutputs, QStringLiteral("ВЫХОДЫ"));
}

void dMenu::on_bBackFromOutputs_clicked()
{
    showPage(PageSettings, QStringLiteral("НАСТРОЙКИ"));
}

void dMenu::on_bTypeConnect_clicked()
{
    ui->bModbusMaster->setVisible(rs485Role() == 2);
    showPage(PageTypeConnect, QStringLiteral("ТИП СВЯЗИ"));
}

void dMenu::on_bBackTypeConnect_clicked()
{
    showPage(PageSettings, QStringLiteral("НАСТРОЙКИ"));
}

void dMenu::on_bApplication_clicked()
{
    ui->bMbChannels->setVisible(rs485Role() == 2);
    showPage(PageApplications, QStringLiteral("ПРИЛОЖЕНИЯ"));
}

void dMenu::on_bBackApplications_clicked()
{
    showPage(PageSettings, QStringLiteral("НАСТРОЙКИ"));
}

void dMenu::on_bFunctionMarker_clicked()
{
    makeUserFields(userFieldButtons().size());
    connectUserFieldButtons(true);
    captionUserFieldButtons();
    showPage(PageFunctionMetka, QStringLiteral("МЕТКИ"));
}

void dMenu::on_bBackFunctionMetka_clicked()
{
    connectUserFieldButtons(false);
    deleteUserFields();
    showPage(PageSettings, QStringLiteral("НАСТРОЙКИ"));
}

void dMenu::on_bBackSteel_clicked()
{
    showPage(PageSettings, QStringLiteral("НАСТРОЙКИ"));
}

// Page 3.

void dMenu::on_bSetLight_clicked()
{
    showPage(PageLight, QStringLiteral("ЯРКОСТЬ"));
}

void dMenu::on_bBackLight_clicked()
{
    showPage(PageSystem, QStringLiteral("СИСТЕМА"));
}

void dMenu::on_bEditDataTime_clicked()
{
    hostPage(QStringLiteral("dateTimeWidget"), QStringLiteral("ДАТА/ВРЕМЯ"));
}

void dMenu::on_bOptions_clicked()
{
    hostPage(QStringLiteral("factorySettingsWidget"), QStringLiteral("ЗАВ. ПАРАМ."));
}

void dMenu::on_bProtect_clicked()
{
    if (!checkPermission(0x20))
        return;
    hostPage(QStringLiteral("ProtectionSettingsWidget"), QStringLiteral("ЗАЩИТА"));
}

void dMenu::on_bExtMemory_clicked()
{
    hostPage(QStringLiteral("extDriveWidget"), QStringLiteral("НАКОПИТЕЛИ"));
}

// Page 4 and its lists.

void dMenu::on_bAnalog_clicked()
{
    showPage(PageChannels, QStringLiteral("АНАЛОГ. ВХОДЫ"));
    reinitChannelButtons();
}

void dMenu::on_bBackChannels_clicked()
{
    showPage(PageInputs, QStringLiteral("ВХОДЫ"));
}

void dMenu::on_bDigitals_clicked()
{
    reinitFreqButtons();
    showPage(PageListFreq, QStringLiteral("ДИСКР. ВХОДЫ"));
}

void dMenu::on_bBackListFreq_clicked()
{
    showPage(PageInputs, QStringLiteral("ВХОДЫ"));
}

// Page 6 and its lists.

void dMenu::on_bMath_clicked()
{
    reinitMathButtons();
    showPage(PageMath, QStringLiteral("МАТЕМАТИКА"));
}

void dMenu::on_bBackMath_clicked()
{
    showPage(PageApplications, QStringLiteral("ПРИЛОЖЕНИЯ"));
}

void dMenu::on_bMbChannels_clicked()
{
    showPage(PageMbChannels, QStringLiteral("MODBUS\nКАНАЛЫ"));
    reinitModbusButtons();
}

void dMenu::on_bBackModbusChannel_clicked()
{
    showPage(PageApplications, QStringLiteral("ПРИЛОЖЕНИЯ"));
}

void dMenu::on_bUstavki_clicked()
{
    reinitUstavkaButtons();
    showPage(PageUstavki, QStringLiteral("УСТАВКИ"));
}

void dMenu::on_bBackUstavki_clicked()
{
    showPage(PageApplications, QStringLiteral("ПРИЛОЖЕНИЯ"));
}

void dMenu::on_bGroups_clicked()
{
    reinitGroupButtons();
    showPage(PageGroup, QStringLiteral("ГРУППЫ"));
}

void dMenu::on_bBackGroup_clicked()
{
    showPage(PageApplications, QStringLiteral("ПРИЛОЖЕНИЯ"));
}

void dMenu::on_bMnemonicDiagram_clicked()
{
    closeMyWidget();
    updateMnemoSchems();
    showPage(PageMnemonic, QStringLiteral("МНЕМОСХЕМЫ"));
}

void dMenu::on_bBacMnemonic_clicked()
{
    closeMyWidget();
    updateMnemoSchems();
    showPage(PageApplications, QStringLiteral("ПРИЛОЖЕНИЯ"));
}

// Page 10 and its lists.

void dMenu::on_bAnalogOutputs_clicked()
{
    reinitAnalogOutButtons();
    showPage(PageAnalogOut, QStringLiteral("АНАЛОГОВЫЕ\nВЫХОДЫ"));
}

void dMenu::on_bBackAnalog_clicked()
{
    showPage(PageOutputs, QStringLiteral("ВЫХОДЫ"));
}

void dMenu::on_bDigitalOutputs_clicked()
{
    reinitRelayButtons();
    showPage(PageDigitalOutputs, QStringLiteral("ДИСКРЕТНЫЕ\nВЫХОДЫ"));
}

void dMenu::on_bBackDigitOutputs_clicked()
{
    showPage(PageOutputs, QStringLiteral("ВЫХОДЫ"));
}

void dMenu::on_bBackDigitOutputSettings_clicked()
{
    reinitRelayButtons();
    showPage(PageDigitalOutputs, QStringLiteral("ДИСКРЕТНЫЕ\nВЫХОДЫ"));
}

// Page 24.

void dMenu::on_bEthernet_clicked()
{
    // The page's creator in cMenuPages gives it the interface "eth0".
    hostPage(QStringLiteral("ethernetSettingsWidget"), QStringLiteral("ETHERNET"));
}

void dMenu::on_bModbusSlave_clicked()
{
    hostPage(QStringLiteral("extModbusWidget"), QStringLiteral("MODBUS SLAVE"));
}

void dMenu::on_bModbusMaster_clicked()
{
    hostPage(QStringLiteral("modbusMasterSettingsWidget"), QStringLiteral("MODBUS MASTER"));
}

// Page 8 and below.

void dMenu::on_bListDiagnostics_clicked()
{
    ui->load->show();
    m_load->start();
    showPage(PageListDiagnostics, QStringLiteral("ЖУРНАЛ"));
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
    const bool service = cExpertAccess::getInstance()->panelLogin().second > 62;
    const QJsonArray events = myLogger->MessRead();
    for (const QJsonValue& value : events) {
        const QJsonObject event = value.toObject();
        const QJsonValue category = event.value(QLatin1String("C"));
        if (!category.isDouble())
            continue;
        const int c = category.toInt();
        if (c != 0 && !(c == 4 && service))
            continue;
        ui->listWidget->addItem(event.value(QLatin1String("D")).toString() + QLatin1Char(' ')
            + event.value(QLatin1String("T")).toString() + QStringLiteral(" | ")
            + event.value(QLatin1String("M")).toString());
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

void dMenu::on_bBackListDiagnostics_clicked()
{
    showPage(PageDiagnost, QStringLiteral("ДИАГНОСТИКА"));
}

void dMenu::on_bDevices_clicked()
{
    m_devicesTimer.start();
    showPage(PageDevices, QStringLiteral("О ПРИБОРЕ"));
}

void dMenu::on_bBackDevices_clicked()
{
    m_devicesTimer.stop();
    showPage(PageDiagnost, QStringLiteral("ДИАГНОСТИКА"));
}

void dMenu::on_bDevicesMain_clicked()
{
    fillControllerInfo();
    m_mainDeviceTimer.start();
    m_devicesTimer.stop();
    showPage(PageRavelstockInfo, QStringLiteral("КОНТРОЛЛЕР"));
}

void dMenu::on_bBackDevice_2_clicked()
{
    m_mainDeviceTimer.stop();
    m_devicesTimer.start();
    showPage(PageDevices, QStringLiteral("О ПРИБОРЕ"));
}

void dMenu::on_bModeling_clicked()
{
    if (!checkPermission(0x10))
        return;
    showPage(PageModeling, QStringLiteral("МОДЕЛИР."));
}

void dMenu::on_bBackModeling_clicked()
{
    m_pageTimer.stop();
    showPage(PageDiagnost, QStringLiteral("ДИАГНОСТИКА"));
}

// Page 27.

void dMenu::on_bOnGroupSettings_clicked()
{
    showPage(PageOnGroupSettings, QStringLiteral("ГРУППОВАЯ НАСТР."));
}

void dMenu::on_bBackOnGroupSettings_clicked()
{
    showPage(PageMetrologSettings, QStringLiteral("НАСТР. КАНАЛОВ"));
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
    ui->site->setText(QStringLiteral(RAVELSTOCK_MAKER_SITE).toUpper());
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

// List builders. Each fills its page's container; they come with the menu
// lists and stay empty until then.

void dMenu::reinitChannelButtons() {}
void dMenu::reinitFreqButtons() {}
void dMenu::reinitAnalogOutButtons() {}
void dMenu::reinitMathButtons() {}
void dMenu::reinitModbusButtons() {}
void dMenu::reinitUstavkaButtons() {}
void dMenu::reinitGroupButtons() {}
void dMenu::updateMnemoSchems() {}
void dMenu::reinitRelayButtons() {}
void dMenu::reinitSteelButtons() {}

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
    connect(page, SIGNAL(back()), this, SLOT(closeMyWidget()));
    const QMetaObject* meta = page->metaObject();
    if (meta->indexOfSignal("signalToParent(Transaction&)") >= 0)
        connect(page, SIGNAL(signalToParent(Transaction&)), this, SIGNAL(signalToWorker(Transaction&)));
    if (meta->indexOfSignal("updateEnd()") >= 0)
        connect(page, SIGNAL(updateEnd()), this, SIGNAL(signalRestartLocalModbus()));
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
    disconnect(page, SIGNAL(back()), this, SLOT(closeMyWidget()));
    applyReturn(page->objectName(), page);
    clearLayout(ui->pageEmptyTemplateWidget->layout(), true);
}

void dMenu::applyReturn(const QString& objectName, QWidget* page)
{
    for (const HostReturn& entry : hostReturns) {
        if (objectName != QLatin1String(entry.objectName))
            continue;
        switch (entry.extra) {
        case HostReturn::None:
            break;
        case HostReturn::Groups:
            reinitGroupButtons();
            break;
        case HostReturn::Diagrams:
            updateMnemoSchems();
            break;
        case HostReturn::SlotModule:
            // Leaving mid-update (the menu's exit) ends it first, so the bus
            // worker hears the restart.
            if (page->metaObject()->indexOfSlot("abortUpdate()") >= 0)
                QMetaObject::invokeMethod(page, "abortUpdate", Qt::DirectConnection);
            disconnect(page, nullptr, this, SIGNAL(signalToWorker(Transaction&)));
            disconnect(page, nullptr, this, SIGNAL(signalRestartLocalModbus()));
            m_devicesTimer.start();
            break;
        case HostReturn::UserField:
            captionUserFieldButtons();
            break;
        }
        showPage(entry.page, QString::fromUtf8(entry.title));
        return;
    }
    // A page of no known way back: page 9 stays, with its title.
}

// Measured values.

void dMenu::on_bMeasuredValue_clicked()
{
    addWidgetMeasures();
    showPage(PageMeasure, QStringLiteral("ИЗМЕРЕНИЯ"));
}

void dMenu::on_bBackMeasure_clicked()
{
    clearLayout(ui->widgetScrollAreaMeasures->layout(), true);
    showPage(PageDiagnost, QStringLiteral("ДИАГНОСТИКА"));
}

void dMenu::addWidgetMeasures()
{
    QLayout* layout = ui->widgetScrollAreaMeasures->layout();
    clearLayout(layout, true);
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
    }
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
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
    systemOptions.updateBrightness(m_brightness);
}

void dMenu::on_lightDown_clicked()
{
    if (m_brightness > 10)
        m_brightness -= 10;
    setBrightnessShown(m_brightness);
    cMenuMessages::send(cMenuMessages::brightness(m_brightness));
    {
        cRankedLocker lock(&mSysOpt);
        systemOptions.updateBrightness(m_brightness);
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
            QStringLiteral("Ошибка записи в файл системных настроек") + systemOptionsPath, 8, 0);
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
        clearLayout(ui->widgetScrollAreaMeasures->layout(), true);
    }
    if (currentPage() == PageModeling) {
        m_pageTimer.stop();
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
        myLogger->addMess(QStringLiteral("Меню > Выход"), 2, 4);
    m_clockTimer.stop();
    close();
}

void dMenu::sendPersonalityChange()
{
    int edition = 0;
    {
        cRankedLocker lock(&mSysOpt);
        edition = systemOptions.TypeRavelstock;
    }
    if (edition == m_options.TypeRavelstock)
        return;
    const bool toSteel = edition == 1;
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
        Transaction request(WRITE, device->slot, configOffset);
        request.setWord(0, quint16(newType));
        emit signalToWorker(request);
        device->deviceType = 0;
        request.dir = READ;
        request.count = 0;
        request.offset = typeOffset;
        emit signalToWorker(request);
    }
    updateVer();
}
