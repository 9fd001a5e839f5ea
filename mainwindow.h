#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <memory>

namespace Ui {
class MainWindow;
}
class QMessageBox;
class QThread;
class QTranslator;
class cAcknowledgeBoxes;
class cArchivator;
class cModbusLinkControl;
class FirstLoadForm;
class FtpServer;
class ModbusSlaveWorker;
class cExtModbus;
class cRecorderCore;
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
    worker* busWorker() const;
    parserObject* parser() const;
    cRecorderCore* core() const { return m_core; }
    cExtModbus* tcpSlave() const { return m_tcpSlave; }
    cExtModbus* rtuSlave() const { return m_rtuSlave; }
    QThread* tcpSlaveThread() const { return m_tcpSlaveThread; }
    QThread* rtuSlaveThread() const { return m_rtuSlaveThread; }
    cAcknowledgeBoxes* acknowledgeBoxes() const { return m_ackBoxes; }
    QThread* masterThread() const { return m_masterThread; }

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
    // Shows the next queued "Внимание" box once none is open.
    void showNextMessage();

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
    cArchivator* m_archivator = nullptr;
    // The bus worker and parser threads, the module, relay and channel
    // objects and module detection; shut down before the window goes.
    cRecorderCore* m_core = nullptr;
    // Worker threads of the links, null until created; each is stopped and
    // joined before the object moved into it is deleted.
    QThread* m_tcpSlaveThread = nullptr;
    QThread* m_masterThread = nullptr;
    QThread* m_rtuSlaveThread = nullptr;
    // The two Modbus slave engines and their data handlers; deleted after
    // their threads have ended.
    cExtModbus* m_tcpSlave = nullptr;
    cExtModbus* m_rtuSlave = nullptr;
    ModbusSlaveWorker* m_tcpSlaveWorker = nullptr;
    ModbusSlaveWorker* m_rtuSlaveWorker = nullptr;
    FtpServer* m_ftpServer = nullptr;
    QStringList m_pendingMessages;
    QPointer<QMessageBox> m_messageBox;
    cAcknowledgeBoxes* m_ackBoxes = nullptr;
    // Starts and stops the Modbus link threads by the RS-485 role.
    cModbusLinkControl* m_linkControl = nullptr;
};
