#include "mainwindow.h"
#include "Core/cLogCategories.h"
#include "ui_mainwindow.h"

#include "cApplicationRoot.h"

#include "Access/cPermissionPrompt.h"
#include "Archive/cArchivator.h"
#include "Channels/ChannelOptions.h"
#include "Channels/Tablo.h"
#include "Channels/Ustavka.h"
#include "Channels/analogOutput.h"
#include "Channels/cChannelLists.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cRelay.h"
#include "Channels/cSteel.h"
#include "CommunicatePC/FtpServer.h"
#include "CommunicatePC/cIpController.h"
#include "CommunicatePC/remoteControlServer.h"
#include "Core/Edition.h"
#include "Core/cLogger.h"
#include "Core/registry.h"
#include "Drivers/cBacklight.h"
#include "Drivers/cBoardProfile.h"
#include "Drivers/cClock.h"
#include "Drivers/cCommandRunner.h"
#include "Drivers/ext_modbus_master.h"
#include "Drivers/worker.h"
#include "ExtModbus/ModbusSlaveWorker.h"
#include "ExtModbus/cExtModbus.h"
#include "FirstLoadForm.h"
#include "GUI/MnemoSchemWidget.h"
#include "GUI/cAcknowledgeBoxes.h"
#include "GUI/cMainScreenDialogs.h"
#include "GUI/cSystemOptionsNotifier.h"
#include "GUI/cWidgetPrompt.h"
#include "GUI/dMenu.h"
#include "GUI/graphViewWidget.h"
#include "GUI/groupViewWidget.h"
#include "GUI/kvitirovanie.h"
#include "GUI/steelWidget.h"
#include "Grafika/BaseValueWidget.h"
#include "LookupTable/cRegistersMap.h"
#include "Modules/cDevice.h"
#include "Modules/cModbusLinkControl.h"
#include "Modules/cModuleComplement.h"
#include "Modules/cRecorderCore.h"
#include "Modules/parserObject.h"
#include "Settings/cFileManager.h"
#include "Settings/cProtectFile.h"
#include "Settings/cSettingsLoader.h"
#include "Settings/cStaleTemporaries.h"
#include "Settings/cSteelSettingsFile.h"

