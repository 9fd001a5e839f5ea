#pragma once

#include <QObject>
#include <QString>

class QComboBox;
class QScrollArea;
class QWidget;
class wButtonStyled;

// The menu's list pages (5, 7, 11 ... 29) with their add and bulk buttons.
//
// One wButtonStyled per object, numbered by its 1-based list position
// (skipped objects still count); the openers take the number back to an index
// and make the dialog through cChannelDialogs (null: nothing to open yet). A
// list whose dialog can delete or add its objects is rebuilt by a 10 ms
// single-shot after the dialog, never inside the click of the button that the
// rebuild deletes. Adds and deletes of objects go through Channels/cListChanges.
//
// The pages it leads to are the menu's: it asks for them by pageRequested()
// and hostRequested(), and tells of a login a dialog may have changed by
// accessMayHaveChanged().
class cMenuListPages : public QObject
{
    Q_OBJECT

public:
    // The list containers and their scroll areas, from the menu's form.
    struct Widgets
    {
        QWidget* channels;
        QWidget* freq;
        QWidget* analogOut;
        QWidget* math;
        QWidget* modbus;
        QWidget* setpoints;
        QWidget* groups;
        QWidget* diagrams;
        QWidget* relays;
        QWidget* steel;
        QWidget* groupSettings;
        QScrollArea* setpointsArea;
        QScrollArea* mathArea;
        QScrollArea* modbusArea;
        QScrollArea* diagramsArea;
        QComboBox* relayType;
    };

    // The menu is the dialogs' parent; it owns the pages (not as a Qt child).
    cMenuListPages(const Widgets& widgets, QWidget* menu);

    int selectedRelay() const { return m_selectedRelay; }

public slots:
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
    // Page 28: the groups of one kind of input or output.
    void buildGroupSettingsList();

    // n is the button number (list position + 1).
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

    void addSetpoint();
    void addMath();
    void addModbusChannel();
    void addGroup();
    void addDiagram();
    // Bulk mode: index -2, no group, at every level.
    void allAnalogInputs();
    void allDigitalInputs();
    void allAnalogOutputs();
    void allDigitalOutputs();
    void applyRelaySettings();

signals:
    void pageRequested(int page, const QString& title);
    void hostRequested(const QString& objectName, const QString& title, int number);
    void accessMayHaveChanged();

private:
    wButtonStyled* addListButton(QWidget* container, int number, const QString& caption);
    static void closeList(QWidget* container);
    // One button per channel of the kind (only the enabled ones with enabledOnly).
    void buildChannelList(QWidget* container, int kind, const QString& prefix, bool enabledOnly,
        void (cMenuListPages::*opener)(int));
    int groupOfSender() const;
    void openChannelDialog(int kind, int n, int listSize, bool withGroup);
    void openBulkDialog(int kind);
    static void writeAppOptions(bool withPath);
    static void scrollToEnd(QScrollArea* area);

    Widgets m_widgets;
    QWidget* m_menu;
    int m_selectedRelay = -1;
};
