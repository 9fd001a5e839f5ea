#pragma once

#include "Channels/cHistoryRing.h"
#include "Drivers/cClockTimer.h"

#include <QMutex>
#include <QPair>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>

class cRankedMutex;

// The part every channel shares: identity, place on a slot module, display
// settings, the current value and four aligned histories (raw, damped, time,
// percent). Derived channels inherit QObject first and this class second.
//
// Threads: values arrive in the parser thread (analog and frequency inputs)
// while views copy histories in the GUI thread. The histories are touched only
// under buffersMutex, a leaf lock held for one append or one copy: an entry
// (damped value, the virtual getValuePercent(), which may read other channels)
// is computed before it is taken. The current value and the enable flag are
// atomic, so a reader in another thread never sees half a double; the other
// scalar fields are settings, written only by their setters with the list
// mutex held (cChannelLists::modify).
//
// cParrentChannel: the channel base (not a QObject; derived channels inherit
// QObject first). Its four histories (raw, damped, time, percent) are
// cHistoryRings: O(1) append at any capacity, the channels' trimming rule (a
// full history drops its oldest entry per append, so a lowered capacity keeps
// the length). Getters copy into a QVector under the channel's buffersMutex, a
// plain (non-recursive) leaf lock: the virtual getValuePercent() an append
// needs is asked before it is taken. History times and the period throttle
// use cClock.
class cParrentChannel
{
public:
    cParrentChannel();
    virtual ~cParrentChannel();
    cParrentChannel(const cParrentChannel&) = delete;
    cParrentChannel& operator=(const cParrentChannel&) = delete;

    virtual void setEnable(bool on);
    virtual void setCurrentValue(double v);
    // NaN while disabled.
    virtual double getCurrentValue() const;
    virtual double getValuePercent() const;
    virtual bool isError() const;
    virtual void slotUpdate();

    // Period cut down to whole 100 ms; capacity from the trend span.
    void setUpdatePeriod(double seconds);
    // The period as given, the capacity kept.
    void setUpdatePeriodMs(unsigned ms) { write(m_updatePeriod, ms); }
    // Capacity for a period: the trend span over the period, 600 for period 0.
    static int capacityFor(unsigned periodMs, int trendSpanSeconds);

    double getAverageValue() const;
    double getMaximumValue() const;
    double getMinimumValue() const;
    double getDempheredValue() const;
    QPair<double, double> getDiapasonSignal() const;
    QVector<double> getTimeBuffer() const;
    QVector<double> getPercentBuffer() const;
    // The damped history while damping is on (dempher >= 2), else the raw one.
    QVector<double> getValuesBuffer() const;
    QVector<double> getRawBuffer() const;
    int historySize() const;
    // What a trend adds since its last refresh: the samples after the newest
    // one it took (time afterSeconds, of which it took seenAtAfter samples;
    // oldest first; values as getValuesBuffer(), or the counter history), and
    // the whole history's size, first and last times and how many samples
    // carry the last time.
    struct HistoryTail
    {
        int size = 0;
        double first = 0;
        double last = 0;
        int atLast = 0;
        QVector<double> times;
        QVector<double> values;
        // The times among these of the first sample after the channel was
        // switched off and on again: no value lies between it and the one
        // before.
        QVector<double> runStarts;
    };
    HistoryTail historyAfter(double afterSeconds, int seenAtAfter, bool counter = false) const;

    void uploadAtBuffers();

    // The mutex of the registry list that holds the channel (set by
    // cChannelLists and where a list is filled). Settings are changed only
    // with it held: the setters check it in the lock-rank builds, so a writer
    // that bypasses cChannelLists::modify ends the test run at once.
    void setListMutex(cRankedMutex* mutex) { m_listMutex.store(mutex); }
    // The check itself; nothing for a channel in no list, or in builds
    // without RAVELSTOCK_LOCK_RANKS.
    void checkWriter() const;

