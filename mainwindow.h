#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace Ui {
class MainWindow;
}
class QThread;
class QTranslator;
class cAcknowledgeBoxes;
class cArchivator;
class cModbusLinkControl;
class FirstLoadForm;
class FtpServer;
class parserObject;
class worker;

// The application controller: owns every long-lived object, creates the worker
// threads, fills the registry lists and puts the central view in place once the
// splash form has run and Init has finished.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // What start-up has built so far; for the desktop run and tests.
    QWidget* centralView() const { return m_centralView; }
    bool isStartupDone() const { return m_firstViewShown; }
    cArchivator* archivator() const { return m_archivator; }
    FtpServer* ftpServer() const { return m_ftpServer; }
    worker* busWorker() const { return m_busWorker; }
    parserObject* parser() const { return m_parser; }
    cAcknowledgeBoxes* acknowledgeBoxes() const { return m_ackBoxes; }
    QThread* masterThread() const { return m_masterThread; }
    QThread* tcpSlaveThread() const { return m_tcpSlaveThread; }
    QThread* rtuSlaveThread() const { return m_rtuSlaveThread; }

    void changeTranslator(int language);

signals:
    void signalReinitExtModbus();

public slots:
    // Settings loaders with fallback; the settings-file layer fills them.
    void readFactoryParams();
    void readSystemOptions();
    void readAppOptions();
    void readChannelsSettings();
    void printError(QString mess);

    void updateSystemOptions();
    void ModbusConnectionErrorSlot();
    void extModbusConnectionErrorSlot();

    // Module detection (device timer) and the pause of the module polls.
    void updateDevicesComplect();
    void devicesPause(int num, bool f);

private slots:
    void Init();
    void tickLoadWidget();
    void selectWidgetDiagram();
    void updateChannelsForm();
    void DateUpdate();
    void disconnected();

private:
    void InitDevices();
    void InitRelays();
    void InitAnalogIn();
    void InitFreq();
    void InitAnalogOut();
    void InitSteel();
    void InitExtModbusMaster();
    void InitExtModbus();
    void InitTimerDate();
    void StartTimerDate();

    // Shows header and footer, puts the first view in place and starts the
    // archive writer; runs once, whichever path gets there first.
    void handOverToFirstView();
    // Replaces the central view by the one for the current edition and display.
    void buildCentralView();
    void setCentralView(QWidget* view);
    // A settings file failed at start-up: printError shows it 1.5 s later.
    void showLoadFailure(const QString& message);

    // Ends a worker thread: asks its loop to stop, quits it and waits.
    static void stopThread(QThread* thread);

    std::unique_ptr<Ui::MainWindow> ui;
    QWidget* m_centralView = nullptr;
    QPointer<FirstLoadForm> m_splash;
    int shownEdition = -1;
    int shownDisplay = -1;
    QTimer m_dateTimer;
    QTimer m_startupPoll;
    bool initDone = false;
    bool m_firstViewShown = false;
    QTranslator* m_translator = nullptr;
    QTimer* m_deviceTimer = nullptr;
    cArchivator* m_archivator = nullptr;
    // Worker threads, null until created; each is stopped and joined before
    // the object moved into it is deleted.
    QThread* m_workerThread = nullptr;
    worker* m_busWorker = nullptr;
    QThread* m_tcpSlaveThread = nullptr;
    QThread* m_masterThread = nullptr;
    QThread* m_parserThread = nullptr;
    parserObject* m_parser = nullptr;
    QThread* m_rtuSlaveThread = nullptr;
    FtpServer* m_ftpServer = nullptr;
    cAcknowledgeBoxes* m_ackBoxes = nullptr;
    // Starts and stops the Modbus link threads by the RS-485 role.
    cModbusLinkControl* m_linkControl = nullptr;
};
