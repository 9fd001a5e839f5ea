/*
 * Restores counters in two steps: load() takes the clock and both files into one object, and
 * apply() then works from that copy alone, so no file is read while the inputs are locked.
 * settingsLoader ties the two together for the settings file.
 */
#include "Archive/cCounterRestore.h"

#include "Archive/cArchiveCodec.h"
#include "Channels/ChannelOptions.h"
#include "Drivers/cClock.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <limits>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The counter day file written last: "*_*.dat" in the archive's "counters/".
QString newestDayFile()
{
    const QDir folder(cArchiveCodec::baseFolder() + QStringLiteral("counters/"));
    const QFileInfoList files = folder.entryInfoList(
        { QStringLiteral("*_*.dat") }, QDir::Files | QDir::Readable, QDir::Time);
    return files.isEmpty() ? QString() : files.first().filePath();
}

} // namespace

cCounterRestore::cCounterRestore()
    : m_values(inputCount, std::numeric_limits<double>::quiet_NaN())
    , m_totals(inputCount, 0.0)
{
}

cCounterRestore cCounterRestore::load()
{
    cCounterRestore r;
    r.m_now = cClock::currentDateTime();

    quint32 time = 0;
    QVector<float> values;
    if (cArchiveCodec::readLastValuesPresent(
            readAll(cArchiveCodec::lastValuesPath()), &time, &values)) {
        r.m_saved = cArchiveCodec::momentOf(time);
        // A shorter list leaves the remaining inputs at NaN, which apply() treats as not saved.
        for (int k = 0; k < values.size() && k < inputCount; ++k)
            r.m_values[k] = values.at(k);
    }

    const QString day = newestDayFile();
    if (!day.isEmpty()) {
        // A later row of a channel overrides an earlier one.
        for (const QStringList& row : cArchiveCodec::readCounterRows(readAll(day))) {
            bool ok = false;
            // Channels are numbered from 1 in the file, so 24 goes to index 23. A total that is
            // not a number becomes 0.
            const int channel = row.at(1).toInt(&ok, 10);
            if (ok && channel >= 1 && channel <= inputCount)
                r.m_totals[channel - 1] = row.at(4).toDouble();
        }
    }
    return r;
}

void cCounterRestore::apply(ChannelOptions& input, int k) const
{
    if (k < 0 || k >= inputCount)
        return;
    // The counter is read, changed and set back whole, so its other settings, the reset time among
    // them, stay as they were.
    Counter counter = input.getCounter();
    counter.totalValue = m_totals.at(k);
    input.setCounter(counter);

    QDateTime reset = m_now; // today at the reset time
    reset.setTime(input.getCounter().resetTime);
    // With a reset at 08:00, a save yesterday at 20:00 gives 43200 s and one today at 10:00 gives
    // -7200 s: both are current. A save at 20:00 two days ago gives 129600 s and becomes the
    // previous value. With no last-values file secs is 0 and the NaN turns into 0.0.
    const qint64 secs = m_saved.isValid() ? m_saved.secsTo(reset) : 0;
    const double value = m_values.at(k);
    const bool saved = std::isfinite(value);
    if (secs < 86400)
        input.setCounterValue(saved ? value : 0.0);
    else if (secs < 172800 && saved)
        input.setCounterPrevValue(value);
}

cChannelsSettingsFile::CounterApply cCounterRestore::settingsLoader()
{
    // Captured by value below, so the returned function keeps its own copy of what was read here.
    const cCounterRestore counters = load();
    return [counters](ChannelOptions& input, int k) { counters.apply(input, k); };
}
