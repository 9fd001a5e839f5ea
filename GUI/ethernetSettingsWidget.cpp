/*
 * Edits one stored network record, with fixed addresses or DHCP, and applies it. m_record points
 * into the shared systemOptions, so it is read and written only under mSysOpt, and the widgets are
 * filled from copies. Applying runs fault(), stores the record and starts cIpController; in DHCP
 * mode its configApplied signal leads to passEnded(), which allows one retry and then refreshes
 * the address fields. m_dhcpPass carries that progress from one call to the next.
 */
#include "GUI/ethernetSettingsWidget.h"

#include "Access/checkPermission.h"
#include "CommunicatePC/cIpController.h"
#include "CommunicatePC/cMenuMessages.h"
#include "CommunicatePC/cNetworkConfig.h"
#include "Core/cRankedMutex.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "Drivers/cPlatformPaths.h"
#include "GUI/keyboard.h"
#include "ui_ethernetSettingsWidget.h"

#include <QFile>

// Any name other than "eth0" selects the ethernet1 record.
ethernetSettingsWidget::ethernetSettingsWidget(QString interfaceName, QWidget* parent)
    : cSettingsPage(parent, KeyboardTrigger::Press)
    , ui(new Ui::ethernetSettingsWidget)
    , m_record(interfaceName == QLatin1String("eth0") ? &systemOptions.ethernet0
                                                      : &systemOptions.ethernet1)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("ethernetSettingsWidget"));

    // Copied so that the lock is free again before setCurrentIndex(), whose slot takes mSysOpt
    // itself.
    networkSettings record;
    {
        cRankedLocker locker(&mSysOpt);
        record = *m_record;
    }
    // Static mode fills the fields through the mode slot.
    ui->comboBox->setCurrentIndex(record.type == 1 ? 1 : 0);
    if (record.type != 1)
        readDynamicIpSetting();
    ui->hostname->setText(record.hostname);
    restyleButtons();
    // Needed besides the slot, which does not run when setCurrentIndex() leaves the index as it
    // was.
    ui->networkSettingsFrame->setEnabled(record.type == 1);
    for (QLineEdit* field : { ui->ipAddr, ui->netMask, ui->gateWay, ui->hostname })
        watchTextField(field);

    if (ethernet)
        connect(ethernet, &cIpController::configApplied, this, &ethernetSettingsWidget::passEnded);
}

ethernetSettingsWidget::~ethernetSettingsWidget() = default;

void ethernetSettingsWidget::on_comboBox_currentIndexChanged(int index)
{
    ui->networkSettingsFrame->setEnabled(index == 1);
    if (index == 1) {
        networkSettings record;
        {
            cRankedLocker locker(&mSysOpt);
            record = *m_record;
        }
        ui->ipAddr->setText(record.address);
        ui->netMask->setText(record.mask);
        ui->gateWay->setText(record.gateway);
    } else {
        ui->ipAddr->clear();
        ui->netMask->clear();
        ui->gateWay->clear();
    }
}

void ethernetSettingsWidget::on_bBackEthernet_clicked()
{
    emit back();
}

void ethernetSettingsWidget::on_bToConnect_clicked()
{
    if (!checkPermission(cExpertAccess::RightSystem))
        return;
    save();
}

QString ethernetSettingsWidget::addressText(const QLineEdit* field)
{
    const QString text = field->text();
    // Three dots without digits count as empty, which lets fault() accept a gateway left blank.
    return text == QLatin1String("...") ? QString() : text;
}

// Gives the text to show the operator, or an empty string when the input can be applied. Addresses
// are checked only in static mode; the gateway and the host name may be empty.
QString ethernetSettingsWidget::fault() const
{
    if (ui->comboBox->currentIndex() == 1) {
        if (!cNetworkConfig::isIPv4(addressText(ui->ipAddr)))
            return QStringLiteral("Неверный IP-адрес");
        if (!cNetworkConfig::isNetmask(addressText(ui->netMask)))
            return QStringLiteral("Неверная маска подсети");
        const QString gateway = addressText(ui->gateWay);
        if (!gateway.isEmpty() && !cNetworkConfig::isIPv4(gateway))
            return QStringLiteral("Неверный адрес шлюза");
    }
    const QString host = ui->hostname->text();
    if (!host.isEmpty() && !cNetworkConfig::isHostname(host))
        return QStringLiteral("Недопустимое сетевое имя: только латинские буквы, цифры, "
                              "\"-\" и \".\"");
    return QString();
}

bool ethernetSettingsWidget::save()
{
    // Checked before anything is sent or stored, so refused input leaves the record as it was.
    const QString refused = fault();
    if (!refused.isEmpty()) {
        showInformation(QStringLiteral("Ошибка!"), refused);
        return false;
    }
    const int type = ui->comboBox->currentIndex();
    sendToPc(cMenuMessages::setHostname(ui->hostname->text()));
    {
        cRankedLocker locker(&mSysOpt);
        m_record->type = type;
        if (type == 1) {
            m_record->address = addressText(ui->ipAddr);
            m_record->gateway = addressText(ui->gateWay);
            m_record->mask = addressText(ui->netMask);
        }
        m_record->hostname = ui->hostname->text();
    }
    if (ethernet) {
        // 1 makes passEnded() look for a DHCP route, 0 makes it ignore the signal; set before
        // setConfig() so that the signal finds it.
        m_dhcpPass = type == 1 ? 0 : 1;
        ethernet->setConfig();
    }
    writeSystemOptions();
    // With a controller the fields wait for passEnded(); without one no signal will come, so they
    // are read now.
    if (type != 1 && !ethernet)
        readDynamicIpSetting();
    return true;
}

void ethernetSettingsWidget::passEnded()
{
    if (m_dhcpPass == 0)
        return;
    // While no route appears the state goes 1, 2, 0: the first signal starts a second pass, and
    // the next one refreshes the fields whether or not a route exists.
    if (m_dhcpPass == 1 && !cNetworkConfig::hasRoute(readRouteTable())) {
        // No route yet: the DHCP client may not have finished; once more.
        m_dhcpPass = 2;
        ethernet->setConfig();
        return;
    }
    m_dhcpPass = 0;
    readDynamicIpSetting();
}

QByteArray ethernetSettingsWidget::readRouteTable()
{
    QFile file(cPlatformPaths::resolve(QStringLiteral("/proc/net/route")));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void ethernetSettingsWidget::readDynamicIpSetting()
{
    const QNetworkAddressEntry entry = cIpController::firstAddress(QStringLiteral("eth0"));
    if (!entry.ip().isNull()) {
        ui->ipAddr->setText(entry.ip().toString());
        ui->netMask->setText(entry.netmask().toString());
    }
    const QByteArray table = readRouteTable();
    // Without a route the address and mask just filled in are cleared too, so a DHCP address
    // appears only together with a route.
    if (!cNetworkConfig::hasRoute(table)) {
        ui->ipAddr->clear();
        ui->netMask->clear();
        ui->gateWay->clear();
        return;
    }
    ui->gateWay->setText(cNetworkConfig::routeGateway(table));
}

void ethernetSettingsWidget::editText(QLineEdit* field)
{
    keyboard::editField(field, this);
}
