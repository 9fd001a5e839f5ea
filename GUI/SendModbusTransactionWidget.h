#pragma once

#include "Drivers/ExtMBPacket.h"
#include "GUI/cSettingsPage.h"

#include <QMetaObject>
#include <QMutex>

#include <memory>

namespace Ui {
class SendModbusTransactionWidget;
}
class kvitirovanie;

// The menu page "SendModbus": one write request (05, 06, 15, 16) to a device
// on the RS-485 line while the recorder is its master. Each send (right 8)
// builds the packet with cModbusWriteRequest and hands it to modbusMaster
// (sendTrans -> getTransSlot, direct, so it is queued at once). The master
// hands back every packet it executed in its own thread; the page compares it
// with the request it sent last (under its own lock) and emits success() or
// badRequest(), which reach showInfo()/showInfoBadRequest() queued in the GUI
// thread, so no widget is touched from the master's thread. The master's
// connection goes through a small shared link that the destructor closes
// under its lock: a reply arriving while the page goes away reaches nobody.
// Object name "SendModbusTransactionWidget".
class SendModbusTransactionWidget : public cSettingsPage
{
    Q_OBJECT
public:
    explicit SendModbusTransactionWidget(QWidget* parent = nullptr);
    ~SendModbusTransactionWidget() override;

    // The request sent last (the start values before the first send).
    ExtMBPacket lastSent() const;
    // The result box, shown without waiting for it.
    kvitirovanie* resultDialog() const { return m_dialog.get(); }

signals:
    void sendTrans(ExtMBPacket packet);
    void success();
    void badRequest();

public slots:
    // Any thread (the master's): every packet the master executed.
    void getTransSendModbus(ExtMBPacket pack);

private slots:
    void on_bBackModbusSetting_clicked();
    void on_comboFunction_currentIndexChanged(int index);
    void on_comboDataType_currentIndexChanged(int index);
    void on_bApplyModbusSetting_clicked();
    void showInfo();
    void showInfoBadRequest();

private:
    struct Link;
    void showResult(const QString& text);

    std::unique_ptr<Ui::SendModbusTransactionWidget> ui;
    std::unique_ptr<kvitirovanie> m_dialog;
    std::shared_ptr<Link> m_link;
    QMetaObject::Connection m_toMaster;
    QMetaObject::Connection m_fromMaster;
    mutable QMutex m_lastMutex; // guards m_last (GUI sends, master compares)
    ExtMBPacket m_last;
    int m_previousFunction = 0;
};
