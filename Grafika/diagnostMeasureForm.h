#pragma once

#include "Core/InputTypes.h"
#include "Drivers/cClockTimer.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class cParrentChannel;
class ChannelOptions;

namespace Ui {
class diagnostMeasureForm;
}

// One row of the menu's measured-values page: kind and number, name, live
// value (every 500 ms) and unit of one channel, and for a type L thermocouple
// with cold-junction compensation, while the factory level is logged in, the
// cold-junction calibration button.
//
// The caller holds the mutex of the kind's list while it builds the row: the
// constructor looks the channel up in the list directly.
//
// diagnostMeasureForm: one row per channel; the calibration button for a type L
// thermocouple with compensation while the factory level is logged in. Its box
// says whether a write went out (counted on sendToWorker), opened with open().
class diagnostMeasureForm : public QWidget
{
    Q_OBJECT

public:
    diagnostMeasureForm(InputTypes type, int index, QWidget* parent = nullptr);
    ~diagnostMeasureForm() override;

    InputTypes type() const { return m_type; }
    int index() const { return m_index; }
    bool isCalibrationOffered() const { return m_calibrationOffered; }
    bool isRefreshing() const { return m_timer.isActive(); }

public slots:
    void updateValue();
    // The argument (the button's id) is not used.
    void calibrateCJ(int);

private:
    cParrentChannel* channel() const;
    ChannelOptions* analogInput() const;
    QString valueText() const;

    std::unique_ptr<Ui::diagnostMeasureForm> ui;
    InputTypes m_type = TypeNone;
    int m_index = -1;
    cParrentChannel* m_channel = nullptr;
    QPointer<QObject> m_channelObject; // a deleted channel reads as none
    bool m_calibrationOffered = false;
    cClockTimer m_timer;
};
