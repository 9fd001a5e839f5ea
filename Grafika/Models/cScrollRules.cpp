/*
 * Measures in pixels how an axis change moves drawn points. Ends that quantizedNow puts on the
 * pixel grid let ranges of one size differ by whole pixels, which wholePixelShift then checks and
 * counts. Sizes are tested as !(size > 0) so that NaN is refused as well.
 */
#include "Grafika/Models/cScrollRules.h"

#include <algorithm>
#include <cmath>

double cScrollRules::quantizedNow(double now, double size, int widthPx)
{
    if (widthPx <= 0 || !(size > 0))
        return now;
    const double step = size / widthPx;
    // A size of 600 on 300 px gives steps of 2, so 1001 becomes 1002.
    return std::ceil(now / step) * step;
}

int cScrollRules::wholePixelShift(
    double oldLower, double oldSize, double newLower, double newSize, int widthPx)
{
    if (widthPx <= 0 || !(oldSize > 0) || oldSize != newSize)
        return -1;
    const double px = (newLower - oldLower) / oldSize * widthPx;
    // The margin below zero lets rounding errors pass as no move; the upper limit keeps the later
    // conversion to int in range.
    if (!std::isfinite(px) || px < -1e-3 || px > 1e9)
        return -1;
    const double whole = std::round(px);
    return std::abs(px - whole) <= 1e-3 ? int(whole) : -1;
}

bool cScrollRules::valueRangeKeeps(double oldLower, double oldUpper, double newLower,
    double newUpper, int heightPx, double tolerancePx)
{
    const double oldSize = oldUpper - oldLower, newSize = newUpper - newLower;
    if (heightPx <= 0 || !(oldSize > 0) || !(newSize > 0))
        return false;
    // Pixels are linear in the value: the largest move over both ranges is
    // at one of their ends.
    const auto moved = [&](double v) {
        return std::abs((v - oldLower) / oldSize - (v - newLower) / newSize) * heightPx;
    };
    const double worst
        = std::max({ moved(oldLower), moved(oldUpper), moved(newLower), moved(newUpper) });
    return worst <= tolerancePx;
}
