#pragma once

#include "GUI/cSettingsDialogFrame.h"

#include <memory>

namespace Ui {
class modbusChannelSettingsDialog;
}
class ModbusChannelsSettings;

// The settings of one Modbus channel on the settings dialog frame: the
// editing page ModbusChannelsSettings in `widgetSettings` and a delete
// button. A switched-off channel is bound too; there is no save for all
// channels or a group, and no module settings are sent (the channel lives on
// the RS-485 master). The save refuses what the page's inputError() names.
//
// The channel is followed by identity, as the PC link may delete or add
// Modbus channels while the dialog is open: save and delete reach the
// channel at its current position, or tell that it is gone and close.
class modbusChannelSettingsDialog : public cSettingsDialogFrame
{
    Q_OBJECT

public:
    modbusChannelSettingsDialog(int index, QWidget* parent = nullptr);
    ~modbusChannelSettingsDialog() override;

    ModbusChannelsSettings* page() const { return m_page; }

public slots:
    void on_bDelMbChannel_clicked();

protected:
    bool kindCheck() override;
    void applyForm(cParrentChannel& object, QDataStream& before) override;

private:
    void InitSettingsWidget();

    std::unique_ptr<Ui::modbusChannelSettingsDialog> ui;
    ModbusChannelsSettings* m_page = nullptr; // owned; deleted before the form
};
