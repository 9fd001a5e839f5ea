#pragma once

#include "Core/cSystemOptions.h"
#include "Drivers/cClockTimer.h"
#include "LookupTable/Transaction.h"

#include <QDialog>

#include <memory>

class QLayout;
class QMovie;
class cMenuDiagnosticsPages;
class cMenuListPages;
class cMenuServiceActions;
class cMenuUserFields;

namespace Ui {
class dMenu;
}

// The service menu: a full-screen modal dialog (form dMenu.ui, thirty pages in
// stackedWidget; the page number is the stack index) that the main window
// builds for each visit, runs with exec() and deletes.
//
// The ways between the pages are the rows of cMenuPageTable (button, page or
// hosted page, title, right, edition, RS-485 role, steps); enterPage() takes
// them. Who sees what: changeVisibleWidgets() applies the level-bound entries
// (bLock, bAllChannelSettings, bSaveDefault, bOptions) and bModeling; a way
// forward applies the edition and RS-485 role of the opened page's rows.
// Leaving (exitButton only) ends diagnostics, logs out to the ordinary user,
// takes the hosted page down and, after an edition change, asks every fitting
// module for its other personality through signalToWorker.
//
// Page 9 hosts one page of another subsystem at a time. hostPage() makes it by
// object name through cMenuPages (GUI/cMenuPages.cpp, one line per page class)
// and, through the page's cMenuPageLink, connects its back() to
// closeMyWidget(); a page with a signalToParent(Transaction&) or updateEnd()
// signal has them passed on as signalToWorker and signalRestartLocalModbus.
// closeMyWidget() finds the way back in cMenuPageTable (object name -> page,
// title, extra step); the page is deleted later, never inside its own back()
// emission.
//
// The pages' own work is done by controllers the menu owns, each given the
// widgets it drives: the list pages with their add and bulk buttons
// (cMenuListPages), the diagnostics pages (cMenuDiagnosticsPages), the
// service actions (cMenuServiceActions) and the marker user fields
// (cMenuUserFields). The slots and steps named below stay here and pass on
// to them; the controllers ask the menu for pages through their signals.
class dMenu : public QDialog
{
    Q_OBJECT

public:
    // Page numbers of the stack.
    enum Page {
        PageMain = 0,
        PageWork = 1,
        PageSettings = 2,
        PageSystem = 3,
        PageInputs = 4,
        PageChannels = 5,
        PageApplications = 6,
        PageUstavki = 7,
        PageDiagnost = 8,
        PageHost = 9,
        PageOutputs = 10,
        PageAnalogOut = 11,
        PageSteel = 12,
        PageMnemonic = 13,
        PageDigitalOutputs = 14,
        PageRelaySettings = 15,
        PageMath = 16,
        PageGroup = 17,
        PageMbChannels = 18,
        PageDevices = 19,
        PageLight = 20,
        PageListDiagnostics = 21,
        PageMeasure = 22,
        PageModeling = 23,
        PageTypeConnect = 24,
        PageListFreq = 25,
        PageRavelstockInfo = 26,
        PageMetrologSettings = 27,
        PageOnGroupSettings = 28,
        PageFunctionMetka = 29,
    };

    explicit dMenu(QWidget* parent = nullptr);
    ~dMenu() override;

    void selectPageMain();
    void selectPageWork();
    void changeVisibleWidgets();
    void updateVer();

    // Empties a layout; with deleteWidgets the widgets of its items go too
    // (deferred: one of them may be the sender being handled).
    static void clearLayout(QLayout* layout, bool deleteWidgets);

    // What the operator sees: the title and the page shown, and the page now
    // hosted on page 9 (null when none).
    QString title() const;
    int currentPage() const;
    bool isTitleShown() const;
    QWidget* hostedWidget() const;
    int brightness() const;
    bool isFixArchiveRunning() const;
    bool isModulesTimerActive() const;
    bool isControllerTimerActive() const;
    bool isClockRunning() const { return m_clockTimer.isActive(); }
    bool isPageTimerActive() const;
    int selectedRelay() const;

public slots:
    int exec() override;
    // Takes down the page hosted on page 9 and returns to the page it came
    // from; does nothing while page 9 is not shown.
    void closeMyWidget();
    void endFixArchive();
    void DateUpdate();
    void timeoutLoad();
    void openSlotInfoWidget(int slot);

    // List openers: n is the button number (list position + 1).
    void openAnalogInChannelSettings(int n);
    void openFreqSettings(int n);
    void openAnalogOutSettings(int n);
    void openMathChannelSettings(int n);
    void openModbusChannelSettings(int n);
    void openUstavkaSettings(int n);
    void openRelaySettings(int n);
    void openSteelSettings(int n);
    void openGroupSettingsWidget(int n);
    void slotOpenMnemoSettings(int n);

signals:
    void saveButtonSignal();
    void signalToWorker(Transaction& t);
    void signalRestartLocalModbus();

protected:
    // The login password; the standard form is the on-screen keyboard
    // (a cancel gives the empty string). Tests replace it.
    virtual QString enterPassword();
    // A Yes/No question (No the default) and an information box.
    virtual bool confirm(const QString& title, const QString& text);
    virtual void inform(const QString& title, const QString& text);

private slots:
    void on_bExpert_clicked();
    void on_exitButton_clicked();

