#pragma once

#include "Channels/cParrentChannel.h"

#include <QObject>

// A channel whose value and error the test sets directly; a QObject like
// every channel class of the recorder.
class TestChannel : public QObject, public cParrentChannel
{
    Q_OBJECT
public:
    explicit TestChannel(double value = 0, bool on = true)
    {
        enabled = on;
        currentValue = value;
    }
    bool isError() const override { return error; }

    bool error = false;
};
