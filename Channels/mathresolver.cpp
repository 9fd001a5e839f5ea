/*
 * Reduces a channel history, oldest entry first, to one number: a damped value, a mean or an
 * extreme. The functions keep no state and leave the entries unchanged.
 */
#include "Channels/mathresolver.h"

#include <algorithm>
#include <cmath>
#include <limits>

double mathresolver::dGetDempheredValue(QVector<double>& h, int n)
{
    if (h.isEmpty())
        return std::numeric_limits<double>::quiet_NaN();
    // Also catches zero and negative n, which would otherwise make the divisor k zero or negative.
    if (n < 2)
        return h.last();
    const int k = std::min(n, h.size());
    double sum = 0;
    // With 5 entries and n = 3 this sums indexes 2 to 4.
    for (int i = h.size() - k; i < h.size(); ++i)
        sum += h.at(i);
    return sum / k;
}

double mathresolver::dGetAverageValue(QVector<double>& h)
{
    if (h.isEmpty())
        return 0;
    double sum = 0;
    // The const view keeps the loop from detaching, and so copying, a shared QVector.
    for (double x : qAsConst(h))
        sum += x;
    return sum / h.size();
}

double mathresolver::dGetMaximumValue(QVector<double>& h)
{
    // Callers promise a non-empty history; answer NaN rather than read past it.
    if (h.isEmpty())
        return std::numeric_limits<double>::quiet_NaN();
    double m = h.first();
    for (double x : qAsConst(h))
        if (x > m)
            m = x;
    return m;
}

double mathresolver::dGetMinimumValue(QVector<double>& h)
{
    if (h.isEmpty())
        return std::numeric_limits<double>::quiet_NaN();
    double m = h.first();
    for (double x : qAsConst(h))
        if (x < m)
            m = x;
    return m;
}
