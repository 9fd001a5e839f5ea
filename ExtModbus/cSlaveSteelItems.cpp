/*
 * Gives access to the steel channels' measured results, curves and technology settings by item
 * suffix. Reads run under mListSteel in the calling thread. A write is checked against its range,
 * applied in the GUI thread, sent out with sendSteelConfig() and then saved; if the save fails,
 * the former technology is put back and sent again, so the live settings, the module and the file
 * agree.
 */
#include "cSlaveSteelItems.h"

#include "Channels/cSteel.h"
#include "Core/registry.h"
#include "ExtModbus/ModbusSlaveWorker.h"
#include "ExtModbus/cSlaveItemCodec.h"
#include "ExtModbus/cSlaveObjects.h"
#include "ExtModbus/cSlaveSettingsFiles.h"

#include <memory>

using C = cSlaveItemCodec;

namespace {

// The pointer to member lets read() and write() share one table. Both limits are inclusive and are
// applied to writes only; a read returns whatever value is stored.
struct SteelField
{
    const char* suffix;
    float typeSteelTech::*field;
    float low;
    float high;
};

// For example, LowTemp takes 300 and 1700 but refuses 299.
const SteelField steelFloats[] = {
    { "LowTemp", &typeSteelTech::LowTemp, 300, 1700 },
    { "HiTemp", &typeSteelTech::HiTemp, 700, 2500 },
    { "RangeTemp", &typeSteelTech::RangeTemp, 1, 20 },
    { "TimeSquareTemp", &typeSteelTech::TimeSquareTemp, 0.5f, 8 },
    { "RangeEDS", &typeSteelTech::RangeEDS, 2, 48 },
    { "TimeSquareEDS", &typeSteelTech::TimeSquareEDS, 0.5f, 8 },
    { "TimeMeasure", &typeSteelTech::TimeMeasureTemp, 1, 16 },
    { "Crystallization", &typeSteelTech::Crystallization, 1300, 1600 },
    { "MassCoeff", &typeSteelTech::MassCoeff, 30, 99 },
    { "MassMelting", &typeSteelTech::MassMelting, 10, 400 },
    { "FinalOx", &typeSteelTech::FinalOx, 0, 50 },
    { "Assimilation", &typeSteelTech::Assimilation, 10, 100 },
};

// The result points into the constant table, so it can be captured by a lambda that runs later in
// another thread.
const SteelField* steelFloat(const QString& suffix)
{
    for (const SteelField& f : steelFloats)
        if (suffix == QLatin1String(f.suffix))
            return &f;
    return nullptr;
}

// The test of technology is what allows the lambdas below to dereference it without checking
// again.
bool steelEnabled(const cSteel& s)
{
    return s.IsEnable() && s.technology;
}

} // namespace

cSlaveItemFamily::Claim cSlaveSteelItems::claim(
    const tExtLookupRegisters& entry, bool steel, tSlaveItem* item) const
{
    if (!splitName(item->name, "steelChan", 2, item))
        return NotMine;
    // The name belongs to this family but steel is off, so the answer is Skipped rather than
    // NotMine.
    if (!steel)
        return Skipped;
    return isWritable(entry) ? ReadWrite : Read;
}

