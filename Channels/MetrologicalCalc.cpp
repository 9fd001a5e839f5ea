/*
 * Scales linearly without clamping: 12 on 4..20 maps to 50 on 0..100, and 22 to 112.5.
 */
#include "Channels/MetrologicalCalc.h"

double MetrologicalCalc::ConvertSignalToValue(
    double signal, double signalLow, double signalHigh, double valueLow, double valueHigh)
{
    const double valueSpan = valueHigh - valueLow;
    if (valueSpan == 0)
        return valueLow;
    return (signal - signalLow) / (signalHigh - signalLow) * valueSpan + valueLow;
}
