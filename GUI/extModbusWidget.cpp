/*
 * Moves the Modbus slave settings between systemOptions and the form. The constructor copies the
 * record under mSysOpt, releases the lock and fills the fields from the copy. save() reads the
 * fields back, has them checked, and only then stores, sends and writes them.
 * on_bToConnect_clicked() puts the permission check in front of save() and leaves the page only
 * when it succeeds.
 */
#include "GUI/extModbusWidget.h"

#include "Access/checkPermission.h"
#include "CommunicatePC/cIpController.h"
#include "CommunicatePC/cMenuMessages.h"
#include "Core/cLineSettingsRules.h"
#include "Core/cRankedMutex.h"
#include "Core/cSerialParity.h"
#include "Core/cSystemOptions.h"
#include "GUI/cSystemOptionsNotifier.h"
#include "ui_extModbusWidget.h"

extModbusWidget::extModbusWidget(QWidget* parent)
    : cSettingsPage(parent, KeyboardTrigger::Release)
    , ui(new Ui::extModbusWidget)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("extModbusWidget"));

    modbusSlaveSettings line;
    int role;
    {
        cRankedLocker locker(&mSysOpt);
        line = systemOptions.Modbus;
        role = systemOptions.TypeModbusRTU;
    }
    ui->frameExtModbusSlaveRTU->setVisible(role == 1);
    // The box clamps: above 99 shows 99, 0 shows the lowest address.
    ui->modbusSlaveAdress->setValue(line.Addr);
    const QList<qint32> rates = cLineSettingsRules::baudRates();
    ui->comboModbusSlaveBaud->clear();
    for (qint32 rate : rates)
        ui->comboModbusSlaveBaud->addItem(QString::number(rate));
    // The combo index is a position in baudRates(), and save() turns it back into a rate through
    // the same list. For a stored rate that is not listed indexOf() gives -1, which qMax lifts to
    // 0, the first rate.
    ui->comboModbusSlaveBaud->setCurrentIndex(qMax(0, rates.indexOf(line.Baudrate)));
    ui->comboModbusSlaveParity->clear();
    ui->comboModbusSlaveParity->addItems(cSerialParity::labels());
    ui->comboModbusSlaveParity->setCurrentIndex(
        cLineSettingsRules::isParity(line.Parity) ? line.Parity : 0);
    ui->modbusSlavePort->setText(QString::number(line.Port));

    // Emitting updateSettings() invokes the notifier's systemOptionsChanged(); the handle is kept
    // so that the destructor can cut this connection.
    m_mainWindow = connect(this, &extModbusWidget::updateSettings,
        cSystemOptionsNotifier::instance(), &cSystemOptionsNotifier::systemOptionsChanged);

    const QNetworkAddressEntry address = cIpController::firstAddress(QStringLiteral("eth0"));
    if (!address.ip().isNull())
        ui->ipAddr->setText(address.ip().toString());

    // On the box itself, not its text field: the address is set with the
    // arrows and opens no keyboard.
    ui->modbusSlaveAdress->installEventFilter(this);
    watchTextField(ui->modbusSlavePort);
}

extModbusWidget::~extModbusWidget()
{
    disconnect(m_mainWindow);
}

void extModbusWidget::on_bBackModbusSlave_clicked()
{
    emit back();
}

void extModbusWidget::on_bToConnect_clicked()
{
    if (!checkPermission(cExpertAccess::RightSystem))
        return;
    if (save())
        emit back();
}

bool extModbusWidget::save()
{
    const QList<qint32> rates = cLineSettingsRules::baudRates();
    const int baudIndex = ui->comboModbusSlaveBaud->currentIndex();
    const qint64 address = ui->modbusSlaveAdress->value();
    // With no rate selected this gives 0, so the list is not read out of range and
    // slaveLineFault() still has a number to judge.
    const qint64 baud = baudIndex >= 0 && baudIndex < rates.size() ? rates.at(baudIndex) : 0;
    const qint64 parity = ui->comboModbusSlaveParity->currentIndex();
    // Five digits at most: 99999 still reads, and is refused, instead of
    // wrapping into some other port.
    const qint64 port = ui->modbusSlavePort->text().toLongLong();
    const QString fault = cLineSettingsRules::slaveLineFault(address, baud, parity, port);
    if (!fault.isEmpty()) {
        showInformation(QStringLiteral("Ошибка!"), fault);
        return false;
    }

    QByteArray message;
    {
        cRankedLocker locker(&mSysOpt);
        // Narrowing has to follow the check: an unchecked port of 65537 would be stored as 1. The
        // message is built under the same lock, so it carries the values just stored.
        systemOptions.Modbus.Addr = quint8(address);
        systemOptions.Modbus.Baudrate = qint32(baud);
        systemOptions.Modbus.Parity = qint32(parity);
        systemOptions.Modbus.Port = quint16(port);
        message = cMenuMessages::extModbusSettings(qint8(systemOptions.Modbus.Addr),
            systemOptions.Modbus.Baudrate, systemOptions.Modbus.Parity,
            qint16(systemOptions.Modbus.Port));
    }
    sendToPc(message);
    writeSystemOptions();
    emit updateSettings();
    return true;
}
