/*
 * Simulates one rack module as a flat image of 65536 16-bit registers, laid out by the lookup
 * table. A request is first judged by checkRead or checkWrite against the descriptors the current
 * type owns. After a write has landed in the image, afterWrite applies its side effects, including
 * a change of type that wipes the image. refresh recomputes the time-dependent registers from a
 * caller-supplied clock, skipping those pinned through setRegister. The code takes no lock itself;
 * ModuleRack::withModule runs its callback under the rack's lock.
 */
#include "SlotModule.h"

#include "LookupTable/RegisterLayout.h"
#include "LookupTable/cRegistersMap.h"
#include "LookupTable/crc16.h"

#include <cmath>
#include <cstring>

namespace {

// Descriptor index ranges of the map's groups, found by their first names.
struct Groups
{
    // Each value is the index where a group starts, and a group runs up to the start of the next
    // one used in hasDescriptor. This holds only while the map lists its groups in this order.
    int analog, steel, relay, freq, output, tablo, calibration, end;
    std::vector<int> owner; // register address -> descriptor index, -1 none

    Groups()
        : owner(65536, -1)
    {
        // A missing name yields the table size, so a range starting there is empty instead of
        // matching wrong descriptors.
        auto find = [](const char* name) {
            for (int i = 0; i < g_numLookupRegisters; ++i)
                if (g_stLookupRegisters[i].name == QLatin1String(name))
                    return i;
            return g_numLookupRegisters;
        };
        analog = find("chan0Data");
        steel = find("chan0TempSquare");
        relay = find("RelayControl");
        freq = find("chan0MeasureFreq");
        output = find("chan0OutputCurrent");
        tablo = find("chan0TempValue");
        calibration = find("chan0SysOCR");
        end = g_numLookupRegisters;
        for (int i = 0; i < g_numLookupRegisters; ++i) {
            const tLookupRegisters& r = g_stLookupRegisters[i];
            // Sizes are in bytes and registers hold two, so a 4-byte value at offset 10 claims
            // addresses 10 and 11. If descriptors overlap, the later one owns the address.
            for (int k = 0; k < r.size / 2 && r.offset + k < 65536; ++k)
                owner[r.offset + k] = i;
        }
    }
};

const Groups& groups()
{
    // Built once on first use, because the constructor walks the whole map and fills 65536
    // entries. C++ guarantees that concurrent first calls still construct it once.
    static const Groups g;
    return g;
}

QString chan(int k, const char* suffix)
{
    return QStringLiteral("chan%1%2").arg(k).arg(QLatin1String(suffix));
}

// Marks curve points that carry no sample, both after a reset and in the unused tail of a finished
// measurement.
const float kMissingPoint = 32767.0f;

} // namespace

// The image spans the full 16-bit address range, so a Modbus address indexes it directly without
// translation.
SlotModule::SlotModule(int slot, int type)
    : m_slot(slot)
    , m_type(type)
    , m_regs(65536, 0)
{
    reset();
}

