#pragma once

#include "Core/InputTypes.h"

#include <functional>

class cParrentChannel;

// The one way to reach a channel by (kind, index): the kind picks its registry
// list and mutex, and the function runs on the channel while that mutex is
// held, so the object cannot be deleted or the list changed under it. Callers
// hold no registry list mutex themselves (the mutexes are not recursive).
// Kinds whose list is not built yet have no channels.
class cChannelLists
{
public:
    using Visitor = std::function<void(cParrentChannel& channel)>;
    using IndexedVisitor = std::function<void(int index, cParrentChannel& channel)>;

    // Runs fn on the channel; false (fn not run) when there is none.
    static bool withChannel(InputTypes kind, int index, const Visitor& fn);
    // Runs fn on every channel of the kind in list order, under one lock.
    static void forEachChannel(InputTypes kind, const IndexedVisitor& fn);
    // The number of channels of the kind.
    static int channelCount(InputTypes kind);
};
