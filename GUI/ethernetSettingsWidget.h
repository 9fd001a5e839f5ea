#pragma once

#include "GUI/cSettingsPage.h"

#include <QString>

#include <memory>

namespace Ui {
class ethernetSettingsWidget;
}

struct networkSettings;

// The menu page "ETHERNET": DHCP or a fixed address with mask and gateway,
// and the host name, of one interface record of systemOptions ("eth0" the
// first, applied by ethernet; any other name the second). Applying (right 8)
// checks every value with cNetworkConfig before anything leaves the page (a
// refused one is named in a box and nothing is sent, stored or run), then
// sends "SetHostname", stores the record, queues ethernet->setConfig() and
// writes "./systemoptions.txt"; the page stays.
//
// In DHCP mode the page shows what the interface holds: the first address of
// "eth0" and the gateway of the first route in "/proc/net/route" (under the
// platform root). After a DHCP apply it waits for the controller's pass (on
// the network thread, so the panel does not freeze), runs a second pass when
// the routing table still holds no route, and then reads the interface again.
// Object name "ethernetSettingsWidget".
class ethernetSettingsWidget : public cSettingsPage
{
    Q_OBJECT
public:
    ethernetSettingsWidget(QString interfaceName, QWidget* parent = nullptr);
    ~ethernetSettingsWidget() override;

    // The three address fields from the running interface and the routing
    // table; all three empty when the table holds no route.
    void readDynamicIpSetting();

public slots:
    // The apply sequence without the right check; false (nothing sent, stored
    // or run) when a value is refused.
    bool save();

private slots:
    void on_comboBox_currentIndexChanged(int index);
    void on_bToConnect_clicked();
    void on_bBackEthernet_clicked();
    void passEnded();

protected:
    // The keyboard's result goes back as the field's text only.
    void editText(QLineEdit* field) override;

private:
    static QByteArray readRouteTable();
    // A field's dotted text, empty while the mask shows only its dots.
    static QString addressText(const QLineEdit* field);
    QString fault() const;

    std::unique_ptr<Ui::ethernetSettingsWidget> ui;
    networkSettings* m_record; // in systemOptions, not owned
    // DHCP apply: 0 idle, 1 waiting for the first pass, 2 for the repeat.
    int m_dhcpPass = 0;
};
