#pragma once

#include <QString>

class Ustavka;

// Shows the operator that a setpoint switched and waits for the operator's
// confirmation without blocking the caller: the main window installs one that
// opens the acknowledgement box (GUI/), tests install their own. When the
// operator confirms, the implementation calls setpoint->operatorAcknowledged()
// (unless the setpoint was deleted meanwhile). GUI thread only.
class cAcknowledger
{
public:
    virtual ~cAcknowledger() = default;
    // Each switching is a request of its own: a setpoint whose earlier
    // request is still open asks again, and both wait for the operator.
    virtual void requestAcknowledgement(
        Ustavka* setpoint, const QString& header, const QString& message)
        = 0;
    // The setpoint goes away; its open request, if any, confirms nothing.
    virtual void forget(Ustavka* setpoint) = 0;
};
