#pragma once

#include "Settings/cChannelsSettingsFile.h"

#include <QDateTime>
#include <QVector>

class ChannelOptions;

// Brings the analog inputs' counters back from the archive writer's counter
// files when the channel settings file is read: the current values and the
// time of the last save from "./archive/counters/lastSavedValue.dat", the
// running totals from the newest counter day file.
//
// load() reads the files (no lock taken; call it before mListAnalogIn); apply()
// runs for each input whose record was applied and that is not enabled, under
// mListAnalogIn. Problems with the files never stop the restore: a counter
// without a saved value starts from 0 (a NaN would stay in its sum for good),
// a total without a row is 0.
class cCounterRestore
{
public:
    static constexpr int inputCount = 24;

    // The files as they are now; the clock is read once, here.
    static cCounterRestore load();

    // Puts total k into the counter and, by the time from the last save to
    // today's reset time: under a day, value k becomes the current value;
    // under two days, the previous period's value; older, neither.
    void apply(ChannelOptions& input, int k) const;

    // load() and apply() as the channel settings file takes them
    // (cChannelsSettingsFile::setCounterLoader).
    static cChannelsSettingsFile::CounterApply settingsLoader();

private:
    cCounterRestore();

    QDateTime m_now;
    QDateTime m_saved; // invalid: no last-values file
    QVector<double> m_values; // NaN: none saved
    QVector<double> m_totals;
};
