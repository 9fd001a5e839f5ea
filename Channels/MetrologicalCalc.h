#pragma once

#include <QObject>

// The linear signal-to-scale conversion of the analog input. Only the class
// function is used; no instance is ever made.
class MetrologicalCalc : public QObject
{
    Q_OBJECT

public:
    MetrologicalCalc() = default;
    ~MetrologicalCalc() override = default;

    // Maps signal from [signalLow, signalHigh] onto [valueLow, valueHigh].
    // An empty value span gives valueLow; an empty signal span is left to
    // floating-point rules (infinite or NaN).
    static double ConvertSignalToValue(
        double signal, double signalLow, double signalHigh, double valueLow, double valueHigh);
};
