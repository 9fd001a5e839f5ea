#pragma once

#include "Drivers/cClockTimer.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <memory>

namespace Ui {
class MainWindow;
}
class QDialog;
class QMessageBox;
class QThread;
class QTranslator;
class cAcknowledgeBoxes;
class cApplicationRoot;
class cParrentChannel;
class groupViewWidget;
class cArchivator;
class FirstLoadForm;
class FtpServer;
class cExtModbus;
class cModbusLinkControl;
class cRecorderCore;
class parserObject;
class worker;

// The recorder's window: runs the start-up steps, connects its slots to the
// long-lived objects that cApplicationRoot creates, owns and joins, and puts
// the central view in place once the splash form has run and Init has finished.
//
// MainWindow (mainwindow.ui: "header", "verticalLayout" with the central view
// at position 1, "footer"). The constructor and Init follow the start-up order,
// each step with a comment saying what it does; each later subsystem fills its
// own place or creator (InitDevices, InitRelays, InitAnalogIn, InitFreq,
// InitAnalogOut, InitExtModbusMaster, InitExtModbus) and the settings slots
// (readFactoryParams, readSystemOptions, readAppOptions, readChannelsSettings,
// printError).
//
// MainWindow: selectWidgetDiagram is the one path to the first view (the
// hand-over is its first branch once Init is done); an edition change at run
// time shows a restart question and keeps the view. "df -h" for the name label
// runs asynchronously. A touched tile's dialog runs after the release has been
// delivered (queued), so a view rebuilt meanwhile is no problem.
// cMainScreenDialogs is where the channel dialogs, the archive viewers and the
// messages window register their creators; until they do, nothing opens. The
// acknowledgement box of a discrete input is opened without a nested loop.
//
// Start-up messages (printError): one "Внимание" box at a time, in the order
// asked; the next is shown when the open one is closed (no nested event loop).
//
// Shutdown is cApplicationRoot::teardown (the event log written after every
// thread is joined, remoteServer cleared), then the widgets; InitDevices (which numbers the slots 1
// to 6) and InitAnalogIn fill their lists under the list's mutex.
//
// Start-up hand-over: handOverToFirstView runs exactly once — from
// tickLoadWidget (splash loadEnd, or the 100 ms poll while Init is still
// pending) or from a selectWidgetDiagram request that arrives after Init but
// before the splash ended. It shows header and footer, replaces the splash and
// starts the archive writer (standard edition). Requests before Init has
// finished are ignored; the splash stays.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // What start-up has built so far; for the desktop run and tests.
    QWidget* centralView() const { return m_centralView; }
    bool isStartupDone() const { return m_firstViewShown; }
    QStringList pendingMessages() const { return m_pendingMessages; } // behind the open box
    cArchivator* archivator() const;
    FtpServer* ftpServer() const;
    worker* busWorker() const;
    parserObject* parser() const;
    cRecorderCore* core() const;
    cExtModbus* tcpSlave() const;
    cExtModbus* rtuSlave() const;
    QThread* tcpSlaveThread() const;
    QThread* rtuSlaveThread() const;
    cAcknowledgeBoxes* acknowledgeBoxes() const { return m_ackBoxes; }
    QThread* masterThread() const;
    cModbusLinkControl* linkControl() const;

    void changeTranslator(int language);

    // Opens the settings of a touched value tile (names containing "Value").
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Runs the service menu on its main page (0) or its work page.
    void openMenu(int page);

signals:
    void signalReinitExtModbus();
    // The internal bus reopens (after a module firmware update).
    void signalRestartModbus();

public slots:
    // Settings loaders with fallback; the settings-file layer fills them.
    void readFactoryParams();
    void readSystemOptions();
    void readAppOptions();
    void readChannelsSettings();
    void printError(QString mess);

    void updateSystemOptions();
    void slotRestartLocalModbus();
    void ModbusConnectionErrorSlot();
    void extModbusConnectionErrorSlot();

    // Module detection (device timer) and the pause of the module polls.
    void updateDevicesComplect();
    void devicesPause(int num, bool f);

    // The settings dialog of one channel, run modally over the hidden view.
    void openSettingsChannel(int type, cParrentChannel* channel);

private slots:
    void Init();
    void tickLoadWidget();
    void selectWidgetDiagram();
    void updateChannelsForm();
    void DateUpdate();
    void disconnected();
    // The name label with the SD card size.
    void updateVer();

    void on_MessButton_clicked();
    void on_ArchiveButton_clicked();
    void on_WorkButton_clicked();
    void on_MenuButton_clicked();

    // Group switching by the discrete inputs; the group panel does the work.
    void nextGroup();
    void prevGroup();
    void setGroup(int num);
    // A discrete input's event that the operator must acknowledge.
    void notify(QString name, QString mess);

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

    // The first call of the view selection once Init is done: shows header
    // and footer, replaces the splash and starts the archive writer.
    void handOverToFirstView();
    // Replaces the central view by the standard edition's view for Display
    // (or the steel edition's).
    void buildCentralView();
    void setCentralView(QWidget* view);
    // Shows the central view after a dialog; the trend view is only
    // restarted when the channel lists kept their sizes.
    void showCentralViewAgain(bool keep);
    // Runs the dialog modally over the hidden central view and deletes it.
    void runOverCentralView(QDialog* dialog, bool hide);
    void openChannelDialog(int type, int index);
    static int listIndexOf(int type, const cParrentChannel* channel);
    groupViewWidget* groupPanel() const;
    // A settings file failed at start-up: printError shows it 1.5 s later.
    void showLoadFailure(const QString& message);
    // Shows the next queued "Внимание" box once none is open.
    void showNextMessage();

    std::unique_ptr<Ui::MainWindow> ui;
    // Creates, owns and joins every long-lived object and thread; reset first
    // thing in the destructor.
    std::unique_ptr<cApplicationRoot> m_root;
    QWidget* m_centralView = nullptr;
    QPointer<FirstLoadForm> m_splash;
    int shownEdition = -1;
    int shownDisplay = -1;
    cClockTimer m_dateTimer;
    cClockTimer m_startupPoll;
    // The edition for which the restart question was shown.
    int m_restartAskedFor = -1;
    bool initDone = false;
    bool m_firstViewShown = false;
    QTranslator* m_translator = nullptr;
    QStringList m_pendingMessages;
    QPointer<QMessageBox> m_messageBox;
    cAcknowledgeBoxes* m_ackBoxes = nullptr;
};
