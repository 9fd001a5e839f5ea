/*
 * Builds one write packet from the form and picks its answer out of all the packets the master
 * returns. The chosen function refills the data types, and the data type in turn sets the value
 * box and the register count, so these two slots prepare what Apply reads. Two locks are involved:
 * m_lastMutex covers the packet that Apply stores and the master's thread compares, and the link's
 * mutex covers the page pointer used by the master's callback.
 */
#include "GUI/SendModbusTransactionWidget.h"

#include "Access/checkPermission.h"
#include "Core/registry.h"
#include "Drivers/cModbusWriteRequest.h"
#include "Drivers/ext_modbus_master.h"
#include "GUI/kvitirovanie.h"
#include "ui_SendModbusTransactionWidget.h"

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QMutexLocker>

// Owned jointly by the page and the callback, so the mutex still exists when a late packet arrives
// after the page is destroyed.
struct SendModbusTransactionWidget::Link
{
    QMutex mutex;
    SendModbusTransactionWidget* page = nullptr; // null once the page is going
};

SendModbusTransactionWidget::SendModbusTransactionWidget(QWidget* parent)
    : cSettingsPage(parent, KeyboardTrigger::Release)
    , ui(new Ui::SendModbusTransactionWidget)
    , m_dialog(new kvitirovanie)
    , m_link(std::make_shared<Link>())
{
    m_last.index = -1;
    ui->setupUi(this);
    setObjectName(QStringLiteral("SendModbusTransactionWidget"));

    ui->comboFunction->setCurrentIndex(0);
    on_comboFunction_currentIndexChanged(0);
    ui->transaction_float->hide();
    ui->label_float->hide();
    ui->label_count->hide();
    ui->countRegisterChModbus->hide();
    m_previousFunction = 0;

    connect(
        this, &SendModbusTransactionWidget::success, this, &SendModbusTransactionWidget::showInfo);
    connect(this, &SendModbusTransactionWidget::badRequest, this,
        &SendModbusTransactionWidget::showInfoBadRequest);

    for (QAbstractSpinBox* box : findChildren<QAbstractSpinBox*>())
        watchNumberBox(box);

    // Set before connecting, so the first packet already finds the page.
    m_link->page = this;
    if (modbusMaster) {
        m_toMaster = connect(this, &SendModbusTransactionWidget::sendTrans, modbusMaster,
            &ext_modbus_master::getTransSlot, Qt::DirectConnection);
        std::shared_ptr<Link> link = m_link;
        m_fromMaster = connect(
            modbusMaster, &ext_modbus_master::sendTrans, modbusMaster,
            [link](ExtMBPacket packet) {
                // Held for the whole call, which makes the destructor wait for a packet being
                // handled. The handler must therefore never wait for the GUI thread, or the two
                // would block each other.
                QMutexLocker locker(&link->mutex);
                if (link->page)
                    link->page->getTransSendModbus(packet);
            },
            Qt::DirectConnection);
    }
}

SendModbusTransactionWidget::~SendModbusTransactionWidget()
{
    {
        QMutexLocker locker(&m_link->mutex);
        m_link->page = nullptr;
    }
    // Without a master both connections are empty and disconnecting them does nothing.
    disconnect(m_toMaster);
    disconnect(m_fromMaster);
}

ExtMBPacket SendModbusTransactionWidget::lastSent() const
{
    QMutexLocker locker(&m_lastMutex);
    return m_last;
}

void SendModbusTransactionWidget::on_bBackModbusSetting_clicked()
{
    emit back();
}

void SendModbusTransactionWidget::on_comboFunction_currentIndexChanged(int index)
{
    const bool several = index > 1;
    ui->label_count->setVisible(several);
    ui->countRegisterChModbus->setVisible(several);
    // Refilling selects "Short": count 1 and the whole-number box.
    ui->comboDataType->clear();
    ui->comboDataType->addItems(cModbusWriteRequest::dataTypes(index));
    m_previousFunction = index;
}

void SendModbusTransactionWidget::on_comboDataType_currentIndexChanged(int index)
{
    // Clearing the type list reports index -1; refilling it then selects 0 and runs this slot
    // again.
    if (index < 0)
        return;
    const bool real = cModbusWriteRequest::isReal(index);
    ui->label_float->setVisible(real);
    ui->transaction_float->setVisible(real);
    ui->label_int->setVisible(!real);
    ui->transaction->setVisible(!real);
    // The count is set even while its box is hidden, because Apply reads it for every function.
    ui->countRegisterChModbus->setValue(cModbusWriteRequest::countFor(index));
}

void SendModbusTransactionWidget::on_bApplyModbusSetting_clicked()
{
    if (!checkPermission(cExpertAccess::RightSystem))
        return;
    const ExtMBPacket packet = cModbusWriteRequest::build(ui->addressChModbus->value(),
        ui->comboFunction->currentIndex(), ui->addressFirst->value(),
        ui->countRegisterChModbus->value(), ui->comboDataType->currentIndex(),
        ui->transaction->value(), ui->transaction_float->value());
    {
        // Stored before the emit, since the answer may come from the master's thread before the
        // emit returns. The lock ends first, as the mutex is not recursive and a handler called
        // from within the emit would lock it again.
        QMutexLocker locker(&m_lastMutex);
        m_last = packet;
    }
    emit sendTrans(packet);
}

void SendModbusTransactionWidget::getTransSendModbus(ExtMBPacket pack)
{
    bool ours;
    {
        QMutexLocker locker(&m_lastMutex);
        ours = m_last.dir == 1 && cModbusWriteRequest::matches(m_last, pack);
    }
    if (!ours)
        return;
    // A result of 0 counts as failure, like a negative one.
    if (pack.result > 0)
        emit success();
    else
        emit badRequest();
}

void SendModbusTransactionWidget::showResult(const QString& text)
{
    m_dialog->showInfo(text, QStringLiteral("Сообщение"));
    // Qt applies a new modality only to a hidden window, so it is set before show().
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->show();
}

void SendModbusTransactionWidget::showInfo()
{
    showResult(QStringLiteral("Команда успешно выполнена"));
}

void SendModbusTransactionWidget::showInfoBadRequest()
{
    showResult(QStringLiteral("Команда не выполнена"));
}
