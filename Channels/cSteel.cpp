#include "Channels/cSteel.h"

#include "Core/registry.h"

int cSteel::countSteel = 0;

cSteel::cSteel(QObject* parent)
    : QObject(parent)
    , numSteel(countSteel++)
    // Input i starts with technology i; never null, so every record has a NumTech.
    , technology(&steelTech[numSteel % steelTechCount])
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
