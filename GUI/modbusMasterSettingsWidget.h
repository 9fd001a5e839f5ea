#pragma once

#include "GUI/cSettingsPage.h"

#include <memory>

namespace Ui {
class modbusMasterSettingsWidget;
}

// The menu page "MODBUS MASTER": baud rate (from systemOptions.baudRates) and
// parity (cSerialParity) of the RS-485 line while the recorder is its master.
// Applying (right 8) stores both, sends "ExtModbusMasterSettings", writes
// "./systemoptions.txt" and closes; the running master takes them when the
// menu is left and the system options are applied again. Object name
// "modbusMasterSettingsWidget".
class modbusMasterSettingsWidget : public cSettingsPage
{
    Q_OBJECT
public:
    explicit modbusMasterSettingsWidget(QWidget* parent = nullptr);
    ~modbusMasterSettingsWidget() override;

    void updateInterfaceWidgets();

public slots:
    // The apply sequence without the right check and without leaving.
    void save();

private slots:
    void on_bToConnect_clicked();
    void on_bBackModbusMaster_clicked();

private:
    std::unique_ptr<Ui::modbusMasterSettingsWidget> ui;
};
