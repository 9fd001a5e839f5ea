#pragma once

#include "Core/InputTypes.h"

#include <QList>
#include <QPair>

class ChannelOptions;
class cMathChannel;

// Registry contents for the live views: groups, analog inputs and computed
// channels with histories. The destructor deletes what it made and empties
// listGroup, listAnalogIn, listMath and listMnemoChemas.
class ViewRig
{
public:
    ViewRig();
    ~ViewRig();

    // One group per flag, named "G<index>", every place on analog input k.
    void groups(const QList<bool>& enabled);
    // Appends a group with the given places (the rest empty).
    void group(const QList<QPair<InputTypes, int>>& places, bool enabled = true);
    // n analog inputs, enabled, scale 0..100, numbered 1..n.
    QList<ChannelOptions*> analogInputs(int n);
    cMathChannel* mathChannel();
    // One sample per value; an installed cManualClock moves on by stepMs after
    // each.
    static void feed(ChannelOptions* channel, const QList<double>& values, int stepMs);
};
