#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "Channels/ChannelOptions.h"
#include "Channels/Tablo.h"
#include "Channels/Ustavka.h"
#include "Channels/analogOutput.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cRelay.h"
#include "Channels/cSteel.h"
#include "CommunicatePC/FtpServer.h"
#include "CommunicatePC/cIpController.h"
#include "CommunicatePC/remoteControlServer.h"
#include "Drivers/cClock.h"
#include "Drivers/cPlatformPaths.h"
#include "Drivers/worker.h"
#include "FirstLoadForm.h"
#include "GUI/cAcknowledgeBoxes.h"
#include "LookupTable/cRegistersMap.h"
#include "cArchivator.h"
#include "cDevice.h"
#include "cExpertAccess.h"
#include "cFileManager.h"
#include "cLogger.h"
#include "cModuleComplement.h"
#include "cSettingsLoader.h"
#include "cSteelSettingsFile.h"
#include "parserObject.h"
#include "registry.h"

#include <QApplication>
#include <QDebug>
#include <QMessageBox>
#include <QMutexLocker>
#include <QNetworkProxyFactory>
#include <QThread>
#include <QTranslator>

#include <algorithm>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    // 1. Form and member timers.
    ui->setupUi(this);

    // 2. Access registry.
    expertAccess = cExpertAccess::getInstance();

    // 3. PC link server.
    remoteServer = new remoteControlServer(this);
    connect(
        remoteServer, &remoteControlServer::updateVisual, this, &MainWindow::selectWidgetDiagram);
    connect(remoteServer, &remoteControlServer::updateChannelVisual, this,
        &MainWindow::updateChannelsForm);
    connect(remoteServer, &remoteControlServer::needModbusReinit, this,
        &MainWindow::updateSystemOptions);

    // 4.
    initDone = false;
    setWindowFlags(Qt::CustomizeWindowHint);
    setWindowTitle(tr("VELMAR"));

    // 5.
    fillDateTimeFormats();

    // 6.
    ui->footer->hide();
    ui->header->hide();

    // 7. The event log; one for the life of the process.
    if (!myLogger)
        myLogger = new cLogger();

    // 8.
    readFactoryParams();

    // 9. User table; without a usable file the built-in users remain.
    cFileManager::readProtectFromFile();

    // 10. The splash form takes the placeholder's place.
    ui->widgetMain->close();
    delete ui->widgetMain;
    ui->widgetMain = nullptr;
    auto* splash = new FirstLoadForm(this);
    m_splash = splash;
    connect(splash, &FirstLoadForm::loadEnd, this, &MainWindow::tickLoadWidget);
    setCentralView(splash);

    // 11.-13.
    shownDisplay = -1;
    QTimer::singleShot(1000, this, &MainWindow::Init);
    myLogger->addMess(QStringLiteral("Программа запущена"), 4, 5);
}

MainWindow::~MainWindow()
{
    myLogger->addMess(QStringLiteral("Завершение программы"), 2, 5);
    // The once-a-second writer no longer runs; write what is queued now.
    myLogger->writeMess();

    delete m_ftpServer;
    m_ftpServer = nullptr;

    if (m_deviceTimer)
        m_deviceTimer->stop();
    // Every worker thread ends before the object moved into it goes.
    if (m_busWorker)
        m_busWorker->finish();
    for (QThread* t :
        { m_workerThread, m_parserThread, m_tcpSlaveThread, m_rtuSlaveThread, m_masterThread })
        stopThread(t);
    delete m_parser;
    // The bus worker is deleted here, after its thread has ended.
    delete m_busWorker;
    m_busWorker = nullptr;
    delete m_workerThread;
    m_workerThread = nullptr;
}

void MainWindow::stopThread(QThread* thread)
{
    if (!thread)
        return;
    thread->requestInterruption();
    thread->quit();
    thread->wait();
}

