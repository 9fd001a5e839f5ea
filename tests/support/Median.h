#pragma once

#include <QVector>

#include <algorithm>

// The middle value (the mean of the two middle ones for an even count), 0 for
// none: the figure of a benchmark's rounds that one slow round cannot move.
inline double median(QVector<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    const int n = v.size();
    return n % 2 ? v.at(n / 2) : (v.at(n / 2 - 1) + v.at(n / 2)) / 2;
}
