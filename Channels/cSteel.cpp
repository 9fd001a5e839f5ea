#include "Channels/cSteel.h"

int cSteel::countSteel = 0;

cSteel::cSteel(QObject* parent)
    : QObject(parent)
    , numSteel(countSteel++)
{
}

void cSteel::SetEnable(bool on)
{
    enabled = on;
}

void cSteel::sendSteelConfig()
{
    // The configuration write comes with the steel edition.
}

void cSteel::parserSteel(Transaction& tr)
{
    Q_UNUSED(tr)
}