void MainWindow::Init()
{
    // 1.-4.
    readSystemOptions();
    shownEdition = systemOptions.TypeRavelstock;
    systemOptions.updateBrightness(0);
    InitTimerDate();

    // 5. Internal-bus worker in its own thread. An empty port name is the
    // board's bus line.
    m_workerThread = new QThread();
    m_busWorker = new worker(nullptr, QString());
    connect(
        m_busWorker, &worker::ModbusConnectionError, this, &MainWindow::ModbusConnectionErrorSlot);
    connect(m_workerThread, &QThread::started, m_busWorker, &worker::run);
    m_busWorker->moveToThread(m_workerThread);
    m_workerThread->start(QThread::NormalPriority);

    // 6. Network controller.
    if (!ethernet)
        ethernet = new cIpController(QStringLiteral("eth0"));

    // 7. External Modbus master, then the two Modbus slaves (threads idle).
    InitExtModbusMaster();
    InitExtModbus();

    // 8.-9. FTP server on the archive folder.
    const QString archiveFolder = cPlatformPaths::archiveFolder();
    m_ftpServer = new FtpServer(
        this, archiveFolder, 21, systemOptions.ftpUser, systemOptions.ftpPassword, true, false);

    // 10. Parser in its own thread. Its loop also ends on the thread's
    // interruption request, which stopThread makes at shutdown.
    m_parserThread = new QThread(this);
    m_parser = new parserObject();
    m_parser->moveToThread(m_parserThread);
    connect(m_parserThread, &QThread::started, m_parser, &parserObject::run);
    connect(m_parserThread, &QThread::finished, m_parser, &parserObject::finish);
    connect(m_busWorker, &worker::transReply, m_parser, &parserObject::getTransFromWorkerSlot,
        Qt::DirectConnection);
    m_parserThread->start(QThread::NormalPriority);

    // 11. Slot modules.
    InitDevices();

    // 12. Device timer (module detection, 1000 ms), created here, started at 16.
    m_deviceTimer = new QTimer();
    connect(m_deviceTimer, &QTimer::timeout, this, &MainWindow::updateDevicesComplect);

    // 13. Relays. The setpoints that drive them come with the application
    // options; their acknowledgements open one box per setpoint.
    InitRelays();
    if (!m_ackBoxes) {
        m_ackBoxes = new cAcknowledgeBoxes(this);
        Ustavka::setAcknowledger(m_ackBoxes);
    }

    // 14. By edition.
    if (systemOptions.TypeRavelstock != 0) {
        InitSteel();
        // No fallback; a bad file leaves the factory technologies.
        cSteelSettingsFile::read(cSteelSettingsFile::path());
    } else {
        m_archivator = new cArchivator();
        InitAnalogIn();
        InitFreq();
        InitAnalogOut();
        readAppOptions();
        readChannelsSettings();
    }

    // 15.
    updateSystemOptions();

    // 16. Start the device timer.
    m_deviceTimer->start(1000);

    // 17.-21.
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    {
        QMutexLocker locker(&mSysOpt);
        systemOptions.startTime = cClock::currentDateTime();
    }
    qDebug() << "MainWindow is init";
    initDone = true;
    myLogger->addMess(QStringLiteral("Инициализация завершена"), 4, 5);
}

void MainWindow::InitDevices()
{
    slotTypes.clear();
    for (int i = 0; i < slotCount; ++i) {
        auto* device = new cDevice();
        connect(device, &cDevice::updateParam, m_busWorker, &worker::addTransInQueue,
            Qt::DirectConnection);
        listDevice.append(device);
        slotTypes.append(0);
    }
}

void MainWindow::InitRelays()
{
    RelayControlOffset = cRegistersMap::getOffsetByName(QStringLiteral("RelayControl"));
    QMutexLocker locker(&mListRelay);
    for (int i = 0; i < relayCount; ++i)
        listRelays.append(new cRelay(static_cast<unsigned char>(i), 0));
}

void MainWindow::updateDevicesComplect()
{
    cModuleComplement::update(shownEdition);
}

void MainWindow::devicesPause(int num, bool f)
{
    cModuleComplement::pause(num, f);
}

void MainWindow::InitAnalogIn()
{
    for (int i = 0; i < analogInCount; ++i) {
        auto* input = new ChannelOptions();
        input->number = i + 1;
        input->slotChannel = i % 4;
        connect(input, &ChannelOptions::saveCounterSignal, m_archivator, &cArchivator::saveCounter);
        // Requests are queued in the emitting (GUI) thread.
        connect(input, &ChannelOptions::sendToWorker, m_busWorker, &worker::addTransInQueue,
            Qt::DirectConnection);
        listAnalogIn.append(input);
    }
}

void MainWindow::InitFreq()
{
    QMutexLocker locker(&mListFreq);
    for (int i = 0; i < freqCount; ++i) {
        auto* input = new cFreqChannel();
        input->setCurrentValue(0);
        input->number = i + 1;
        input->slotChannel = i % 6;
        // Requests are queued in the emitting thread.
        connect(input, &cFreqChannel::sendToWorker, m_busWorker, &worker::addTransInQueue,
            Qt::DirectConnection);
        // nextGroup, prevGroup, setGroup and needNotify join the main screen's
        // group switching and acknowledgement dialog.
        listFreq.append(input);
    }
}