// Accepts a name in any letter case or a decimal code. The position in the table plus one is the
// type code, so "steel" and "3" both give 3, while "9" or unparsable text gives 0. The order must
// match the table in typeName.
int SlotModule::typeFromText(const QString& text)
{
    static const char* const names[] = { "4AI", "8RP", "STEEL", "6DI6RO", "4AO", "4PO", "TABLO" };
    for (int i = 0; i < 7; ++i)
        if (text.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    bool ok = false;
    const int code = text.toInt(&ok);
    return ok && code >= 1 && code <= 7 ? code : 0;
}

QString SlotModule::typeName(int type)
{
    static const char* const names[] = { "4AI", "8RP", "STEEL", "6DI6RO", "4AO", "4PO", "TABLO" };
    return type >= 1 && type <= 7 ? QString::fromLatin1(names[type - 1]) : QString::number(type);
}

// The reply expected in hashRoot is the CRC16 of the unique id bytes. The id is generated from the
// slot number alone, so the answer survives a change of personality.
quint16 SlotModule::accessAnswer(const QByteArray& uniqueId)
{
    return crc16(uniqueId.constData(), quint16(uniqueId.size()));
}

// Decides which part of the map exists for the current type. Descriptors before the first group
// are common to all types, and a type without a case of its own has just those. An index of -1,
// meaning an address nobody owns, is refused.
bool SlotModule::hasDescriptor(int index) const
{
    const Groups& g = groups();
    if (index < 0)
        return false;
    if (index < g.analog)
        return true;
    switch (m_type) {
    case Type4AI:
        return (index >= g.analog && index < g.steel) || (index >= g.calibration && index < g.end);
    case TypeSTEEL:
        return index >= g.steel && index < g.relay;
    case Type8RP:
        return index == g.relay;
    case Type6DI6RO:
        // The relay group is a single descriptor, shared with the 8RP type, while the frequency
        // inputs are a range of their own.
        return index == g.relay || (index >= g.freq && index < g.output);
    case Type4AO:
        return index >= g.output && index < g.tablo;
    case TypeTABLO:
        return index >= g.tablo && index < g.calibration;
    default:
        return false;
    }
}

// Bounds the per-channel loops and checks, such as those in forgetSettings and setChannelValue.
// Types that return 0 have no channel to fix and no settings to forget.
int SlotModule::channelCount() const
{
    switch (m_type) {
    case Type4AI:
    case Type4AO:
    case TypeSTEEL:
    case TypeTABLO:
        return 4;
    case Type6DI6RO:
        return 6;
    default:
        return 0;
    }
}

// Returns 0 or a Modbus exception code. One unowned or write-only register refuses the whole
// range. The test against 65536 matters for a range running off the end: address 65535 with count
// 2 reaches 65536 and gets code 2.
int SlotModule::checkRead(int address, int count) const
{
    const Groups& g = groups();
    for (int a = address; a < address + count; ++a) {
        const int index = a < 65536 ? g.owner[a] : -1;
        if (!hasDescriptor(index) || (g_stLookupRegisters[index].access & 3) == AccessWrite)
            return 2; // illegal data address
    }
    return 0;
}

// Must run before the values are stored, since it compares them with the present type and access
// state. It changes nothing itself.
int SlotModule::checkWrite(int address, int count, const quint16* values) const
{
    const Groups& g = groups();
    for (int a = address; a < address + count; ++a) {
        const int index = a < 65536 ? g.owner[a] : -1;
        if (!hasDescriptor(index) || (g_stLookupRegisters[index].access & 3) == AccessRead)
            return 2;
    }
    const int config = cRegistersMap::getOffsetByName(QStringLiteral("configDeviceType"));
    if (config >= address && config < address + count) {
        const int wanted = values[config - address];
        // Types can change only within two pairs, 4AI with STEEL and 4AO with TABLO. The others
        // get 0, meaning no partner.
        const int other = m_type == Type4AI ? TypeSTEEL
            : m_type == TypeSTEEL           ? Type4AI
            : m_type == Type4AO             ? TypeTABLO
            : m_type == TypeTABLO           ? Type4AO
                                            : 0;
        // Rewriting the current type needs no access. The test for other being 0 stops a relay
        // module from accepting a wanted type of 0, which would otherwise equal its missing
        // partner.
        if (wanted != m_type
            && (wanted != other || other == 0 || get16(QStringLiteral("accessType")) != 1))
            return 3; // illegal data value: no such personality, or no access
    }
    return 0;
}

// Returns the module to its power-up state for the current m_type, dropping pins, fixed values,
// running measurements and granted access. It is used by the constructor and by switchPersonality,
// which must set m_type first.
void SlotModule::reset()
{
    std::fill(m_regs.begin(), m_regs.end(), 0);
    m_pinned.clear();
    for (int k = 0; k < 8; ++k) {
        m_fixed[k] = 0;
        m_hasFixed[k] = false;
    }
    for (int k = 0; k < 4; ++k) {
        m_calibrationEnd[k] = 0;
        m_measure[k] = Measurement();
    }
    // Uptime and pulse counts are measured from here, so they start again at zero. m_now is the
    // time of the latest refresh or write.
    m_bootTime = m_now;

    // The identity stays with the hardware of the slot across personalities.
    put32(QStringLiteral("protocolVersion"), 1);
    put32(QStringLiteral("hardwareVersion"), 0x00020001);
    put32(QStringLiteral("softwareVersion"), 0x00010000u + quint32(m_type));
    put32(QStringLiteral("serialNumber"), 26000100u + quint32(m_slot));
    put16(QStringLiteral("deviceType"), quint16(m_type));
    put32(QStringLiteral("factoryDate"), 1704067200u + 86400u * quint32(m_slot));
    put32(QStringLiteral("softwareCrc32"), 0x5EED0000u | quint32(m_type));
    QByteArray id(12, '\0');
    // The generator is seeded from the slot alone, giving each slot a different id that stays the
    // same after every reset.
    quint32 seed = 0x9E3779B9u * quint32(m_slot + 1);
    for (int i = 0; i < 12; ++i) {
        seed = seed * 1664525u + 1013904223u;
        id[i] = char(seed >> 24);
    }
    std::memcpy(
        &m_regs[cRegistersMap::getOffsetByName(QStringLiteral("uniqueId"))], id.constData(), 12);
    put16(QStringLiteral("modbusBaud"), 1152);
    put16(QStringLiteral("mbStopBits"), 1);
    put16(QStringLiteral("configDeviceType"), quint16(m_type));

    if (m_type == Type4AI) {
        // Factory calibration coefficients: plausible, distinct per channel.
        const int first = groups().calibration;
        for (int i = first; i < groups().end; ++i) {
            const tLookupRegisters& r = g_stLookupRegisters[i];
            // Each channel has a block of 100 addresses from 60000, so offset 60102 would give k =
            // 1 and n = 2. A float there becomes 1.0 + 0.002 + 0.01 = 1.012, and an integer
            // becomes 0x00020002.
            const int k = (r.offset - 60000) / 100;
            const int n = (r.offset - 60000) % 100;
            if (r.size == 2)
                continue; // SysOCR, SysFSR: no calibration running
            if (r.type == RegFloat)
                RegisterLayout::setFloat(reinterpret_cast<unsigned char*>(&m_regs[r.offset]), 0,
                    1.0f + 0.001f * float(n) + 0.01f * float(k));
            else
                RegisterLayout::setUInt32(reinterpret_cast<unsigned char*>(&m_regs[r.offset]), 0,
                    quint32(0x00010000 * (k + 1) + n));
        }
    }
    if (m_type == TypeSTEEL) {
        for (int k = 0; k < 4; ++k) {
            put16(chan(k, "SteelStatus"), 1);
            // Each curve is 5 blocks of 32 floats, 160 points in all. They are marked missing so
            // that a reader finds no false zero samples before the first measurement.
            for (const char* curve : { "TEMParray", "EMFarray" })
                for (int b = 0; b < 5; ++b) {
                    const int base
                        = cRegistersMap::getOffsetByName(chan(k, curve) + QString::number(b));
                    for (int i = 0; i < 32; ++i)
                        RegisterLayout::setFloat(
                            reinterpret_cast<unsigned char*>(&m_regs[base]), 2 * i, kMissingPoint);
                }
        }
    }
}

// A smooth pseudo-measurement from two sines, kept between 0.05 and 0.95 because the amplitudes
// 0.35 and 0.1 surround 0.5. Slot and channel shift period and phase so that traces differ; slot
// 1, channel 0 has a main period of 37 seconds. It depends on t alone, so repeated reads at one
// time agree.
double SlotModule::wave(int channel, double t) const
{
    const double pi = 3.14159265358979;
    const double period = 30.0 + 7.0 * m_slot + 3.0 * channel;
    const double phase = 0.9 * m_slot + 1.7 * channel;
    return 0.5 + 0.35 * std::sin(2 * pi * t / period + phase)
        + 0.1 * std::sin(2 * pi * t * 3.7 / period + 2 * phase);
}

// The put functions write regardless of pins. A name the map lacks resolves to 0xFFFF and the
// write is dropped, which keeps it from landing in the last register.
void SlotModule::put16(const QString& name, quint16 v)
{
    const unsigned short a = cRegistersMap::getOffsetByName(name);
    if (a != 0xFFFF)
        m_regs[a] = v;
}

void SlotModule::put32(const QString& name, quint32 v)
{
    const unsigned short a = cRegistersMap::getOffsetByName(name);
    if (a != 0xFFFF)
        RegisterLayout::setUInt32(reinterpret_cast<unsigned char*>(&m_regs[a]), 0, v);
}

void SlotModule::putFloat(const QString& name, float v)
{
    const unsigned short a = cRegistersMap::getOffsetByName(name);
    if (a != 0xFFFF)
        RegisterLayout::setFloat(reinterpret_cast<unsigned char*>(&m_regs[a]), 0, v);
}

// An unknown name reads as 0, the same as a register that was never set.
quint16 SlotModule::get16(const QString& name) const
{
    const unsigned short a = cRegistersMap::getOffsetByName(name);
    return a != 0xFFFF ? m_regs[a] : 0;
}

quint32 SlotModule::get32(const QString& name) const
{
    const unsigned short a = cRegistersMap::getOffsetByName(name);
    return a != 0xFFFF
        ? RegisterLayout::uint32(reinterpret_cast<const unsigned char*>(&m_regs[a]), 0)
        : 0;
}

float SlotModule::getFloat(const QString& name) const
{
    const unsigned short a = cRegistersMap::getOffsetByName(name);
    return a != 0xFFFF
        ? RegisterLayout::toFloat(reinterpret_cast<const unsigned char*>(&m_regs[a]), 0)
        : 0.0f;
}

// The live functions are for values the simulation recomputes: a register pinned by setRegister
// keeps its scripted value. Pins are keyed by the first register of a value, so 32-bit values are
// matched by their start address.
void SlotModule::live16(const QString& name, quint16 v)
{
    if (!m_pinned.contains(cRegistersMap::getOffsetByName(name)))
        put16(name, v);
}

void SlotModule::live32(const QString& name, quint32 v)
{
    if (!m_pinned.contains(cRegistersMap::getOffsetByName(name)))
        put32(name, v);
}

void SlotModule::liveFloat(const QString& name, float v)
{
    if (!m_pinned.contains(cRegistersMap::getOffsetByName(name)))
        putFloat(name, v);
}

// Time must be on the same clock as the t given to afterWrite and startMeasurement, as their end
// times are compared here. Types without a case have no live values besides the uptime.
void SlotModule::refresh(double t)
{
    m_now = t;
    live32(QStringLiteral("uptime"), quint32(t - m_bootTime));
    switch (m_type) {
    case Type4AI:
        refreshAnalogInputs(t);
        break;
    case Type6DI6RO:
        refreshFrequencyInputs(t);
        break;
    case Type4AO:
        refreshOutputs();
        break;
    case TypeSTEEL:
        refreshSteel(t);
        break;
    default:
        break;
    }
}

void SlotModule::refreshAnalogInputs(double t)
{
    // The channel values are also mirrored as consecutive floats from register 0. A pin at
    // register 0 freezes that whole mirror, for all channels, while the named registers continue
    // to update.
    const bool dataPinned = m_pinned.contains(0);
    for (int k = 0; k < 4; ++k) {
        const int type = get16(chan(k, "SignalType"));
        const int code = get16(chan(k, "AdditionalParameter1"));
        const double w = wave(k, t);
        double v;
        switch (type) {
        case 1: // current, mA
            // A wave of 0.5 gives 12 mA, and the wave's limits keep the signal between 4.8 and
            // 19.2 mA.
            v = 4.0 + 16.0 * w;
            break;
        case 2: // voltage: range codes 0 and 3 in millivolts, others in volts
            v = code == 3   ? -120.0 + 240.0 * w
                : code == 0 ? 1000.0 * w
                : code == 1 ? 5.0 * w
                            : 10.0 * w;
            break;
        case 3: // thermocouple, degC
            v = 100.0 + 800.0 * w;
            break;
        case 4: // resistance thermometer, degC
            v = 20.0 + 100.0 * w;
            break;
        case 5: // resistance, Ohm
            v = 50.0 + 100.0 * w;
            break;
        default:
            v = 0.0;
            break;
        }
        // A fixed value replaces the wave whatever the signal type, even for a channel that is not
        // configured. It may be NaN or infinite, which the lines below must cope with.
        if (m_hasFixed[k])
            v = m_fixed[k];
        const float f = float(v);
        liveFloat(chan(k, "Data"), f);
        if (!dataPinned)
            RegisterLayout::setFloat(reinterpret_cast<unsigned char*>(m_regs.data()), 2 * k, f);
        // Raw data is the value in thousandths, stored as a signed integer: 12.5 becomes 12500.
        // NaN and infinity have no integer form and converting them would be undefined, so they
        // get a marker instead.
        live32(chan(k, "RawData"), std::isfinite(v) ? quint32(qint32(v * 1000.0)) : 0x80000000u);
        liveFloat(chan(k, "ResultCjValue"), float(24.0 + 0.5 * std::sin(t / 50.0 + k)));
        const bool measuring = type >= 1 && type <= 5;
        // An unconfigured channel reports 0 even if its value is NaN. A configured one reports 5
        // for NaN and 1 otherwise.
        live16(chan(k, "DataFlags"), !measuring ? 0 : std::isnan(v) ? 5 : 1);
        // Signal types above 5 are reported as 2, while type 0 simply leaves the channel idle.
        live16(chan(k, "Status"), type > 5 ? 2 : measuring ? 1 : 0);
        live32(chan(k, "Uptime"), quint32(t - m_bootTime));
        // An end time of 0 means no calibration is pending. Once it passes, both command registers
        // are cleared together, which lets a polling master see completion.
        if (m_calibrationEnd[k] > 0 && t >= m_calibrationEnd[k]) {
            m_calibrationEnd[k] = 0;
            live16(chan(k, "SysOCR"), 0);
            live16(chan(k, "SysFSR"), 0);
        }
    }
}

void SlotModule::refreshFrequencyInputs(double t)
{
    const bool dataPinned = m_pinned.contains(0);
    for (int k = 0; k < 6; ++k) {
        const int type = get16(chan(k, "DigitSignalType"));
        const double w = wave(k, t);
        double v = 0.0;
        float frequency = 0.0f;
        quint32 pulses = 0;
        if (type == 1) {
            v = 50.0 + 950.0 * w;
            frequency = float(v);
        } else if (type == 2) {
            // Pulses follow from the time since boot rather than from the previous count, so the
            // polling rate has no influence. Slot 1, channel 0 runs at 23 per second and shows 230
            // after 10 seconds.
            pulses = quint32((20.0 + 5.0 * k + 3.0 * m_slot) * (t - m_bootTime));
            v = double(pulses);
        } else if (type == 3) {
            v = w > 0.5 ? 1.0 : 0.0;
        }
        // A fixed value reaches the frequency register only for type 1 and the counter only for
        // type 2. A negative one cannot be a count, so the computed pulses stay in place.
        if (m_hasFixed[k]) {
            v = m_fixed[k];
            frequency = type == 1 ? float(v) : 0.0f;
            pulses = type == 2 && v >= 0 ? quint32(v) : pulses;
        }
        if (!dataPinned)
            RegisterLayout::setFloat(
                reinterpret_cast<unsigned char*>(m_regs.data()), 2 * k, float(v));
        // The recorder reads the frequency register as a float.
        quint32 bits;
        std::memcpy(&bits, &frequency, 4);
        live32(chan(k, "MeasureFreq"), bits);
        live32(chan(k, "Impulse"), pulses);
    }
}

// The written output currents are echoed as the channel values at register 0, in the same layout
// as the input modules.
void SlotModule::refreshOutputs()
{
    const bool dataPinned = m_pinned.contains(0);
    for (int k = 0; k < 4; ++k) {
        const float current = getFloat(chan(k, "OutputCurrent"));
        if (!dataPinned)
            RegisterLayout::setFloat(
                reinterpret_cast<unsigned char*>(m_regs.data()), 2 * k, current);
        // Exactly 0 counts as off, 3.8 to 20.2 as in range, and everything else as out of range.
        // NaN fails both comparisons and so gives 2.
        const int flag = current == 0.0f ? 0 : (current >= 3.8f && current <= 20.2f) ? 1 : 2;
        live16(chan(k, "OutputCurrentFlag"), quint16(flag));
    }
}

// Each channel is idle, running or holding a result. startMeasurement begins a run, the first
// refresh after its duration publishes the result once, and an acknowledgement through
// VerificationRead makes the channel idle again.
void SlotModule::refreshSteel(double t)
{
    for (int k = 0; k < 4; ++k) {
        Measurement& m = m_measure[k];
        const bool probe = get32(chan(k, "SensorType")) != 0;
        const double plateau = 1580.0 + 10.0 * m_slot + 5.0 * k;
        liveFloat(chan(k, "SteelResultCjValue"), float(25.0 + 0.3 * std::sin(t / 40.0 + k)));
        if (m.running) {
            const double elapsed = t - m.start;
            if (elapsed < m.seconds) {
                // The temperature climbs from 1200 to the plateau in the first 60% of the run,
                // then holds. For slot 1, channel 0 the plateau is 1590; 3 seconds into a
                // 10-second run the rise is 0.5 and the reading 1395.
                const double rise = qMin(1.0, elapsed / (0.6 * m.seconds));
                live16(chan(k, "SteelStatus"), 2);
                liveFloat(chan(k, "TempSquare"), float(1200.0 + (plateau - 1200.0) * rise));
                liveFloat(chan(k, "PrimaryActivity"), probe ? float(150.0 * rise) : 0.0f);
                continue;
            }
            // Cleared before the result is written, so this block runs once per measurement and
            // later refreshes leave the result alone.
            m.running = false;
            live16(chan(k, "SteelStatus"), quint16(m.endStatus));
            liveFloat(chan(k, "TempSquare"), float(plateau));
            liveFloat(chan(k, "PrimaryActivity"), probe ? float(150.0 + k) : 0.0f);
            liveFloat(chan(k, "OxActivity"), probe ? float(25.5 + m_slot) : 0.0f);
            liveFloat(chan(k, "MassAl"), 0.025f);
            if (probe)
                liveFloat(chan(k, "Carbon"), float(0.05 + 0.01 * k));
            else
                put32(chan(k, "Carbon"), 0x7FFF); // first register 0x7FFF: no value
            for (int b = 0; b < 5; ++b) {
                const int tBase
                    = cRegistersMap::getOffsetByName(chan(k, "TEMParray") + QString::number(b));
                const int eBase
                    = cRegistersMap::getOffsetByName(chan(k, "EMFarray") + QString::number(b));
                for (int i = 0; i < 32; ++i) {
                    const int point = 32 * b + i;
                    // The ramp ends at point 80, so point 40 lies halfway up. Points 80 to 139
                    // stay on the plateau, and 140 to 159 are marked missing. Without a probe the
                    // whole EMF curve is missing.
                    const double x = qMin(1.0, point / 80.0);
                    const bool sampled = point < 140;
                    RegisterLayout::setFloat(reinterpret_cast<unsigned char*>(&m_regs[tBase]),
                        2 * i, sampled ? float(1200.0 + (plateau - 1200.0) * x) : kMissingPoint);
                    RegisterLayout::setFloat(reinterpret_cast<unsigned char*>(&m_regs[eBase]),
                        2 * i, sampled && probe ? float(150.0 * x) : kMissingPoint);
                }
            }
            continue;
        }
        const int status = get16(chan(k, "SteelStatus"));
        // Only an idle channel drifts around ambient values. A higher status means a result
        // waiting to be read, which must not be overwritten.
        if (status <= 1) {
            liveFloat(chan(k, "TempSquare"), float(20.0 + 5.0 * wave(k, t)));
            liveFloat(chan(k, "PrimaryActivity"), float(0.5 * wave(k + 1, t)));
        }
    }
}

// The order matters: reset fills the identity, defaults and curves according to m_type.
void SlotModule::switchPersonality(int type)
{
    m_type = type;
    reset();
}

// Expects the new values to be in the image already, since it reads them back from there.
// checkWrite must have accepted the same range beforehand.
void SlotModule::afterWrite(int address, int count, double t)
{
    m_now = t;
    // A value counts as written when its first register lies in the range, so a write touching
    // just the second half of a 32-bit value has no side effect.
    auto covers = [&](const QString& name) {
        const int a = cRegistersMap::getOffsetByName(name);
        return a != 0xFFFF && a >= address && a < address + count;
    };
    if (covers(QStringLiteral("hashRoot"))) {
        // Zero is refused even if the CRC happened to be 0, because it is what an empty register
        // holds. A wrong answer also withdraws access granted earlier.
        const quint16 answer = get16(QStringLiteral("hashRoot"));
        const QByteArray id(
            reinterpret_cast<const char*>(
                &m_regs[cRegistersMap::getOffsetByName(QStringLiteral("uniqueId"))]),
            12);
        put16(QStringLiteral("accessType"), answer != 0 && answer == accessAnswer(id) ? 1 : 0);
        // The answer is consumed, so it cannot be read back and every attempt has to write it
        // anew.
        m_regs[cRegistersMap::getOffsetByName(QStringLiteral("hashRoot"))] = 0;
    }
    if (covers(QStringLiteral("configDeviceType"))) {
        const int wanted = get16(QStringLiteral("configDeviceType"));
        if (wanted != m_type)
            switchPersonality(wanted);
        // After a switch the image has been reset, and the rest of this write was meant for the
        // old type, so no further side effect may run.
        return;
    }
    if (covers(QStringLiteral("RelayControl"))) {
        // Bits without a relay behind them are dropped: writing 0x1FF reads back as 0xFF with
        // eight relays and as 0x3F with six.
        const quint16 mask = m_type == Type8RP ? 0xFF : 0x3F;
        put16(QStringLiteral("RelayControl"), get16(QStringLiteral("RelayControl")) & mask);
    }
    for (int k = 0; k < 4; ++k) {
        // Either command starts the one timer of the channel, and a second command while it runs
        // extends the wait. refreshAnalogInputs clears the commands when the time is up.
        if (m_type == Type4AI && (covers(chan(k, "SysOCR")) || covers(chan(k, "SysFSR")))
            && (get16(chan(k, "SysOCR")) || get16(chan(k, "SysFSR"))))
            m_calibrationEnd[k] = t + 3.0; // a calibration takes a few seconds
        if (m_type == TypeSTEEL && covers(chan(k, "VerificationRead"))) {
            const int status = get16(chan(k, "SteelStatus"));
            // Only a final status can be acknowledged. During a run the request is ignored, so a
            // master cannot cut a measurement short.
            if (get16(chan(k, "VerificationRead")) != 0 && status >= 3 && status <= 12
                && !m_measure[k].running)
                live16(chan(k, "SteelStatus"), 1); // result acknowledged: ready again
        }
    }
}

// The counters live in the registers themselves, so a reset clears them and a pinned counter
// stands still.
void SlotModule::countFrame(bool good)
{
    const QString name = good ? QStringLiteral("mbCommCount") : QStringLiteral("mbCommError");
    live32(name, get32(name) + 1);
}

// Zeroes the settings of one channel, or of every channel when the argument is negative. Measured
// values and identity stay, and a type without a settings list is left untouched.
void SlotModule::forgetSettings(int channel)
{
    static const char* const analog[] = { "SignalType", "AdditionalParameter1",
        "AdditionalParameter2", "TransferSignalLowLim", "TransferSignalHighLim",
        "TransferScaleLowLim", "TransferScaleHighLim", "CorrectionCjValue" };
    static const char* const freq[]
        = { "DigitSignalType", "DigitalAdditionalParameter", "ImpulseDuration" };
    static const char* const output[]
        = { "OutputCurrentSignalType", "OutputCurrentAdditionalParameter" };
    static const char* const steel[] = { "SteelAdditionalParameter1", "SteelCorrectionjValue",
        "TimeMeasure", "RangeTemp", "TimeSquareTemp", "LowTemp", "HiTemp", "SensorType",
        "TimeMeasureEDS", "TimeSquareEDS", "RangeEDS", "Crystallization", "MassCoeff", "FinalOx",
        "Assimilation", "MassMelting" };
    static const char* const tablo[]
        = { "TempValue", "OxValue", "Status1Row", "Status2Row", "Status3Row", "Status4Row" };
    const char* const* names = nullptr;
    int n = 0;
    switch (m_type) {
    case Type4AI:
        names = analog, n = int(sizeof analog / sizeof *analog);
        break;
    case Type6DI6RO:
        names = freq, n = int(sizeof freq / sizeof *freq);
        break;
    case Type4AO:
        names = output, n = int(sizeof output / sizeof *output);
        break;
    case TypeSTEEL:
        names = steel, n = int(sizeof steel / sizeof *steel);
        break;
    case TypeTABLO:
        names = tablo, n = int(sizeof tablo / sizeof *tablo);
        break;
    default:
        return;
    }
    for (int k = 0; k < channelCount(); ++k) {
        if (channel >= 0 && k != channel)
            continue;
        for (int i = 0; i < n; ++i) {
            const unsigned short a = cRegistersMap::getOffsetByName(chan(k, names[i]));
            if (a == 0xFFFF)
                continue;
            // The map gives the size in bytes, so a 4-byte setting clears two registers and longer
            // blocks are cleared whole.
            const int words = cRegistersMap::getSizeByOffset(a) / 2;
            std::fill(m_regs.begin() + a, m_regs.begin() + a + words, 0);
        }
    }
}

// Stores the value for the input refreshes, so the registers change at the next refresh and not
// here. Returns false for a channel the current type lacks.
bool SlotModule::setChannelValue(int channel, double value)
{
    if (channel < 0 || channel >= channelCount() || channel >= 8)
        return false;
    m_fixed[channel] = value;
    m_hasFixed[channel] = true;
    return true;
}

// Only the flag is dropped; the next refresh goes back to the simulated wave.
bool SlotModule::clearChannelValue(int channel)
{
    if (channel < 0 || channel >= channelCount() || channel >= 8)
        return false;
    m_hasFixed[channel] = false;
    return true;
}

// Returns an empty string on success and the error text otherwise. A successful write pins the
// register until "auto" or a reset; a failed one changes neither value nor pin.
QString SlotModule::setRegister(const QString& name, const QString& value)
{
    const unsigned short a = cRegistersMap::getOffsetByName(name);
    if (a == 0xFFFF)
        return QStringLiteral("unknown register %1").arg(name);
    if (value == QLatin1String("auto")) {
        // The old value remains until a refresh recomputes it. A register that is not live simply
        // keeps it.
        m_pinned.remove(a);
        return QString();
    }
    const tLookupRegisters d = cRegistersMap::getDpByOffset(a);
    unsigned char* p = reinterpret_cast<unsigned char*>(&m_regs[a]);
    bool ok = false;
    if (d.type == RegBlock || d.size > 4) {
        const QByteArray bytes = QByteArray::fromHex(value.toLatin1());
        // QByteArray::fromHex skips characters that are not hex digits, so the result is converted
        // back and compared. This rejects stray characters and odd lengths that the size check
        // alone could let through.
        if (bytes.size() != d.size || bytes.toHex() != value.toLatin1().toLower())
            return QStringLiteral("%1 takes %2 bytes in hex").arg(name).arg(d.size);
        std::memcpy(p, bytes.constData(), size_t(d.size));
        ok = true;
    } else if (d.type == RegFloat) {
        const float f = value.toFloat(&ok);
        if (ok)
            RegisterLayout::setFloat(p, 0, f);
    } else if (d.type == RegInt32) {
        const qlonglong v = value.toLongLong(&ok, 0);
        // The range covers signed and unsigned notation alike: -1 and 4294967295 store the same
        // bits. Base 0 in the parse also admits a 0x prefix.
        ok = ok && v >= -2147483648LL && v <= 4294967295LL;
        if (ok)
            RegisterLayout::setUInt32(p, 0, quint32(v));
    } else {
        const int v = value.toInt(&ok, 0);
        // Same idea for 16 bits: -1 and 65535 both store 0xFFFF.
        ok = ok && v >= -32768 && v <= 65535;
        if (ok)
            m_regs[a] = quint16(v);
    }
    if (!ok)
        return QStringLiteral("bad value %1 for %2").arg(value, name);
    m_pinned.insert(a);
    return QString();
}

// Gives text in the form setRegister takes, with integers shown unsigned, so a stored -1 comes
// back as 65535 or 4294967295. error must point to a string, as it is written when the name is
// unknown.
QString SlotModule::registerText(const QString& name, QString* error) const
{
    const unsigned short a = cRegistersMap::getOffsetByName(name);
    if (a == 0xFFFF) {
        *error = QStringLiteral("unknown register %1").arg(name);
        return QString();
    }
    const tLookupRegisters d = cRegistersMap::getDpByOffset(a);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&m_regs[a]);
    if (d.type == RegBlock || d.size > 4)
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(p), d.size).toHex());
    // Nine significant digits are enough to restore any finite float exactly.
    if (d.type == RegFloat)
        return QString::number(double(RegisterLayout::toFloat(p, 0)), 'g', 9);
    if (d.type == RegInt32)
        return QString::number(RegisterLayout::uint32(p, 0));
    return QString::number(m_regs[a]);
}

