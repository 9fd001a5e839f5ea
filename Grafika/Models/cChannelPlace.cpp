/*
 * Decides whether an analog input may be shown as its counter, converts that choice to the stored
 * pair, and builds the colour sheet of a place.
 */
#include "Grafika/Models/cChannelPlace.h"

#include "Channels/ChannelOptions.h"
#include "Channels/cChannelLists.h"

bool cChannelPlace::counterOn(int analogIndex)
{
    bool on = false;
    cChannelLists::withChannel(TypeAnalog, analogIndex, [&on](cParrentChannel& channel) {
        // The static_cast relies on the TypeAnalog list holding ChannelOptions objects.
        on = static_cast<ChannelOptions&>(channel).getCounter().state;
    });
    return on;
}

bool cChannelPlace::offersCounter(const QPair<InputTypes, int>& decoded)
{
    return decoded.first == TypeAnalog && counterOn(decoded.second);
}

QPair<InputTypes, int> cChannelPlace::stored(
    const QPair<InputTypes, int>& decoded, bool counterChosen)
{
    // Input 3 with the counter chosen becomes (TypeCounter, 3). Whether that counter is on is not
    // checked here but in offersCounter.
    if (decoded.first == TypeAnalog && counterChosen)
        return qMakePair(TypeCounter, decoded.second);
    return decoded;
}

QString cChannelPlace::colourSheet(const QColor& c)
{
    return QStringLiteral("QComboBox {background-color: rgb(") + QString::number(c.red())
        + QLatin1Char(',') + QString::number(c.green()) + QLatin1Char(',')
        + QString::number(c.blue())
        + QStringLiteral(");color: rgb(255, 255, 255);border-radius: 0px;}");
}
