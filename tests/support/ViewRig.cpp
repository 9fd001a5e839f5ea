/*
 * Fills the global registry lists with groups and channels for a test and feeds samples into them.
 * The lists own the objects by raw pointer, and the destructor deletes everything in them, whoever
 * added it. Access to the channel lists is made under their ranked mutexes.
 */
#include "support/ViewRig.h"

#include "Channels/ChannelOptions.h"
#include "Channels/cMathChannel.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"

#include <QMutexLocker>

ViewRig::ViewRig() = default;

ViewRig::~ViewRig()
{
    qDeleteAll(listGroup);
    listGroup.clear();
    {
        // Each lock has its own scope, so no two registry mutexes are held at once here.
        cRankedLocker locker(&mListAnalogIn);
        qDeleteAll(listAnalogIn);
        listAnalogIn.clear();
    }
    {
        cRankedLocker locker(&mListMath);
        qDeleteAll(listMath);
        listMath.clear();
    }
    {
        cRankedLocker locker(&mListMnemoChemas);
        qDeleteAll(listMnemoChemas);
        listMnemoChemas.clear();
    }
}

void ViewRig::groups(const QList<bool>& enabled)
{
    for (int i = 0; i < enabled.size(); ++i) {
        auto* g = new GroupChannels();
        g->enabled = enabled.at(i);
        g->name = QStringLiteral("G%1").arg(i);
        for (int k = 0; k < GroupChannels::placeCount; ++k)
            g->channels[k] = qMakePair(TypeAnalog, k);
        listGroup.append(g);
    }
}

void ViewRig::group(const QList<QPair<InputTypes, int>>& places, bool enabled)
{
    auto* g = new GroupChannels();
    g->enabled = enabled;
    g->name = QStringLiteral("G%1").arg(listGroup.size());
    // Places beyond placeCount are ignored.
    for (int k = 0; k < places.size() && k < GroupChannels::placeCount; ++k)
        g->channels[k] = places.at(k);
    listGroup.append(g);
}

QList<ChannelOptions*> ViewRig::analogInputs(int n)
{
    QList<ChannelOptions*> made;
    // Held over the whole loop, so the numbers taken from the list size stay consecutive.
    cRankedLocker locker(&mListAnalogIn);
    for (int i = 0; i < n; ++i) {
        auto* c = new ChannelOptions();
        // Numbers continue from what the list already holds: with two inputs present the next is
        // 3, named "AI3". The number is set first because the name reads it.
        c->setNumber(listAnalogIn.size() + 1);
        c->setName(QStringLiteral("AI%1").arg(c->number));
        c->enabled = true;
        c->setHigherMeasLimit(100);
        c->setLowerMeasLimit(0);
        listAnalogIn.append(c);
        made << c;
    }
    return made;
}

cMathChannel* ViewRig::mathChannel()
{
    auto* c = new cMathChannel();
    cRankedLocker locker(&mListMath);
    c->setNumber(listMath.size() + 1);
    c->setName(QStringLiteral("Math %1").arg(c->number));
    listMath.append(c);
    return c;
}

void ViewRig::feed(ChannelOptions* channel, const QList<double>& values, int stepMs)
{
    // Null when another kind of clock is installed; the samples are then uploaded without moving
    // time.
    auto* manual = dynamic_cast<cManualClock*>(&cClock::instance());
    for (double v : values) {
        channel->currentValue = v;
        // The clock moves after the upload: three values with a step of 100 go in at offsets 0,
        // 100 and 200 ms, and the clock ends at 300.
        channel->uploadAtBuffers();
        if (manual)
            manual->advanceMSecs(stepMs);
    }
}
