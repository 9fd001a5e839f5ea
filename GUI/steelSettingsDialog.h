#pragma once

#include "Core/typeSteelTech.h"
#include "Drivers/cClockTimer.h"

#include <QDialog>
#include <QMovie>

#include <functional>
#include <memory>

namespace Ui {
class steelSettingsDialog;
}
class QComboBox;
class QLineEdit;

// The settings of one steel input: the relays of its four status signals and
// its technology group, and on the same page the values of that group (name,
// thermocouple, oxygen probe, thirteen numbers with the ranges of
// cSteelTechRules).
//
// Save: the right (always asked), the span of the measuring range (400..800
// between lower and upper limit), then under mListSteel the group's record
// and the input's technology and relays, sendSteelConfig() of this input
// only; then "./steeloptions.txt" (a kind 8 / category 0 log line when it was
// not written) and "SteelSettings" to the PC (input index, compact JSON
// {"Steel", "Tech"}). The dialog then closes by itself 2 s later; the exit
// button does nothing meanwhile. Reset shows the factory values of the group
// without applying them. Relay pickers list the enabled relays; each item
// carries its relay's index. GUI thread only.
class steelSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    struct Services
    {
        std::function<bool(int rights)> permission;
        std::function<void(QByteArray& message)> sendToPc;
        std::function<void(const QString& text, int kind, int category)> log;
        std::function<int(const QString& path)> writeSettings; // 0 written
        std::function<void(const QString& title, const QString& text)> refusal;
        static Services standard();
    };

    steelSettingsDialog(int input, QWidget* parent = nullptr);
    ~steelSettingsDialog() override;

    void setServices(Services services) { m_services = std::move(services); }
    bool isClosing() const { return m_closeTimer.isActive(); }
    int inputIndex() const { return m_input; }

    static QString settingsPath() { return QStringLiteral("./steeloptions.txt"); }
    static constexpr int closeDelayMs = 2000;

public slots:
    bool eventFilter(QObject* obj, QEvent* event) override;
    void DateUpdate();
    void timeoutLoad();
    void on_buttonResetSteel_clicked();
    void on_groupTech_currentIndexChanged(int index);
    void on_saveButton_clicked();
    void on_exitButton_clicked();

private:
    void UpdateSteelUI(const typeSteelTech* tech);
    QList<QComboBox*> relayPickers() const;
    // A number typed for a number field: taken only within its range and
    // decimals, otherwise the field keeps its value.
    static void takeNumber(QLineEdit* field);

    std::unique_ptr<Ui::steelSettingsDialog> ui;
    cClockTimer m_clockTimer;
    cClockTimer m_closeTimer;
    int m_input = 0;
    QMovie m_movie;
    Services m_services;
};
