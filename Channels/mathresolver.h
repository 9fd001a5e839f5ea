#pragma once

#include <QObject>
#include <QVector>

// Damping and statistics over a channel history. Only the class functions are
// used; no instance is ever made.
//
// mathresolver (damping, statistics with their NaN rules) and
// MetrologicalCalc::ConvertSignalToValue: class functions only.
class mathresolver : public QObject
{
    Q_OBJECT

public:
    mathresolver() = default;
    ~mathresolver() override = default;

    // Mean of the newest min(n, size) entries; the last entry for n < 2; NaN
    // when empty. A NaN among them gives NaN.
    static double dGetDempheredValue(QVector<double>& h, int n);
    // Plain mean; 0 for an empty history; a NaN entry gives NaN.
    static double dGetAverageValue(QVector<double>& h);
    // Running maximum/minimum from the first entry: comparisons with NaN are
    // false, so later NaNs never win and a NaN first entry stays the result.
    // The maximum needs a non-empty history; the minimum gives NaN for none.
    static double dGetMaximumValue(QVector<double>& h);
    static double dGetMinimumValue(QVector<double>& h);
};
