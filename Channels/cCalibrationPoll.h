#pragma once

#include "Drivers/cClockTimer.h"

#include <QObject>

#include <atomic>

// The calibration poll of one analog input: at most one calibration read
// outstanding, and the once-a-second re-read while a calibration runs. A poll
// without reply for lostMs counts as lost (the worker drops a
// request silently after three failed attempts).
//
// Threads: the object lives in its input's thread; replyArrived() and
// pending() may be called from the parser thread.
class cCalibrationPoll : public QObject
{
    Q_OBJECT

public:
    static constexpr int repollMs = 1000;
    static constexpr int lostMs = 3000;

    explicit cCalibrationPoll(QObject* parent = nullptr);
    ~cCalibrationPoll() override;

    bool pending() const { return m_pending; }
    // A calibration read went out.
    void sent();
    // The reply of a calibration read was parsed.
    void replyArrived() { m_pending = false; }
    // A status read may go out: none is outstanding, or the last one is lost.
    bool statusReadDue() const;
    // Arms the one-second re-read unless it is armed already.
    void armRepoll();

signals:
    // The one-second re-read is due.
    void repoll();

private:
    cClockTimer m_repoll;
    std::atomic<bool> m_pending { false };
    std::atomic<qint64> m_sentAt { -1 }; // monotonic ms of the last read sent
};
