#pragma once

#include "Channels/cParrentChannel.h"
#include "Core/InputTypes.h"
#include "LookupTable/Transaction.h"

#include <QObject>

// One 4-20 mA output of a 4AO module. Every 500 ms it maps its source
// channel's value from the source range onto 4..20 mA, marks values outside
// with the failure currents and, while switched on, writes the current to
// the module. Its own value (the current) is a channel value with histories.
//
// The source is kept as (kind, index) and looked up under its list's mutex at
// each update, so a computed or Modbus channel deleted meanwhile is never
// touched. Everything runs in the GUI thread; the write enters the bus
// worker's queue by a direct call.
//
// analogOutput (4-20 mA output of a 4AO): keeps its source as (kind, index)
// only; each 500 ms update reads the source's value through
// cChannelLists::withChannel under that list's mutex, so a deleted computed
// channel is never touched (the output then keeps its value and writes
// nothing). A source without a value (NaN) gives the failure current 3.2 mA,
// never NaN. "OutputCurrent" is written only while outputOn, enabled and
// assigned.
class analogOutput : public QObject, public cParrentChannel
{
    Q_OBJECT

public:
    // Failure currents below and above the range, and the limits beyond which
    // they are given.
    static constexpr double failureLow = 3.2;
    static constexpr double failureHigh = 22.8;
    static constexpr double validLow = 3.8;
    static constexpr double validHigh = 20.2;

    explicit analogOutput(QObject* parent = nullptr);
    ~analogOutput() override;

    // Binds to an analog input, computed, frequency or Modbus channel that
    // exists now; anything else leaves the output without a source.
    void setSource(int index, InputTypes type);
    int getSourceIndex() const { return sourceIndex; }
    InputTypes getSourceType() const { return sourceType; }
    // The current for a source value (no source lookup, no write).
    double currentFor(double sourceValue) const;

    double getValuePercent() const override;

    const bool& outputOn = m_outputOn;
    const double& sourceHigh = m_sourceHigh;
    const double& sourceLow = m_sourceLow;
    const double& sourceSpan = m_sourceSpan; // sourceHigh - sourceLow, kept by whoever sets them
    void setOutputOn(bool on) { write(m_outputOn, on); }
    void setSourceHigh(double v) { write(m_sourceHigh, v); }
    void setSourceLow(double v) { write(m_sourceLow, v); }
    void setSourceSpan(double v) { write(m_sourceSpan, v); }

public slots:
    void slotUpdate() override;

signals:
    void sendToWorker(Transaction& tr);

private:
    bool m_outputOn = false;
    double m_sourceHigh = 0;
    double m_sourceLow = 0;
    double m_sourceSpan = 0;
    int sourceIndex = -1;
    InputTypes sourceType = TypeNone;
};
