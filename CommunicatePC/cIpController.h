#pragma once

#include <QObject>
#include <QString>

// The network controller of one interface. For now it only knows its
// interface; applying network settings comes with the external communication
// subsystem.
class cIpController : public QObject
{
    Q_OBJECT
public:
    explicit cIpController(QString interfaceName, QObject* parent = nullptr);

    QString interfaceName() const { return m_interface; }

private:
    QString m_interface;
};
