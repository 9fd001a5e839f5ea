#include "CommunicatePC/cIpController.h"

cIpController::cIpController(QString interfaceName, QObject* parent)
    : QObject(parent)
    , m_interface(std::move(interfaceName))
{
}