#include "Grafika/cMessageBox.h"
#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QNetworkProxyFactory>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <algorithm>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
    , m_root(std::make_unique<cApplicationRoot>(this))
{
    // What a kill left of a settings write, before any settings file is read.
    cStaleTemporaries::remove();

    // The form and the member timers.
    ui->setupUi(this);

    // The access registry, before the users file is read.
    m_root->createAccess();
    cPermissionPrompt::setStandard(cWidgetPrompt::instance());

    // The PC link server.
    m_root->createPcLink();
    connect(
        remoteServer, &remoteControlServer::updateVisual, this, &MainWindow::selectWidgetDiagram);
    connect(remoteServer, &remoteControlServer::updateChannelVisual, this,
        &MainWindow::updateChannelsForm);
    connect(remoteServer, &remoteControlServer::needModbusReinit, this,
        &MainWindow::updateSystemOptions);
    // The menu pages that rewrite the system options.
    connect(cSystemOptionsNotifier::instance(), &cSystemOptionsNotifier::systemOptionsChanged, this,
        &MainWindow::updateSystemOptions);
    // Shown without a nested event loop, so the link keeps reading.
    connect(remoteServer, &remoteControlServer::metkaArchiveReplaced, this, [this] {
        QWidget* active = QApplication::activeWindow();
        auto* box = new cMessageBox(QMessageBox::Information, QStringLiteral("Внимание!"),
            QStringLiteral("По Ethernet передали новый архив.\nДля обновления данных перезайдите "
                           "в раздел МЕТКИ."),
            QMessageBox::Ok, active ? active : this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });

    // Frameless window; Init has not run yet.
    initDone = false;
    setWindowFlags(Qt::CustomizeWindowHint);
    setWindowTitle(tr("VELMAR"));

    // Header and footer stay hidden behind the splash.
    ui->footer->hide();
    ui->header->hide();

    // The date and time format lists, the measurement core (its steps run in
    // Init; the module types found go to the PC) and the event log.
    m_root->createCore();

    // The factory parameters.
    readFactoryParams();

    // The user table; without a usable file the built-in users remain.
    cProtectFile::read();

    // The splash form takes the placeholder's place.
    ui->widgetMain->close();
    delete ui->widgetMain;
    ui->widgetMain = nullptr;
    auto* splash = new FirstLoadForm(this);
    m_splash = splash;
    connect(splash, &FirstLoadForm::loadEnd, this, &MainWindow::tickLoadWidget);
    setCentralView(splash);

    // Init runs a second later, behind the splash.
    shownDisplay = -1;
    cClockTimer::singleShot(1000, this, [this] { Init(); });
    myLogger->addMess(
        QStringLiteral("Программа запущена"), cLogger::KindDevice, cLogger::CategoryDevice);
}

MainWindow::~MainWindow()
{
    // Every long-lived object and thread goes first, in the root's order; the
    // widgets after.
    m_root.reset();
}

worker* MainWindow::busWorker() const
{
    return core() ? core()->busWorker() : nullptr;
}

parserObject* MainWindow::parser() const
{
    return core() ? core()->parser() : nullptr;
}

cArchivator* MainWindow::archivator() const
{
    return m_root ? m_root->archivator() : nullptr;
}

FtpServer* MainWindow::ftpServer() const
{
    return m_root ? m_root->ftpServer() : nullptr;
}

cRecorderCore* MainWindow::core() const
{
    return m_root ? m_root->core() : nullptr;
}

cExtModbus* MainWindow::tcpSlave() const
{
    return m_root ? m_root->tcpSlave() : nullptr;
}

cExtModbus* MainWindow::rtuSlave() const
{
    return m_root ? m_root->rtuSlave() : nullptr;
}

QThread* MainWindow::tcpSlaveThread() const
{
    return m_root ? m_root->tcpSlaveThread() : nullptr;
}

QThread* MainWindow::rtuSlaveThread() const
{
    return m_root ? m_root->rtuSlaveThread() : nullptr;
}

QThread* MainWindow::masterThread() const
{
    return m_root ? m_root->masterThread() : nullptr;
}

cModbusLinkControl* MainWindow::linkControl() const
{
    return m_root ? m_root->linkControl() : nullptr;
}

void MainWindow::Init()
{
    // System options, the edition shown, the backlight and the clock.
    readSystemOptions();
    shownEdition = systemOptions.TypeRavelstock;
    cBacklight::update(systemOptions, 0);
    InitTimerDate();

    // The internal-bus worker in its own thread. An empty port name is the
    // board's bus line.
    connect(core(), &cRecorderCore::busConnectionError, this,
        &MainWindow::ModbusConnectionErrorSlot, Qt::UniqueConnection);
    core()->startBus(QString());
    // Direct: the worker's thread runs its queue loop and never its event
    // loop, so a queued restart would never arrive (the line lock makes the
    // call safe from here).
    connect(this, &MainWindow::signalRestartModbus, core()->busWorker(), &worker::slotRestartModbus,
        static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::UniqueConnection));

    // The network controller; a fixed address is applied at once on its own
    // thread. A DHCP client without answer is reported here, on the GUI thread.
    if (cIpController* network = m_root->createNetwork()) {
        connect(network, &cIpController::connectionMissing, this, [this] {
            QWidget* over = QApplication::activeWindow();
            auto* box = new cMessageBox(QMessageBox::Information,
                QStringLiteral("Ошибка настройки"), QStringLiteral("Отсутствует подключение!"),
                QMessageBox::Ok, over ? over : this);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        });
    }

    // The external Modbus master, then the two Modbus slaves (threads idle).
    InitExtModbusMaster();
    InitExtModbus();

    // The FTP server on the archive folder. Its key is the device's own,
    // made at the first start, kept outside the published folder; the server
    // makes or checks it in a thread of its own.
    m_root->createFtpServer();

    // The reply parser in its own thread, fed by the bus worker.
    core()->startParser();

    // The slot module objects.
    InitDevices();

    // The device timer (module detection, 1000 ms) came with them; it starts
    // once the channels exist.

    // The relays. The setpoints that drive them come with the application
    // options; their acknowledgements open one box per setpoint.
    InitRelays();
    if (!m_ackBoxes) {
        m_ackBoxes = new cAcknowledgeBoxes(this);
        Ustavka::setAcknowledger(m_ackBoxes);
    }

    // The channel objects of the edition.
    if (!editions::isStandard(systemOptions.TypeRavelstock)) {
        InitSteel();
        // No fallback; a bad file leaves the factory technologies.
        cSteelSettingsFile::read(cSteelSettingsFile::path());
    } else {
        m_root->createArchivator();
        InitAnalogIn();
        InitFreq();
        InitAnalogOut();
        readAppOptions();
        readChannelsSettings();
    }

    // Header text and Modbus links from the options.
    updateSystemOptions();

    // Module detection starts.
    core()->startDetection(shownEdition, 1000);

    // No system proxy for the links; the start time for the service pages.
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.startTime = cClock::currentDateTime();
    }
    qCDebug(lcApp) << "MainWindow is init";
    initDone = true;
    myLogger->addMess(
        QStringLiteral("Инициализация завершена"), cLogger::KindDevice, cLogger::CategoryDevice);
}

