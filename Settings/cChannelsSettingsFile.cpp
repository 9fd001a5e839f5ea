/*
 * Saves the channel settings as one JSON object and applies them back to the live channel lists.
 * Writing copies each list into an array under that list's own mutex, then writes the file with no
 * list locked. Reading parses the whole file before it touches any channel, then goes through the
 * analog inputs, frequency inputs, analog outputs and relays in turn. A fault in one section is
 * remembered in a flag and does not stop the next. A replaceable loader lets the analog section
 * also bring back counters.
 */
#include "Settings/cChannelsSettingsFile.h"

#include "Channels/ChannelOptions.h"
#include "Channels/analogOutput.h"
#include "Channels/cChannelLists.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cRelay.h"
#include "Core/registry.h"
#include "Settings/cChannelRecords.h"
#include "Settings/cFileManager.h"
#include "Settings/cSettingsLoader.h"

#include <QJsonArray>

#include <atomic>

namespace {

// Null means that no counters are restored. It is atomic, so it can be set and read without a
// lock.
std::atomic<cChannelsSettingsFile::CounterLoader> counterLoader { nullptr };

const QString keyCountAnalogIn = QStringLiteral("countAnalogIn");
const QString keyAnalogIn = QStringLiteral("channelsAnalogIn");
const QString keyCountFreq = QStringLiteral("countFreq");
const QString keyFreq = QStringLiteral("channelsFreq");
const QString keyCountAnalogOut = QStringLiteral("countAnalogOut");
const QString keyAnalogOut = QStringLiteral("channelsAnalogOut");
const QString keyCountRelays = QStringLiteral("countRelaysType");
const QString keyRelays = QStringLiteral("RelaysType");

// The mutex is picked by the list itself, and pack runs while it is held. The returned array holds
// copies of the values, so it stays valid after the lock is released.
template <typename T, typename Pack> QJsonArray packAll(const QList<T*>& list, Pack pack)
{
    QJsonArray records;
    cRankedLocker locker(&mutexOf(list));
    for (const T* channel : list)
        records.append(pack(*channel));
    return records;
}

// The count a section asks for: 0 (skip) when the key is absent or 0.
int sectionCount(const QJsonObject& o, const QString& key)
{
    // A text value or a fraction such as 2.5 also gives 0, so the section is skipped without a
    // fault. A negative count is not 0: it enters the section and fails the size check there.
    return o.value(key).toInt();
}

} // namespace

int cChannelsSettingsFile::write(const QString& path)
{
    // The object forms of the pack functions are used because the index forms give an empty object
    // for a disabled channel.
    const QJsonArray analogIn = packAll(
        listAnalogIn, [](const ChannelOptions& c) { return cChannelRecords::packAnalogIn(c); });
    const QJsonArray freq
        = packAll(listFreq, [](const cFreqChannel& c) { return cChannelRecords::packFreq(c); });
    const QJsonArray analogOut = packAll(
        listAnalogOut, [](const analogOutput& c) { return cChannelRecords::packAnalogOut(c); });
    QJsonArray relays;
    {
        cRankedLocker locker(&mListRelay);
        for (const cRelay* relay : listRelays)
            relays.append(relay->inverse.load());
    }
    // The counts come from the packed arrays, not from the lists, so they match even if a list
    // changes after its lock is released.
    const QJsonObject o { { keyCountAnalogIn, analogIn.size() }, { keyAnalogIn, analogIn },
        { keyCountFreq, freq.size() }, { keyFreq, freq }, { keyCountAnalogOut, analogOut.size() },
        { keyAnalogOut, analogOut }, { keyCountRelays, relays.size() }, { keyRelays, relays } };
    return cFileManager::writeFile(o, path);
}

