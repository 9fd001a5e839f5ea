#include "Grafika/Models/cChannelSnapshot.h"

#include "Channels/ChannelOptions.h"
#include "Channels/cChannelLists.h"

namespace {

// Name and state; the analog input whose counter the place shows, or null.
ChannelOptions* describe(cChannelSnapshot& s, InputTypes kind, cParrentChannel& channel)
{
    s.exists = true;
    s.enabled = channel.enabled;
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
    });
    return s;
}
