/*
 * Copies what a view needs from one channel inside the callback given to withChannel, so the
 * result holds no pointer to the channel. Both entry points start from default fields and let
 * describe fill in the name and flags; if the callback does not run, exists stays false. take
 * copies whole histories, while takeAfter copies only the newer tail and has breakRuns insert the
 * gap points.
 */
#include "Grafika/Models/cChannelSnapshot.h"

#include "Channels/ChannelOptions.h"
#include "Channels/cChannelLists.h"

#include <cmath>
#include <limits>

namespace {

// Name and state; the analog input whose counter the place shows, or null.
ChannelOptions* describe(cChannelSnapshot& s, InputTypes kind, cParrentChannel& channel)
{
    s.exists = true;
    s.enabled = channel.enabled;
    // The cast gives null for a channel that is not a ChannelOptions; name and values then come
    // from the channel itself.
    auto* input = kind == TypeCounter ? dynamic_cast<ChannelOptions*>(&channel) : nullptr;
    s.name = input ? input->getCounter().name : channel.name;
    return input;
}

} // namespace

cChannelSnapshot cChannelSnapshot::take(QPair<InputTypes, int> place, int parts)
{
    cChannelSnapshot s;
    const InputTypes kind = place.first;
    cChannelLists::withChannel(kind, place.second, [&](cParrentChannel& channel) {
        ChannelOptions* input = describe(s, kind, channel);
        if (parts & Times)
            s.times = channel.getTimeBuffer();
        if (parts & Values)
            s.values = input ? input->getCounterBuffer() : channel.getValuesBuffer();
        if (parts & Percents)
            s.percents = channel.getPercentBuffer();
    });
    return s;
}

cChannelSnapshot cChannelSnapshot::takeAfter(
    QPair<InputTypes, int> place, double afterSeconds, int seenAtAfter)
{
    cChannelSnapshot s;
    const InputTypes kind = place.first;
    cChannelLists::withChannel(kind, place.second, [&](cParrentChannel& channel) {
        ChannelOptions* input = describe(s, kind, channel);
        cParrentChannel::HistoryTail t
            = channel.historyAfter(afterSeconds, seenAtAfter, input != nullptr);
        s.atLastTime = t.atLast;
        s.historySize = t.size;
        s.firstTime = t.first;
        s.lastTime = t.last;
        s.times = std::move(t.times);
        s.values = std::move(t.values);
        // Must follow the two moves, since breakRuns rebuilds s.times and s.values. historySize
        // does not count the points it adds.
        breakRuns(s, t.runStarts, afterSeconds);
    });
    return s;
}

void cChannelSnapshot::breakRuns(
    cChannelSnapshot& s, const QVector<double>& runStarts, double afterSeconds)
{
    if (runStarts.isEmpty())
        return;
    // A NaN point halfway to the sample before each run start (the one taken
    // last time when it starts these): a curve drawn through them breaks
    // there, where the channel had no value.
    QVector<double> times, values;
    times.reserve(s.times.size() + runStarts.size());
    values.reserve(s.values.size() + runStarts.size());
    double before = afterSeconds;
    int next = 0;
    for (int i = 0; i < s.times.size() && i < s.values.size(); ++i) {
        const double t = s.times.at(i);
        // One forward pass is enough only while runStarts ascends like the sample times.
        while (next < runStarts.size() && runStarts.at(next) < t)
            ++next;
        // The match is exact, so a run start must equal its sample's time. With samples at 10, 11
        // and 20 and a run start at 20, the NaN goes in at 15.5. Without a finite time before it
        // there is no midpoint, so no break is added.
        if (next < runStarts.size() && runStarts.at(next) == t && std::isfinite(before)) {
            times.append((before + t) / 2);
            values.append(std::numeric_limits<double>::quiet_NaN());
        }
        times.append(t);
        values.append(s.values.at(i));
        before = t;
    }
    s.times = std::move(times);
    s.values = std::move(values);
}
