/*
 * Stands in for a setpoint whose state a tile reads through a callback.
 */
#include "FakeSetpoint.h"

#include "Grafika/BaseValueWidget.h"

void FakeSetpoint::attachTo(BaseValueWidget* tile)
{
    tile->addSetpoint(this, [this] {
        return BaseValueWidget::SetpointLook { mode, output, level };
    });
    tile->ustStateChanged(true);
}

void FakeSetpoint::switchOutput(bool on)
{
    // Set before the signal, so slots reading output see the new state.
    output = on;
    emit stateChanged(on);
}