void MainWindow::InitDevices()
{
    core()->createModules();
}

void MainWindow::InitRelays()
{
    core()->createRelays();
}

void MainWindow::updateDevicesComplect()
{
    cModuleComplement::update(shownEdition);
}

void MainWindow::devicesPause(int num, bool f)
{
    if (cRecorderCore* recorder = core())
        recorder->devicesPause(num, f);
}

void MainWindow::InitAnalogIn()
{
    core()->createAnalogInputs();
    cRankedLocker locker(&mListAnalogIn);
    for (ChannelOptions* input : qAsConst(listAnalogIn))
        connect(input, &ChannelOptions::saveCounterSignal, archivator(), &cArchivator::saveCounter);
}

void MainWindow::InitFreq()
{
    core()->createFrequencyInputs();
    // Discrete inputs switch the shown group and ask for acknowledgements;
    // they signal from the parser thread, so the slots run queued here.
    cRankedLocker locker(&mListFreq);
    for (cFreqChannel* input : qAsConst(listFreq)) {
        connect(input, &cFreqChannel::nextGroup, this, &MainWindow::nextGroup);
        connect(input, &cFreqChannel::prevGroup, this, &MainWindow::prevGroup);
        connect(input, &cFreqChannel::setGroup, this, &MainWindow::setGroup);
        connect(input, &cFreqChannel::needNotify, this, &MainWindow::notify);
    }
}

void MainWindow::InitAnalogOut()
{
    core()->createAnalogOutputs();
}

void MainWindow::InitSteel()
{
    core()->createSteel();
}

void MainWindow::InitExtModbusMaster()
{
    // The external Modbus master and its idle thread.
    ext_modbus_master* master = m_root->createMaster();
    connect(master, &ext_modbus_master::ModbusConnectionError, this,
        &MainWindow::extModbusConnectionErrorSlot);
    connect(this, &MainWindow::signalReinitExtModbus, master, &ext_modbus_master::slotRestartModbus,
        Qt::DirectConnection);
}

void MainWindow::InitExtModbus()
{
    // The Modbus TCP and RTU slaves and their idle threads; each engine has
    // its own data handler, which runs in the engine's thread.
    int role = 0;
    {
        cRankedLocker locker(&mSysOpt);
        role = systemOptions.TypeModbusRTU;
    }
    m_root->createSlaves(role);
    const std::pair<cExtModbus*, ModbusSlaveWorker*> links[]
        = { { m_root->tcpSlave(), m_root->tcpSlaveWorker() },
              { m_root->rtuSlave(), m_root->rtuSlaveWorker() } };
    for (const auto& [slave, handler] : links) {
        connect(handler, &ModbusSlaveWorker::modbusSettingsUpdated, this,
            &MainWindow::updateSystemOptions);
        connect(handler, &ModbusSlaveWorker::displayReinit, this, &MainWindow::selectWidgetDiagram);
        connect(handler, &ModbusSlaveWorker::updateChannelVisual, this,
            &MainWindow::updateChannelsForm);
        connect(this, &MainWindow::signalReinitExtModbus, slave, &cExtModbus::slotReinit,
            Qt::DirectConnection);
    }
}

