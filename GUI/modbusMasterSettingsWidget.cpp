/*
 * Edits the baud rate and parity of the Modbus master through two combo boxes.
 * updateInterfaceWidgets() copies the options under mSysOpt and fills the boxes from the copies;
 * save() goes the other way, then sends the message and writes the options file after releasing
 * the lock. The connect button adds the right check and leaves the page.
 */
#include "GUI/modbusMasterSettingsWidget.h"

#include "Access/checkPermission.h"
#include "CommunicatePC/cMenuMessages.h"
#include "Core/cRankedMutex.h"
#include "Core/cSerialParity.h"
#include "Core/cSystemOptions.h"
#include "ui_modbusMasterSettingsWidget.h"

modbusMasterSettingsWidget::modbusMasterSettingsWidget(QWidget* parent)
    : cSettingsPage(parent)
    , ui(new Ui::modbusMasterSettingsWidget)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("modbusMasterSettingsWidget"));
    updateInterfaceWidgets();
    restyleButtons();
}

modbusMasterSettingsWidget::~modbusMasterSettingsWidget() = default;

void modbusMasterSettingsWidget::updateInterfaceWidgets()
{
    QList<qint32> rates;
    qint32 baud;
    int parity;
    {
        cRankedLocker locker(&mSysOpt);
        rates = systemOptions.baudRates;
        baud = systemOptions.ModbusMaster.Baudrate;
        parity = systemOptions.ModbusMaster.Parity;
    }
    ui->comboModbusMasterBaud->clear();
    for (qint32 rate : rates)
        ui->comboModbusMasterBaud->addItem(QString::number(rate));
    // A stored rate missing from the list gives indexOf -1 and so shows item 0; saving then stores
    // that first rate. With rates 9600 and 19200, a stored 19200 selects item 1 and a stored 4800
    // selects item 0.
    ui->comboModbusMasterBaud->setCurrentIndex(qMax(0, rates.indexOf(baud)));
    ui->comboModbusMasterParity->clear();
    ui->comboModbusMasterParity->addItems(cSerialParity::labels());
    // An unknown stored parity shows (and stores) none.
    ui->comboModbusMasterParity->setCurrentIndex(cSerialParity::isValid(parity) ? parity : 0);
}

void modbusMasterSettingsWidget::on_bBackModbusMaster_clicked()
{
    emit back();
}

void modbusMasterSettingsWidget::on_bToConnect_clicked()
{
    if (!checkPermission(cExpertAccess::RightSystem))
        return;
    save();
    emit back();
}

void modbusMasterSettingsWidget::save()
{
    QByteArray message;
    {
        cRankedLocker locker(&mSysOpt);
        const int baud = ui->comboModbusMasterBaud->currentIndex();
        // The list is read again here, so the index is checked against its present size. With no
        // selection (-1) the stored rate stays.
        if (baud >= 0 && baud < systemOptions.baudRates.size())
            systemOptions.ModbusMaster.Baudrate = systemOptions.baudRates.at(baud);
        systemOptions.ModbusMaster.Parity = qMax(0, ui->comboModbusMasterParity->currentIndex());
        // Built under the same lock, so the message carries exactly the pair just stored.
        message = cMenuMessages::extModbusMasterSettings(
            systemOptions.ModbusMaster.Baudrate, systemOptions.ModbusMaster.Parity);
    }
    sendToPc(message);
    writeSystemOptions();
}