    // Entries other code opens by name (the table leads them all).
    void on_bAnaliz_clicked();
    void on_bModeDiagram_clicked();
    void on_bSendModbus_clicked();
    void on_bInputs_clicked();
    void on_bEditDataTime_clicked();
    void on_bOptions_clicked();
    void on_bProtect_clicked();
    void on_bExtMemory_clicked();
    void on_bAnalog_clicked();
    void on_bMath_clicked();
    void on_bUstavki_clicked();
    void on_bDigitalOutputs_clicked();
    void on_bEthernet_clicked();
    void on_bModbusSlave_clicked();
    void on_bModbusMaster_clicked();
    void on_bMeasuredValue_clicked();
    void on_bBackMeasure_clicked();
    void on_bModeling_clicked();
    void on_bBackModeling_clicked();
    void on_bOnGroupSettings_clicked();

    void openFunctionMarkerSettings(int n);
    void on_bMetka_clicked();
    void on_bLogEvents_clicked();
    void on_bFixArchive_clicked();

    // Service actions.
    void on_bLock_clicked();
    void on_lightUp_clicked();
    void on_lightDown_clicked();
    void on_bTSCalibrate_clicked();
    void on_bSaveDefault_clicked();
    void on_bClearSettings_clicked();
    void on_bResetToDefault_clicked();

    // Adds and the bulk-mode entries.
    void on_bAddUstavka_clicked();
    void on_bAddMath_clicked();
    void on_bAddModbusChannel_clicked();
    void on_bAddGroup_clicked();
    void on_bAddMnemonic_clicked();
    void on_bAllAnalogInput_clicked();
    void on_bAllDigitalInput_clicked();
    void on_bAllAnalogOutput_clicked();
    void on_bAllDigitalOutput_clicked();
    void on_bDigitOutputSettingsApply_clicked();

    // List builders of the list pages.
    void reinitChannelButtons();
    void reinitFreqButtons();
    void reinitAnalogOutButtons();
    void reinitMathButtons();
    void reinitModbusButtons();
    void reinitUstavkaButtons();
    void reinitGroupButtons();
    void updateMnemoSchems();
    void reinitRelayButtons();
    void reinitSteelButtons();

    // Page timer slots of pages 22 and 23.
    void updateLabelDiagnostic();
    void updateLabelModeling();

    // Live pages (19 and 26).
    void updateDevicesUI();
    void updateDeviceMain();

private:
    // The page table (cMenuPageTable) names the steps below.
    friend class cMenuPageTable;

    // Connects every button of the table that has no slot of its own.
    void connectPageTable();
    // Takes the way of the button's row: the right, the steps before, the
    // buttons shown (a way forward to a page of the stack), the page or
    // hosted page, the steps after.
    void enterPage(const QString& button);
    // Shows or hides the page's buttons that their rows show only in one
    // edition or RS-485 role.
    void showButtonsOf(int page);

    // Steps of the rows.
    void captionLock();
    // Diagnostic mode (setpoints leave their relays alone) when the setpoint
    // right is given.
    void offerDiagnosticMode();
    void showClearSettings();
    void showOutputsByModules();
    void openUserFields();
    void closeUserFields();
    void refreshDiagrams();
    void startJournalLoad();
    void loadJournal();
    void watchModules();
    void unwatchModules();
    void watchController();
    void leaveController();
    void buildGroupSettingsList();
    void startMeasures();
    void stopMeasures();
    void startModeling();
    void stopModeling();

    void showPage(int page, const QString& title);
    void holdTitleBox();
    void fitTitle();
    static constexpr int titlePointSize = 14;
    static constexpr int minTitlePointSize = 9;
    void showMainPage();
    // Shows page 9 with the title and hosts the page of that object name.
    void hostPage(const QString& objectName, const QString& title, int number = 0);
    void applyReturn(const QString& objectName, QWidget* page);

    // Diagnostics pages.
    void updateDiagnosticMess();
    QString getNameDevice() const;
    void addWidgetMeasures();
    void addWidgetModeling();

    void makeControllers();
    void setBusy(bool busy);
    bool isStandardEdition() const;
    int rs485Role() const;
    void sendPersonalityChange();

    std::unique_ptr<Ui::dMenu> ui;
    QMovie* m_load = nullptr;
    cClockTimer m_clockTimer;
    cSystemOptions m_options;
    // A factory login opened the modules' service access during this visit.
    bool m_serviceAccessOpened = false;
    std::unique_ptr<cMenuListPages> m_lists;
    std::unique_ptr<cMenuDiagnosticsPages> m_diagnostics;
    std::unique_ptr<cMenuUserFields> m_userFields;
    std::unique_ptr<cMenuServiceActions> m_service;
};