    std::atomic<bool> enabled { false };
    // The settings, read directly; written only through their setters, which
    // check the list mutex like every other writer (checkWriter).
    const int& number = m_number;
    const int& slot = m_slot;
    const int& slotChannel = m_slotChannel;
    const QString& name = m_name;
    const QString& units = m_units;
    const int& valueType = m_valueType;
    const double& higherMeasLimit = m_higherMeasLimit;
    const double& lowerMeasLimit = m_lowerMeasLimit;
    const double& higherSignalLimit = m_higherSignalLimit;
    const double& lowerSignalLimit = m_lowerSignalLimit;
    std::atomic<double> currentValue { 0 };
    const int& dempher = m_dempher;
    const unsigned& updatePeriod = m_updatePeriod;
    std::unique_ptr<cClockTimer> updateTimer;
    const int& precision = m_precision;
    const int& bufferSize = m_bufferSize;

    void setNumber(int n) { write(m_number, n); }
    void setSlot(int s) { write(m_slot, s); }
    void setSlotChannel(int c) { write(m_slotChannel, c); }
    void setName(const QString& n) { write(m_name, n); }
    void setUnits(const QString& u) { write(m_units, u); }
    void setValueType(int t) { write(m_valueType, t); }
    void setHigherMeasLimit(double v) { write(m_higherMeasLimit, v); }
    void setLowerMeasLimit(double v) { write(m_lowerMeasLimit, v); }
    void setHigherSignalLimit(double v) { write(m_higherSignalLimit, v); }
    void setLowerSignalLimit(double v) { write(m_lowerSignalLimit, v); }
    void setDempher(int d) { write(m_dempher, d); }
    void setPrecision(int p) { write(m_precision, p); }
    // The history capacity (setUpdatePeriod sets it from the trend span).
    void setBufferSize(int n) { write(m_bufferSize, n); }

protected:
    // One clock read per reading serves the throttle and the append.
    static qint64 nowMs();
    // The period throttle: false while the newest entry is not more than
    // updatePeriod old at nowMs.
    bool periodElapsed(qint64 nowMs) const;
    // One entry of the four histories.
    struct HistoryEntry
    {
        double value;
        double damped;
        double time;
        double percent;
    };
    // The entry for the moment nowMs, computed without buffersMutex held.
    HistoryEntry nextEntry(qint64 nowMs) const;
    // Appends it (and a value to one more ring of the same length, if given)
    // under buffersMutex.
    void appendEntry(const HistoryEntry& e, cHistoryRing* alongside = nullptr, double extra = 0);
    // uploadAtBuffers() for the moment nowMs.
    void appendHistories(qint64 nowMs);
    // The enable flag's store for the setEnable of every kind: a channel
    // switched off ends its history's run, so that the next sample starts a
    // new one (a module away gives no values meanwhile).
    void storeEnabled(bool on);

    std::atomic<cRankedMutex*> m_listMutex { nullptr };
    mutable QMutex buffersMutex;
    // The counter history beside timeBuffer, where the channel has one.
    virtual const cHistoryRing* counterHistory() const { return nullptr; }
    cHistoryRing percentBuffer;
    cHistoryRing dempheredBuffer;
    cHistoryRing timeBuffer;
    cHistoryRing valuesBuffer;
    // Under buffersMutex: switched off since the last sample; the times of
    // the samples that started a run after one, oldest first, within the
    // history.
    bool m_runEnded = false;
    QVector<double> m_runStarts;

    // A setter's body: the writer check, then the store.
    template <typename T> void write(T& field, const T& value)
    {
        checkWriter();
        field = value;
    }

private:
    int m_number = 0;
    int m_slot = 0;
    int m_slotChannel = -1;
    QString m_name = QStringLiteral("Ch");
    QString m_units = QStringLiteral("Ед");
    int m_valueType = 0;
    double m_higherMeasLimit = 100;
    double m_lowerMeasLimit = 0;
    double m_higherSignalLimit = 100;
    double m_lowerSignalLimit = 0;
    int m_dempher = 0;
    unsigned m_updatePeriod = 500;
    int m_precision = 3;
    int m_bufferSize = 600;
};
