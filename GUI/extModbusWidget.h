#pragma once

#include "GUI/cSettingsPage.h"

#include <QMetaObject>

#include <memory>

namespace Ui {
class extModbusWidget;
}

// The menu page "MODBUS SLAVE": address, baud rate and parity of the RS-485
// line (shown while the RS-485 role is RTU slave) and the port of the Modbus
// TCP slave, beside the recorder's address for reference. Applying (right 8)
// checks the values with cLineSettingsRules (a refused value is named in a
// box and nothing changes), stores them, sends "ExtModbusSettings", writes
// "./systemoptions.txt", emits updateSettings() (the main window's
// updateSystemOptions(), which re-opens both slaves) and closes. Object name
// "extModbusWidget".
class extModbusWidget : public cSettingsPage
{
    Q_OBJECT
public:
    explicit extModbusWidget(QWidget* parent = nullptr);
    ~extModbusWidget() override;

public slots:
    // The apply sequence without the right check and without leaving; false
    // (nothing stored) when a value is refused.
    bool save();

signals:
    void updateSettings();

private slots:
    void on_bToConnect_clicked();
    void on_bBackModbusSlave_clicked();

private:
    std::unique_ptr<Ui::extModbusWidget> ui;
    QMetaObject::Connection m_mainWindow;
};