QString SlotModule::startMeasurement(int channel, int endStatus, double seconds, double t)
{
    if (m_type != TypeSTEEL)
        return QStringLiteral("slot %1 holds no STEEL module").arg(m_slot);
    if (channel < 0 || channel > 3)
        return QStringLiteral("no steel channel %1").arg(channel);
    // Accepts 3 to 12 except 10. Lower codes are the idle and running states, which would leave a
    // finished run looking as if it had never ended.
    if (endStatus < 3 || endStatus > 12 || endStatus == 10)
        return QStringLiteral("end status %1 is no result").arg(endStatus);
    Measurement& m = m_measure[channel];
    m.running = true;
    m.start = t;
    // Without a positive duration the channel's TimeMeasure setting is used, but at least 1
    // second, which also keeps the division in refreshSteel away from zero. The duration is taken
    // at the start, so later changes to the setting do not affect this run.
    m.seconds = seconds > 0 ? seconds : qMax(1.0, double(getFloat(chan(channel, "TimeMeasure"))));
    m.endStatus = endStatus;
    // A pinned status would hide the progress of the run, so the pin is lifted before the refresh,
    // which publishes status 2 at once.
    m_pinned.remove(cRegistersMap::getOffsetByName(chan(channel, "SteelStatus")));
    refresh(t);
    return QString();
}
