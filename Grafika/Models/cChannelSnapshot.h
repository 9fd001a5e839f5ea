#pragma once

#include "Core/InputTypes.h"

#include <QPair>
#include <QString>
#include <QVector>

// What a live view draws of one channel, copied while the channel's list is
// locked. Views take it anew on every refresh by (kind, index), so a channel
// deleted in between is simply absent, never a dangling pointer.
//
// cChannelSnapshot (logic): what a view draws of one place, copied by (kind,
// index) through cChannelLists::withChannel on every refresh; a deleted
// computed or Modbus channel is simply absent.
class cChannelSnapshot
{
public:
    bool exists = false;
    bool enabled = false;
    // The counter's name for kind 6, else the channel's name.
    QString name;
    QVector<double> times; // seconds since the epoch, oldest first
    QVector<double> values; // counter totals for kind 6
    QVector<double> percents;

    enum Parts { Times = 1, Values = 2, Percents = 4 };

    // The channel of the place (kind 6: the counter of analog input index);
    // parts says which histories are copied.
    static cChannelSnapshot take(QPair<InputTypes, int> place, int parts);
    // Only the times and values after the newest sample taken before (its
    // time afterSeconds, seenAtAfter samples of that time taken); historySize,
    // firstTime, lastTime and atLastTime describe the whole history. Where
    // the channel was switched off between two samples a NaN point stands
    // between them, as for a failed sample.
    static cChannelSnapshot takeAfter(
        QPair<InputTypes, int> place, double afterSeconds, int seenAtAfter = 0);
    int historySize = 0;
    double firstTime = 0;
    double lastTime = 0;
    int atLastTime = 0;

private:
    static void breakRuns(
        cChannelSnapshot& s, const QVector<double>& runStarts, double afterSeconds);
};
