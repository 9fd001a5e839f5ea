#pragma once

#include <QObject>

class BaseValueWidget;

// A setpoint as a value tile sees it: mode, output state and level, and the
// stateChanged(bool) signal the tile listens to.
class FakeSetpoint : public QObject
{
    Q_OBJECT
public:
    FakeSetpoint(int mode, double level, bool output = false)
        : mode(mode)
        , level(level)
        , output(output)
    {
    }

    // Attaches the setpoint to the tile and lets the tile take up its state.
    void attachTo(BaseValueWidget* tile);
    // Changes the output and reports it as a setpoint does after its delay.
    void switchOutput(bool on);

    int mode;
    double level;
    bool output;

signals:
    void stateChanged(bool state);
};