int cChannelsSettingsFile::read(const QString& path)
{
    QJsonDocument doc;
    const int result = cFileManager::readFile(&doc, path);
    if (result != cFileManager::ReadOk)
        return result;
    const QJsonObject o = doc.object();
    bool fault = false;

    // A section is applied only when its count matches its array, so a cut
    // list never moves records onto other channels.
    if (const int n = sectionCount(o, keyCountAnalogIn)) {
        // A missing or wrongly typed array becomes an empty one, so a count of 3 without its array
        // ends as a size mismatch and not as a silent skip.
        const QJsonArray a = o.value(keyAnalogIn).toArray();
        // The counter files are read before the list is locked. Only inputs
        // not enabled take them: at start-up every input (no module found
        // yet), later only those whose module is absent, so running counters
        // are left alone.
        const CounterLoader loader = counterLoader.load();
        const CounterApply restoreCounter = loader ? loader() : CounterApply();
        cRankedLocker locker(&mListAnalogIn);
        if (a.size() != n) {
            fault = true;
        } else {
            for (int k = 0; k < n; ++k) {
                if (!a.at(k).isObject()
                    || !cChannelRecords::unpackAnalogIn(k, a.at(k).toObject())) {
                    fault = true;
                    continue;
                }
                // k is inside the list here, because unpackAnalogIn has refused a bad index. With
                // 10 records and 8 inputs, k = 8 and 9 set the fault and never get this far; with
                // 4 records, inputs 4 to 7 keep their settings and no fault is set.
                ChannelOptions* input = listAnalogIn.at(k);
                if (!input->enabled && restoreCounter)
                    restoreCounter(*input, k);
            }
        }
    }
    if (const int n = sectionCount(o, keyCountFreq)) {
        const QJsonArray a = o.value(keyFreq).toArray();
        cRankedLocker locker(&mListFreq);
        if (a.size() != n) {
            fault = true;
        } else {
            for (int k = 0; k < n; ++k) {
                if (!a.at(k).isObject() || !cChannelRecords::unpackFreq(k, a.at(k).toObject()))
                    fault = true;
            }
        }
    }
    if (const int n = sectionCount(o, keyCountAnalogOut)) {
        const QJsonArray a = o.value(keyAnalogOut).toArray();
        if (a.size() != n) {
            fault = true;
        } else {
            // Ends as the number of outputs visited, for the surplus check after the walk. With 2
            // records and 4 outputs, outputs 2 and 3 are switched off without a fault; with 6
            // records and 4 outputs, the two left over set the fault.
            int outputs = 0;
            cChannelLists::forEachChannel(TypeAnalogOut, [&](int k, cParrentChannel& c) {
                auto& output = static_cast<analogOutput&>(c);
                outputs = k + 1;
                // Outputs without a record, or with a refused one, stop driving.
                if (k >= a.size() || !a.at(k).isObject()
                    || !cChannelRecords::unpackAnalogOut(output, a.at(k).toObject())) {
                    // Running out of records is not a fault, but a record that is there and
                    // refused is one.
                    if (k < a.size())
                        fault = true;
                    output.setOutputOn(false);
                }
            });
            if (a.size() > outputs)
                fault = true;
        }
    }
    if (const int n = sectionCount(o, keyCountRelays)) {
        const QJsonArray a = o.value(keyRelays).toArray();
        cRankedLocker locker(&mListRelay);
        if (a.size() != n) {
            fault = true;
        } else {
            // Bounded by both sizes: flags beyond the last relay are ignored without a fault, and
            // relays beyond the last flag keep their setting. A value that is not a boolean counts
            // as false.
            for (int k = 0; k < a.size() && k < listRelays.size(); ++k)
                listRelays.at(k)->inverse = a.at(k).toBool();
        }
    }
    return fault ? cFileManager::KeyMissing : cFileManager::ReadOk;
}

cSettingsLoader::Source cSettingsLoader::channelsSettings()
{
    return { cChannelsSettingsFile::path(), QString(), QStringLiteral("настроек каналов"),
        QStringLiteral("Ошибка записи в файл настроек каналов"), &cChannelsSettingsFile::read,
        [](const QString& path) { return cChannelsSettingsFile::write(path); } };
}

// Takes effect at the next read that has an analog input section. Passing null turns the restoring
// off.
void cChannelsSettingsFile::setCounterLoader(CounterLoader loader)
{
    counterLoader.store(loader);
}