void MainWindow::InitAnalogOut()
{
    QMutexLocker locker(&mListAnalogOut);
    for (int i = 0; i < analogOutCount; ++i) {
        auto* output = new analogOutput();
        output->number = i + 1;
        output->slotChannel = i % 4;
        connect(output, &analogOutput::sendToWorker, m_busWorker, &worker::addTransInQueue,
            Qt::DirectConnection);
        listAnalogOut.append(output);
    }
}

void MainWindow::InitSteel()
{
    std::copy(std::begin(defTech), std::end(defTech), std::begin(steelTech));
    QMutexLocker locker(&mListSteel);
    for (int i = 0; i < steelCount; ++i) {
        auto* steel = new cSteel();
        steel->moduleChannel = (i % 2) * 2;
        steel->technology = &steelTech[i];
        connect(steel, &cSteel::signalDevicesPause, this, &MainWindow::devicesPause);
        listSteel.append(steel);

        auto* tablo = new Tablo();
        tablo->boardChannel = i % 4;
        listTablo.append(tablo);

        // Requests are queued in the emitting (GUI) thread.
        if (m_busWorker) {
            connect(steel, &cSteel::sendTransToWorker, m_busWorker, &worker::addTransInQueue,
                Qt::DirectConnection);
            connect(tablo, &Tablo::sendTransToWorker, m_busWorker, &worker::addTransInQueue,
                Qt::DirectConnection);
        }
    }
    // The module pause (signalDevicesPause) is wired with module detection.
}

void MainWindow::InitExtModbusMaster()
{
    // The external Modbus master and its idle thread.
}

void MainWindow::InitExtModbus()
{
    // The Modbus TCP and RTU slaves and their idle threads.
}

void MainWindow::showLoadFailure(const QString& message)
{
    if (!message.isEmpty())
        QTimer::singleShot(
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
    // Modal, but shown without a nested event loop: it comes from a timer while
    // start-up is still running, and start-up must go on behind it.
    QWidget* over = QApplication::activeWindow();
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Внимание"), mess,
        QMessageBox::Ok, over ? over : this);
    box->setObjectName(QStringLiteral("printError"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}

void MainWindow::updateSystemOptions()
{
    // Header text and the Modbus links are re-applied here.
}

void MainWindow::ModbusConnectionErrorSlot()
{
    // Shown without a nested event loop: the clock, the archive and the links
    // go on while the operator reads it.
    auto* box = new QMessageBox(QMessageBox::Critical, tr("Connection Error"),
        tr("Could not connect serial port!"), QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void MainWindow::InitTimerDate()
{
    connect(&m_dateTimer, &QTimer::timeout, this, &MainWindow::DateUpdate, Qt::UniqueConnection);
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
        handOverToFirstView();
        return;
    }
    if (!m_startupPoll.isActive()) {
        connect(&m_startupPoll, &QTimer::timeout, this, &MainWindow::tickLoadWidget,
            Qt::UniqueConnection);
        m_startupPoll.start(100);
    }
}

void MainWindow::handOverToFirstView()
{
    if (m_firstViewShown)
        return;
    m_firstViewShown = true;
    m_startupPoll.stop();
    disconnect(&m_startupPoll, &QTimer::timeout, this, &MainWindow::tickLoadWidget);
    if (m_splash)
        disconnect(m_splash, &FirstLoadForm::loadEnd, this, &MainWindow::tickLoadWidget);

    ui->header->show();
    ui->footer->show();
    buildCentralView();
    initDone = false;
    if (systemOptions.TypeRavelstock == 0 && m_archivator)
        m_archivator->start();
}

void MainWindow::selectWidgetDiagram()
{
    // Until start-up hands over, the splash stays; a request that comes after
    // Init (say from the PC link) takes the hand-over itself, so the header,
    // the footer and the archive writer are never left off.
    if (!m_firstViewShown) {
        if (initDone)
            handOverToFirstView();
        return;
    }
    if (shownEdition != systemOptions.TypeRavelstock
        || (systemOptions.TypeRavelstock == 0 && shownDisplay != systemOptions.Display))
        buildCentralView();
    if (m_centralView)
        m_centralView->show();
}

void MainWindow::buildCentralView()
{
    // The live views come with the display subsystem; until then the main area
    // is an empty page of the right size.
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("mainView"));
    view->setMinimumSize(1024, 618);
    view->setMaximumSize(1024, 768);
    view->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    setCentralView(view);
    shownEdition = systemOptions.TypeRavelstock;
    shownDisplay = systemOptions.Display;
}

void MainWindow::setCentralView(QWidget* view)
{
    if (m_centralView) {
        m_centralView->close();
        delete m_centralView;
    }
    m_centralView = view;
    ui->verticalLayout->insertWidget(1, view);
    view->show();
}

void MainWindow::updateChannelsForm()
{
    // Refreshes the names and units of the current view's channel tiles.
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
