#pragma once

#include "Drivers/cClockTimer.h"

#include <QList>
#include <QObject>
#include <QPair>

class QLabel;
class QListWidget;
class QMovie;
class QWidget;

// The menu's diagnostics pages: the journal (21), the module list (19) and
// the controller information (26), live while shown, the measured values
// (22) and the modelling of the relays (23), with diagnostic mode on the
// way in and its end when the menu is left.
class cMenuDiagnosticsPages : public QObject
{
    Q_OBJECT

public:
    // The pages' widgets, from the menu's form.
    struct Widgets
    {
        QListWidget* journal;
        QLabel* load;
        QMovie* loadMovie;
        QWidget* modules;
        QWidget* measures;
        QWidget* modelling;
        QLabel* deviceType;
        QLabel* manufacturer;
        QLabel* site;
        QLabel* serialNumber;
        QLabel* manufactureDate;
        QLabel* softVersion;
        QLabel* boardVersion;
        QLabel* modbusVersion;
        QLabel* extModbusVersion;
        QLabel* boardModel;
        QLabel* workingTime;
        QLabel* moduleCount;
    };

    // The menu is the parent of the messages window.
    cMenuDiagnosticsPages(const Widgets& widgets, QWidget* menu);

    bool isModulesTimerActive() const { return m_devicesTimer.isActive(); }
    bool isControllerTimerActive() const { return m_mainDeviceTimer.isActive(); }
    bool isPageTimerActive() const { return m_pageTimer.isActive(); }

    // Diagnostic mode (setpoints leave their relays alone) when the setpoint
    // right is given.
    void offerDiagnosticMode();
    // Leaving the menu: modules and steel inputs back to measuring, the live
    // pages stopped.
    void endDiagnostics();
    // Takes down the rows of the measured values or modelling page when that
    // is the page shown.
    void takeDown(int currentPage);

    void startJournalLoad();
    void loadJournal();
    void updateDiagnosticMess();
    void watchModules();
    void unwatchModules();
    // The module list goes on after a module's page, without a tick first.
    void resumeModules();
    void watchController();
    void leaveController();
    void startMeasures();
    void stopMeasures();
    void startModeling();
    void stopModeling();
    void addWidgetMeasures();
    void addWidgetModeling();
    QString getNameDevice() const;
    // The messages window, as the main window opens it.
    void openEventMessages();

public slots:
    void updateLabelDiagnostic();
    void updateLabelModeling();
    void updateDevicesUI();
    void updateDeviceMain();

protected:
    // The modelling page's on and off buttons.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillControllerInfo();
    void clearMeasures();
    void clearModelling();

    Widgets m_widgets;
    QWidget* m_menu;
    cClockTimer m_pageTimer;
    cClockTimer m_mainDeviceTimer;
    cClockTimer m_devicesTimer;
    // Rows of the steel values (page 22) and of the relays (page 23).
    struct SteelRow
    {
        int steel;
        QLabel* temperature;
        QLabel* coldJunction;
        QLabel* emf;
    };
    QList<SteelRow> m_steelRows;
    QList<QPair<int, QLabel*>> m_relayRows;
};