void cSlaveSteelItems::read(const tSlaveItem& in, unsigned char* data)
{
    // Capturing by reference is fine here because withElement() runs the lambda before it returns,
    // in this thread.
    cSlaveObjects::withElement(listSteel, mListSteel, in.n - 1, steelEnabled, [&](cSteel& s) {
        const typeSteelTech& t = *s.technology;
        const struct
        {
            const char* suffix;
            float value;
        } results[] = { { "TempSquare", s.tempSquare }, { "PrimaryActivity", s.primaryActivity },
            { "ResultCjValue", s.cjValue }, { "OxActivity", s.oxActivity }, { "MassAl", s.massAl },
            { "Carbon", s.carbon } };
        for (const auto& r : results) {
            if (in.suffix == QLatin1String(r.suffix)) {
                C::putFloat(data, r.value);
                return;
            }
        }
        if (in.suffix == QLatin1String("Status")) {
            C::putU16(data, s.steelStatus);
            return;
        }
        if (in.suffix == QLatin1String("Error")) {
            C::putU16(data, s.steelError);
            return;
        }
        for (const char* curve : { "TEMParray", "EMFarray" }) {
            const QString head = QLatin1String(curve);
            // The suffix must be the curve's name plus exactly one character, the block number.
            if (!in.suffix.startsWith(head) || in.suffix.size() != head.size() + 1)
                continue;
            // A character that is not a digit gives -1, which makes every index below negative, so
            // the whole block reads 0.
            const int block = in.suffix.at(head.size()).digitValue();
            const QVector<float>& points
                = head == QLatin1String("TEMParray") ? s.tempArray : s.emfArray;
            // Fills four bytes per point, so data must have room for a whole block. Block 0 starts
            // at point 0, block 2 at twice pointsPerBlock; points beyond the end of the curve read
            // 0.
            for (int i = 0; i < cSteel::pointsPerBlock; ++i) {
                const int index = cSteel::pointsPerBlock * block + i;
                C::putFloat(
                    data + 4 * i, index >= 0 && index < points.size() ? points.at(index) : 0.0f);
            }
            return;
        }
        // What is left are the technology settings; a suffix that matches none of them leaves data
        // as it was.
        if (const SteelField* f = steelFloat(in.suffix))
            C::putFloat(data, t.*(f->field));
        else if (in.suffix == QLatin1String("TimeMeasureEDS"))
            C::putFloat(data, t.TimeMeasureEDS);
        else if (in.suffix == QLatin1String("SensorType"))
            C::putU16(data, unsigned(t.SensorActivity));
        else if (in.suffix == QLatin1String("TypeTC"))
            data[0] = t.TermoCouple;
    });
}

cSlaveItemFamily::Written cSlaveSteelItems::write(const tSlaveItem& in, const tModbusBuffer& data)
{
    // "TimeMeasureEDS" and "Name" are not written from here.
    if (in.suffix == QLatin1String("TimeMeasureEDS") || in.suffix == QLatin1String("Name"))
        return Done;
    const SteelField* f = steelFloat(in.suffix);
    // Results such as Carbon end here: the write is answered with Done and changes nothing.
    if (!f && in.suffix != QLatin1String("SensorType") && in.suffix != QLatin1String("TypeTC"))
        return Done;
    const quint16 word = C::u16At(data.data);
    const float number = C::floatAt(data.data);
    const QString suffix = in.suffix;
    // A float that is not a number fails both comparisons and is refused too. SensorType takes 0
    // or 1, TypeTC 0, 3 or 4.
    const bool takes = f                        ? number >= f->low && number <= f->high
        : suffix == QLatin1String("SensorType") ? word <= 1
                                                : word == 0 || word == 3 || word == 4;
    if (!takes)
        return Refused;
    // Shared because the GUI thread may still fill it after this call has given up waiting.
    auto before = std::make_shared<typeSteelTech>();
    const bool applied = handler().objects().apply(&listSteel, &mListSteel, in.n - 1, steelEnabled,
        [f, suffix, word, number, before](cSteel& s) {
            {
                // steelTech is guarded by mListSteel as well.
                cRankedLocker locker(&mListSteel);
                // The copy and the change share one lock, so the copy is exactly the state that
                // the change replaces.
                typeSteelTech& t = *s.technology;
                *before = t;
                if (f)
                    t.*(f->field) = number;
                else if (suffix == QLatin1String("SensorType"))
                    t.SensorActivity = word;
                else
                    t.TermoCouple = quint8(word);
            }
            // Called after the inner block has released mListSteel, so the list is not locked
            // while the configuration is sent.
            s.sendSteelConfig();
            return true;
        });
    // A missing or disabled channel leaves applied false: nothing is saved and the answer is Done.
    if (!applied || cSlaveSettingsFiles::saveSteel())
        return Done;
    // The live technology keeps agreeing with the file, the module too.
    handler().objects().apply(&listSteel, &mListSteel, in.n - 1, steelEnabled, [before](cSteel& s) {
        {
            cRankedLocker locker(&mListSteel);
            *s.technology = *before;
        }
        // The new settings were sent before the save was tried, so the former ones have to be sent
        // again.
        s.sendSteelConfig();
        return true;
    });
    return NotSaved;
}