void MainWindow::showLoadFailure(const QString& message)
{
    if (!message.isEmpty())
        cClockTimer::singleShot(
            cSettingsLoader::messageDelayMs, this, [this, message] { printError(message); });
}

void MainWindow::readFactoryParams()
{
    showLoadFailure(cSettingsLoader::load(cSettingsLoader::factoryParams()).message);
}

void MainWindow::readSystemOptions()
{
    showLoadFailure(cSettingsLoader::load(cSettingsLoader::systemOptions()).message);
}

void MainWindow::readAppOptions()
{
    showLoadFailure(cSettingsLoader::load(cSettingsLoader::appOptions()).message);
}

void MainWindow::readChannelsSettings()
{
    showLoadFailure(cSettingsLoader::load(cSettingsLoader::channelsSettings()).message);
}

void MainWindow::printError(QString mess)
{
    // One box at a time, in order: on a panel without a window manager a
    // second box would hide the first.
    m_pendingMessages.append(mess);
    showNextMessage();
}

void MainWindow::showNextMessage()
{
    if (m_messageBox || m_pendingMessages.isEmpty())
        return;
    // Modal, but shown without a nested event loop: it comes from a timer while
    // start-up is still running, and start-up must go on behind it.
    QWidget* over = QApplication::activeWindow();
    auto* box = new cMessageBox(QMessageBox::Information, QStringLiteral("Внимание"),
        m_pendingMessages.takeFirst(), QMessageBox::Ok, over ? over : this);
    box->setObjectName(QStringLiteral("printError"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    m_messageBox = box;
    connect(box, &QDialog::finished, this, [this] {
        m_messageBox = nullptr;
        QTimer::singleShot(0, this, &MainWindow::showNextMessage);
    });
    box->show();
}

void MainWindow::updateSystemOptions()
{
    updateVer();
    // The re-open request comes first: each link re-opens (or closes) its line
    // in its own loop when its settings or the role changed, and keeps it, with
    // the masters on it, when not.
    emit signalReinitExtModbus();
    int role = 0;
    {
        cRankedLocker locker(&mSysOpt);
        role = systemOptions.TypeModbusRTU;
        // An account imported from a stick or the PC holds from the next login.
        if (FtpServer* ftp = ftpServer()) {
            ftp->setUserName(systemOptions.ftpUser);
            ftp->setPassword(systemOptions.ftpPassword);
        }
    }
    if (cModbusLinkControl* links = m_root->linkControl())
        links->apply(role);
}

void MainWindow::ModbusConnectionErrorSlot()
{
    // Shown without a nested event loop: the clock, the archive and the links
    // go on while the operator reads it.
    auto* box = new cMessageBox(QMessageBox::Critical, tr("Connection Error"),
        tr("Could not connect serial port!"), QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void MainWindow::extModbusConnectionErrorSlot()
{
    auto* box = new cMessageBox(QMessageBox::Critical, tr("Connection Error extModbus"),
        tr("Could not connect serial port extModbus!"), QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void MainWindow::disconnected()
{
    if (!isVisible())
        return;
    auto* box = new cMessageBox(QMessageBox::Critical, QStringLiteral("Внимание"),
        QStringLiteral("Подключение к прибору разорвано, программа удалённого управления "
                       "закрывается!"),
        QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, &QWidget::close);
    box->open();
}

void MainWindow::InitTimerDate()
{
    connect(
        &m_dateTimer, &cClockTimer::timeout, this, &MainWindow::DateUpdate, Qt::UniqueConnection);
    m_dateTimer.setInterval(1000);
    StartTimerDate();
}

void MainWindow::StartTimerDate()
{
    DateUpdate();
    m_dateTimer.start();
}

void MainWindow::DateUpdate()
{
    const QDateTime now = cClock::currentDateTime();
    ui->date_label->setText(now.toString(dateFormat(systemOptions.DateFormatIndex)));
    ui->time_label->setText(now.toString(timeFormat(systemOptions.TimeFormatIndex)));
}

void MainWindow::tickLoadWidget()
{
    if (initDone) {
        selectWidgetDiagram();
        return;
    }
    if (!m_startupPoll.isActive()) {
        connect(&m_startupPoll, &cClockTimer::timeout, this, &MainWindow::tickLoadWidget,
            Qt::UniqueConnection);
        m_startupPoll.start(100);
    }
}

void MainWindow::handOverToFirstView()
{
    m_firstViewShown = true;
    m_startupPoll.stop();
    disconnect(&m_startupPoll, &cClockTimer::timeout, this, &MainWindow::tickLoadWidget);
    if (m_splash)
        disconnect(m_splash, &FirstLoadForm::loadEnd, this, &MainWindow::tickLoadWidget);

    ui->header->show();
    ui->footer->show();
    shownEdition = systemOptions.TypeRavelstock;
    core()->setEdition(shownEdition);
    buildCentralView();
    initDone = false;
    if (editions::isStandard(shownEdition) && archivator())
        archivator()->start();
}

void MainWindow::selectWidgetDiagram()
{
    int edition = EditionStandard;
    int display = 0;
    {
        cRankedLocker locker(&mSysOpt);
        edition = systemOptions.TypeRavelstock;
        display = systemOptions.Display;
    }
    ui->WorkButton->setVisible(editions::isStandard(edition));
    QElapsedTimer handOver;
    if (!m_firstViewShown) {
        // Before Init has finished the splash stays. The first call after it,
        // from the splash or from an early request (PC link, Modbus), is the
        // hand-over; it runs once.
        if (!initDone)
            return;
        handOver.start();
        handOverToFirstView();
    } else if (shownEdition != edition) {
        // The channel objects of the other edition do not exist in this run:
        // the change takes effect at the next start.
        if (m_restartAskedFor != edition) {
            m_restartAskedFor = edition;
            auto* box = new cMessageBox(QMessageBox::Information, QStringLiteral("Внимание"),
                QStringLiteral("Исполнение прибора изменено. Перезапустите прибор, чтобы "
                               "изменение вступило в силу."),
                QMessageBox::Ok, this);
            box->setObjectName(QStringLiteral("editionRestart"));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        }
        ui->WorkButton->setVisible(editions::isStandard(shownEdition));
    } else if (editions::isStandard(shownEdition)) {
        if (shownDisplay != display)
            buildCentralView();
        else if (auto* mnemo = qobject_cast<MnemoSchemWidget*>(m_centralView))
            mnemo->reinit(-2);
    }
    if (m_centralView)
        m_centralView->setVisible(true);
    // For the start-up figures (bench/startup_first_value.py): the view
    // with its tiles' first values is in place.
    if (handOver.isValid())
        qCDebug(lcApp) << "First view shown, built in" << handOver.elapsed() << "ms";
}

void MainWindow::buildCentralView()
{
    int display = 0;
    {
        cRankedLocker locker(&mSysOpt);
        display = systemOptions.Display;
    }
    QWidget* view = nullptr;
    if (!editions::isStandard(shownEdition)) {
        view = new steelWidget(this);
    } else if ((display & 3) == 3) {
        view = new MnemoSchemWidget(this);
    } else {
        view = new graphViewWidget(this);
        view->installEventFilter(this);
    }
    setCentralView(view);
    shownDisplay = display;
}

void MainWindow::setCentralView(QWidget* view)
{
    if (m_centralView) {
        m_centralView->close();
        delete m_centralView;
    }
    m_centralView = view;
    // Hidden before it joins the layout: the layout would otherwise show it
    // once more a turn of the event loop later, and the trend view rebuilds
    // its tiles on every show, so the first view would come up without them.
    view->hide();
    ui->verticalLayout->insertWidget(1, view);
    if (!qobject_cast<graphViewWidget*>(view))
        view->show();
}

void MainWindow::updateChannelsForm()
{
    if (!editions::isStandard(shownEdition))
        return;
    if (auto* mnemo = qobject_cast<MnemoSchemWidget*>(m_centralView))
        mnemo->updateLabels();
    else if (auto* trend = qobject_cast<graphViewWidget*>(m_centralView))
        trend->updateGroupElements();
}

void MainWindow::updateVer()
{
    QString name = QStringLiteral("РАВЕЛСТОК");
    if (editions::isSteel(systemOptions.TypeRavelstock))
        name += QStringLiteral("-СТАЛЬ");
    ui->ravelstock->setText(name);
    // "df -h" may take long on a busy card: the size is added when it answers,
    // the GUI thread never waits for it.
    const QString marker = cBoardProfile::current().sdDfMarker;
    cCommandRunner::runAsync(QStringLiteral("df"), { QStringLiteral("-h") }, this,
        [this, name, marker](const cCommandRunner::Result& r) {
            if (!r.started || r.timedOut)
                return;
            const QString size
                = FirstLoadForm::partitionSize(QString::fromLocal8Bit(r.output), marker);
            ui->ravelstock->setText(
                size.isEmpty() ? name : name + QLatin1Char(' ') + size + QLatin1Char('B'));
        });
}

void MainWindow::showCentralViewAgain(bool keep)
{
    if (!m_centralView)
        return;
    if (auto* trend = qobject_cast<graphViewWidget*>(m_centralView); trend && keep)
        trend->setVisible(true, false);
    else
        m_centralView->setVisible(true);
}

void MainWindow::runOverCentralView(QDialog* dialog, bool hide)
{
    if (hide && m_centralView)
        m_centralView->setVisible(false);
    dialog->exec();
    delete dialog;
}

int MainWindow::listIndexOf(int type, const cParrentChannel* channel)
{
    // Computed and Modbus channels keep their numbers when one before them is
    // deleted: the place in the list is looked up, not taken from the number.
    const InputTypes kind = InputTypes(type == TypeCounter ? TypeAnalog : type);
    int index = -1;
    cChannelLists::withObject(kind, dynamic_cast<const QObject*>(channel),
        [&index](int i, cParrentChannel&) { index = i; });
    return index;
}

void MainWindow::openSettingsChannel(int type, cParrentChannel* channel)
{
    if (type == 0 || !channel || !channel->enabled || channel->number < 1)
        return;
    openChannelDialog(type, listIndexOf(type, channel));
}

void MainWindow::openChannelDialog(int type, int index)
{
    const InputTypes kind = InputTypes(type == TypeCounter ? TypeAnalog : type);
    switch (type) {
    case TypeAnalog:
    case TypeCounter:
    case TypeFreq:
    case TypeAnalogOut:
    case TypeModbus:
    case TypeMath:
        break;
    default:
        return;
    }
    if (index < 0 || index >= cChannelLists::channelCount(kind))
        return;
    QDialog* dialog = cMainScreenDialogs::channelDialog(type, index, this);
    if (!dialog)
        return;
    const int math = cChannelLists::channelCount(TypeMath);
    const int modbus = cChannelLists::channelCount(TypeModbus);
    runOverCentralView(dialog, true);
    showCentralViewAgain(math == cChannelLists::channelCount(TypeMath)
        && modbus == cChannelLists::channelCount(TypeModbus));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonRelease
        || !watched->objectName().contains(QLatin1String("Value")))
        return QMainWindow::eventFilter(watched, event);
    auto* tile = qobject_cast<BaseValueWidget*>(watched);
    if (!tile)
        return QMainWindow::eventFilter(watched, event);
    cParrentChannel* channel = tile->getChannel();
    const int type = tile->getChanType();
    if (type == 0 || !channel || !channel->enabled || channel->number < 1)
        return true;
    const int index = listIndexOf(type, channel);
    // The dialog runs after the release has been delivered: the view and the
    // tile may be rebuilt while it is open.
    QTimer::singleShot(0, this, [this, type, index] {
        const int math = cChannelLists::channelCount(TypeMath);
        const int modbus = cChannelLists::channelCount(TypeModbus);
        openChannelDialog(type, index);
        if (math == cChannelLists::channelCount(TypeMath)
            && modbus == cChannelLists::channelCount(TypeModbus))
            cClockTimer::singleShot(100, this, [this] { updateChannelsForm(); });
    });
    return true;
}

void MainWindow::slotRestartLocalModbus()
{
    emit signalRestartModbus();
}

void MainWindow::openMenu(int page)
{
    auto* menu = new dMenu(this);
    connect(menu, &dMenu::saveButtonSignal, this, &MainWindow::updateSystemOptions);
    if (worker* bus = busWorker())
        connect(menu, &dMenu::signalToWorker, bus, &worker::addTransInQueue, Qt::DirectConnection);
    connect(menu, &dMenu::signalRestartLocalModbus, this, &MainWindow::slotRestartLocalModbus);
    if (m_centralView)
        m_centralView->setVisible(false);
    myLogger->addMess(QStringLiteral("Меню > Вход"), cLogger::KindInfo, cLogger::CategoryService);
    if (page != 0)
        menu->selectPageWork();
    else
        menu->selectPageMain();
    menu->setUpdatesEnabled(true);
    menu->exec();
    menu->setUpdatesEnabled(false);
    disconnect(menu, &dMenu::saveButtonSignal, this, &MainWindow::updateSystemOptions);
    delete menu;
    selectWidgetDiagram();
}

void MainWindow::on_MessButton_clicked()
{
    m_dateTimer.stop();
    if (QDialog* dialog = cMainScreenDialogs::messagesDialog(this)) {
        runOverCentralView(dialog, true);
        showCentralViewAgain(true);
    }
    StartTimerDate();
}

void MainWindow::on_ArchiveButton_clicked()
{
    m_dateTimer.stop();
    if (editions::isSteel(systemOptions.TypeRavelstock)) {
        if (QDialog* dialog = cMainScreenDialogs::steelArchiveDialog(this))
            runOverCentralView(dialog, false);
    } else if (QDialog* dialog = cMainScreenDialogs::archiveDialog(this)) {
        runOverCentralView(dialog, true);
        showCentralViewAgain(true);
    }
    StartTimerDate();
}

void MainWindow::on_WorkButton_clicked()
{
    m_dateTimer.stop();
    openMenu(1);
    StartTimerDate();
}

void MainWindow::on_MenuButton_clicked()
{
    m_dateTimer.stop();
    openMenu(0);
    StartTimerDate();
}

groupViewWidget* MainWindow::groupPanel() const
{
    if (!editions::isStandard(shownEdition) || !m_centralView)
        return nullptr;
    return m_centralView->findChild<groupViewWidget*>();
}

void MainWindow::nextGroup()
{
    if (groupViewWidget* panel = groupPanel())
        panel->on_nextButton_clicked();
}

void MainWindow::prevGroup()
{
    if (groupViewWidget* panel = groupPanel())
        panel->on_prevButton_clicked();
}

void MainWindow::setGroup(int num)
{
    if (groupViewWidget* panel = groupPanel())
        panel->setGroup(num);
}

void MainWindow::notify(QString name, QString mess)
{
    // Shown without a nested event loop: the signal comes queued from the
    // parser thread. A second event opens a second box on top.
    // Over the full-screen window and blocking it until acknowledged; open()
    // would make it window-modal to a parent it does not have.
    auto* box = new kvitirovanie(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->showInfo(mess, name);
    connect(box, &QDialog::finished, [name] {
        myLogger->addMess(name + QStringLiteral("| получено подтверждение оператора"),
            cLogger::KindChannel, cLogger::CategoryAlarm);
    });
    box->show();
    box->raise();
    box->activateWindow();
}

void MainWindow::changeTranslator(int language)
{
    if (m_translator) {
        QApplication::removeTranslator(m_translator);
        delete m_translator;
    }
    m_translator = new QTranslator(this);
    const char* names[] = { "untitled2_en_EN", "untitled2_ru_RU" };
    if (language == 0 || language == 1) {
        if (m_translator->load(QLatin1String(names[language])))
            QApplication::installTranslator(m_translator);
    }
}
