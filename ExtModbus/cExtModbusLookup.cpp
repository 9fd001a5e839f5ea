/*
 * Describes every item a Modbus master can address and finds these items by name or by address.
 * The first lookup that needs the table runs build() once, which expands the compact item lists
 * below through Builder into one flat table, gives each item its place in the register image, and
 * fills the name index and the counts per area. After that the tables are only read, so lookups
 * take no lock. resolve() is the path for a request: function code to area, address against the
 * edition's window, then a scan of the table for an item starting there.
 */
#include "cExtModbusLookup.h"

#include "Channels/cFormula.h"
#include "Core/Edition.h"
#include "ExtModbus/cSlaveItemCodec.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <deque>
#include <mutex>

namespace {

using E = tExtLookupRegisters;

// A computed channel's formula from a master must be one the keyboard could
// type; anything else is answered as an illegal value.
bool formulaCheck(const tExtLookupRegisters* entry, const void* data)
{
    // The size passed on is the item's full width in bytes, 32 for the 16 registers of
    // "mathFormula", so the text is read from the whole field.
    return cFormula::isValid(
        cSlaveItemCodec::textAt(static_cast<const unsigned char*>(data), entry->size),
        cFormula::Entered);
}

// Entries stand in the order build() adds them, and the index returned by indexOf() is a position
// in this array.
tExtLookupRegisters s_table[numLookupRegisters];
std::once_flag s_built;
// The table's name pointers refer to the bytes held here, so a name must not be changed or removed
// once it is added.
std::deque<QByteArray> s_names; // storage of the generated names
QHash<QByteArray, int> s_byName;
// Both arrays are indexed by area, so the area constants must stay within 0 to 3. s_first serves
// build() alone, to work out the counts.
int s_first[4] = {};
int s_count[4] = {};

// One row of an item list. In a list passed to items() the offset is the full address and the
// suffix the full name; in a list passed to blocks() both are completed per instance.
struct Item
{
    int offset; // address, or offset within a block
    const char* suffix;
    uint8_t type;
    int regs; // registers (bit items: 1)
    // The access class, which the engine weighs against the login of the connection.
    uint8_t access;
};

// Appends entries to s_table, keeping the next free index and the next free image byte. The order
// of the calls therefore fixes both the index and the image offset of an item; inserting one
// shifts all that follow.
class Builder
{
public:
    void add(uint16_t address, uint8_t area, const QByteArray& name, uint8_t type, int size,
        uint8_t access)
    {
        // The table has a fixed length, so a new item needs numLookupRegisters raised with it.
        // Q_ASSERT reports a mismatch in debug builds only.
        Q_ASSERT(m_count < numLookupRegisters);
        s_names.push_back(name);
        E& e = s_table[m_count++];
        e.address = address;
        e.area = area;
        // The name selects the check, so renaming "mathFormula" in its list without changing it
        // here would drop the formula test. Other items get the check that accepts any value.
        e.check = name == "mathFormula" ? formulaCheck : mbExtRegRwCheckFunc;
        e.offset = m_offset;
        e.name = s_names.back().constData();
        e.type = type;
        // The size is kept in one byte, so an item can be at most 255 bytes, that is 127
        // registers. The widest now is 64 registers, 128 bytes.
        e.size = uint8_t(size);
        e.access = access;
        // Items are packed without gaps, whatever their addresses. The 48 coils and 80 discrete
        // inputs take one byte each, so "ipAddress" starts at byte 128 and "maskIP", after its 4
        // bytes, at 132.
        m_offset += uint64_t(size);
    }
    void reg(uint16_t address, uint8_t area, const QByteArray& name, uint8_t type, int regs,
        uint8_t access)
    {
        add(address, area, name, type, regs * 2, access);
    }
    // One item per instance: prefix + N + suffix at base + step * (N - 1).
    void series(uint8_t area, int base, int step, int count, const char* prefix, const char* suffix,
        uint8_t type, int regs, uint8_t access)
    {
        for (int n = 1; n <= count; ++n)
            reg(uint16_t(base + step * (n - 1)), area, name(prefix, n, suffix), type, regs, access);
    }
    // Blocks: every item of the block for instance 1, then instance 2, ...
    template <size_t K>
    void blocks(
        uint8_t area, int base, int step, int count, const char* prefix, const Item (&items)[K])
    {
        // For example "analogInChan3Name" gets 5000 + 200 * 2 + 8 = 5408. The step must be at
        // least the block's full width, or instances would overlap and the ascending order that
        // resolve() relies on would be lost.
        for (int n = 1; n <= count; ++n)
            for (const Item& it : items)
                reg(uint16_t(base + step * (n - 1) + it.offset), area, name(prefix, n, it.suffix),
                    it.type, it.regs, it.access);
    }
    template <size_t K> void items(uint8_t area, const Item (&list)[K])
    {
        for (const Item& it : list)
            reg(uint16_t(it.offset), area, it.suffix, it.type, it.regs, it.access);
    }
    // Instance numbers start at 1 and are not padded: "analogOutChan", 7 and "Unit" give
    // "analogOutChan7Unit". Callers of indexOf() must spell names in just this way.
    static QByteArray name(const char* prefix, int n, const char* suffix)
    {
        return QByteArray(prefix) + QByteArray::number(n) + suffix;
    }
    int count() const { return m_count; }
    uint64_t bytes() const { return m_offset; }

private:
    int m_count = 0;
    uint64_t m_offset = 0;
};

constexpr uint8_t U16 = E::UInt16, U32 = E::UInt32, F = E::Float, T = E::Text;

const Item systemItems[] = {
    { 0, "ipAddress", U32, 2, 1 },
    { 2, "maskIP", U32, 2, 1 },
    { 4, "broadcast", U32, 2, 1 },
    { 6, "modbusSlaveType", U16, 1, 2 },
    { 7, "modbusTcpPort", U16, 1, 1 },
    { 8, "modbusSlaveAddress", U16, 1, 1 },
    { 9, "modbusRtuBaudrate", U32, 2, 1 },
    { 11, "modbusRtuParity", U16, 1, 1 },
    { 12, "modbusRtuDatabits", U16, 1, 1 },
    { 13, "modbusRtuStopbit", F, 2, 1 },
    { 100, "displayMode", U16, 1, 0 },
    { 101, "displayAutoscale", U16, 1, 0 },
    { 102, "displayArrows", U16, 1, 0 },
    { 103, "brightness", U16, 1, 1 },
    { 104, "deviceMode", U16, 1, 1 },
    { 105, "currentDate", U32, 2, 1 },
    { 107, "currentTime", U32, 2, 1 },
    { 300, "accessPass", T, 16, 0 },
    { 316, "module1Mode", U16, 1, 1 },
    { 317, "module2Mode", U16, 1, 1 },
    { 318, "module3Mode", U16, 1, 1 },
    { 319, "module4Mode", U16, 1, 1 },
    { 320, "module5Mode", U16, 1, 1 },
    { 321, "module6Mode", U16, 1, 1 },
};

// Registered once, not as a block per setpoint. The addresses run without a gap, each being the
// one before plus its register count, so widening an item means moving all those after it.
const Item setpointItems[] = {
    { 1000, "totalSetpoint", U16, 1, 1 },
    { 1001, "currentSetpointNum", U16, 1, 1 },
    { 1002, "setpointIdentifikator", T, 16, 1 },
    { 1018, "setpointNumChan", U16, 1, 1 },
    { 1019, "setpointTypeFix", U16, 1, 1 },
    { 1020, "setpointValue", F, 2, 1 },
    { 1022, "setpointHisteresis", F, 2, 1 },
    { 1024, "setpointNumRelay", U16, 1, 1 },
    { 1025, "setpointOverMess", T, 32, 1 },
    { 1057, "setpointNormMess", T, 32, 1 },
    { 1089, "setpointUserConfirm", U16, 1, 1 },
    { 1090, "setpointTimeFilter", F, 2, 1 },
};

const Item mathItems[] = {
    { 2000, "totalMath", U16, 1, 1 },
    { 2001, "currentMathNum", U16, 1, 1 },
    { 2002, "mathName", T, 8, 1 },
    { 2010, "mathFormula", T, 16, 1 },
    { 2026, "mathX1", U16, 1, 1 },
    { 2027, "mathX2", U16, 1, 1 },
    { 2028, "mathX3", U16, 1, 1 },
    { 2029, "mathX4", U16, 1, 1 },
    { 2030, "mathUnit", T, 4, 1 },
    { 2034, "mathHiLimit", F, 2, 1 },
    { 2036, "mathLowLimit", F, 2, 1 },
    { 2038, "mathPeriod", F, 2, 1 },
};

const Item mbChannelItems[] = {
    { 4000, "totalMbChannels", U16, 1, 1 },
    { 4001, "currentMbChannel", U16, 1, 1 },
    { 4002, "mbChannelName", T, 8, 1 },
    { 4010, "mbChannelEnable", U16, 1, 1 },
    { 4011, "mbChannelDevice", U16, 1, 1 },
    { 4012, "mbChannelFunction", U16, 1, 1 },
    { 4013, "mbChannelAddress", U16, 1, 1 },
    { 4014, "mbChannelType", U16, 1, 1 },
    { 4015, "mbChannelPeriod", F, 2, 1 },
    { 4017, "mbChannelHiLimit", F, 2, 1 },
    { 4019, "mbChannelLowLimit", F, 2, 1 },
    { 4021, "mbChannelUnit", T, 4, 1 },
};

// Offsets 0 to 38 hold class 1 items and those from 100 on class 2. Nothing lies at 39 to 99, so
// resolve() finds no item there. The last item ends at 170, within the step of 200.
const Item analogInItems[] = {
    { 0, "SignalType", U16, 1, 1 },
    { 1, "SensorTypeSchema", U16, 1, 1 },
    { 2, "CorrectionCjValue", F, 2, 1 },
    { 4, "LowMeasureLim", F, 2, 1 },
    { 6, "HighMeasureLim", F, 2, 1 },
    { 8, "Name", T, 8, 1 },
    { 16, "Unit", T, 4, 1 },
    { 20, "Period", F, 2, 1 },
    { 22, "Dempher", U16, 1, 1 },
    { 23, "TypeValue", U16, 1, 1 },
    { 24, "CounterEnable", U16, 1, 1 },
    { 25, "CounterName", T, 8, 1 },
    { 33, "CounterUnit", T, 4, 1 },
    { 37, "CounterResetTime", U16, 1, 1 },
    { 38, "CounterTimeDelta", U16, 1, 1 },
    { 100, "NeedReadCalibrations", U16, 1, 2 },
    { 101, "ProcessReadCalibrations", F, 2, 2 },
    { 103, "SysOCR", U16, 1, 2 },
    { 104, "SysFSR", U16, 1, 2 },
    { 105, "OCR20mV", U32, 2, 2 },
    { 107, "FSR20mV", U32, 2, 2 },
    { 109, "Date20mV", U32, 2, 2 },
    { 111, "OCR100mV", U32, 2, 2 },
    { 113, "FSR100mV", U32, 2, 2 },
    { 115, "Date100mV", U32, 2, 2 },
    { 117, "OCR1V", U32, 2, 2 },
    { 119, "FSR1V", U32, 2, 2 },
    { 121, "Date1V", U32, 2, 2 },
    { 123, "OCR10V", U32, 2, 2 },
    { 125, "FSR10V", U32, 2, 2 },
    { 127, "Date10V", U32, 2, 2 },
    { 129, "OCR30V", U32, 2, 2 },
    { 131, "FSR30V", U32, 2, 2 },
    { 133, "Date30V", U32, 2, 2 },
    { 135, "OCR20mA", U32, 2, 2 },
    { 137, "FSR20mA", U32, 2, 2 },
    { 139, "Date20mA", U32, 2, 2 },
    { 141, "OCR4x", U32, 2, 2 },
    { 143, "FSR4x", U32, 2, 2 },
    { 145, "Date4x", U32, 2, 2 },
    { 147, "OCR3x", U32, 2, 2 },
    { 149, "FSR3x", U32, 2, 2 },
    { 151, "Date3x", U32, 2, 2 },
    { 153, "OCRinternal", F, 2, 2 },
    { 155, "FSRinternal", F, 2, 2 },
    { 157, "DateInternal", U32, 2, 2 },
    { 159, "OCR4x1000", U32, 2, 2 },
    { 161, "FSR4x1000", U32, 2, 2 },
    { 163, "Date4x1000", U32, 2, 2 },
    { 165, "OCR3x1000", U32, 2, 2 },
    { 167, "FSR3x1000", U32, 2, 2 },
    { 169, "Date3x1000", U32, 2, 2 },
};

const Item freqItems[] = {
    { 0, "SignalType", U16, 1, 1 },
    { 1, "ImpulseDuration", F, 2, 1 },
    { 3, "LowMeasureLim", F, 2, 1 },
    { 5, "HighMeasureLim", F, 2, 1 },
    { 7, "Name", T, 8, 1 },
    { 15, "Unit", T, 4, 1 },
    { 15, "ImpWeight", F, 2, 1 },
    { 17, "Period", F, 2, 1 },
    { 19, "Dempher", U16, 1, 1 },
    { 20, "TypeValue", U16, 1, 1 },
};

const Item analogOutItems[] = {
    { 0, "EnableGen", U16, 1, 1 },
    { 1, "Name", T, 8, 1 },
    { 9, "Unit", T, 4, 1 },
    { 13, "HiLim", F, 2, 1 },
    { 15, "LowLim", F, 2, 1 },
    { 17, "Source", U16, 1, 1 },
};

const Item steelHoldingItems[] = {
    { 0, "SensorType", U16, 1, 1 },
    { 1, "LowTemp", F, 2, 1 },
    { 3, "HiTemp", F, 2, 1 },
    { 5, "Name", T, 8, 1 },
    { 13, "RangeTemp", F, 2, 1 },
    { 15, "TimeSquareTemp", F, 2, 1 },
    { 17, "RangeEDS", F, 2, 1 },
    { 19, "TimeMeasureEDS", F, 2, 1 },
    { 21, "TimeSquareEDS", F, 2, 1 },
    { 23, "TimeMeasure", F, 2, 1 },
    { 25, "Crystallization", F, 2, 1 },
    { 27, "MassCoeff", F, 2, 1 },
    { 29, "MassMelting", F, 2, 1 },
    { 31, "TypeTC", U16, 1, 1 },
    { 32, "FinalOx", F, 2, 1 },
    { 34, "Assimilation", F, 2, 1 },
};

const Item identityItems[] = {
    { 0, "modbusProtocolVersion", U32, 2, 0 },
    { 2, "hardwareVersion", U32, 2, 0 },
    { 4, "softwareVersion", U32, 2, 0 },
    { 6, "deviceType", U16, 1, 0 },
    { 7, "deviceName", T, 16, 0 },
    { 23, "manufacturer", T, 16, 0 },
    { 39, "webSite", T, 16, 0 },
    { 55, "reserveString", T, 16, 0 },
    { 71, "serialNumber", U32, 2, 0 },
    { 73, "manufactureDate", U32, 2, 0 },
    { 75, "deviceState", U16, 1, 0 },
    { 76, "workingTime", F, 2, 0 },
    { 78, "modbusCountErrors", U16, 1, 0 },
    { 79, "modbusCountGoods", U16, 1, 0 },
    { 80, "countModules", U16, 1, 0 },
    { 81, "motherBoardModel", T, 8, 0 },
    { 300, "accessType", U16, 1, 0 },
};

const Item moduleItems[] = {
    { 0, "Online", U16, 1, 0 },
    { 1, "ProtocolVersion", U32, 2, 0 },
    { 3, "HardwareVersion", U32, 2, 0 },
    { 5, "SoftwareVersion", U32, 2, 0 },
    { 7, "SerialNumber", U32, 2, 0 },
    { 9, "FactoryDate", U32, 2, 0 },
    { 11, "Type", U16, 1, 0 },
    { 12, "AccessType", U16, 1, 0 },
    { 13, "Errors", U32, 2, 0 },
};

// The type names the element and the register count the extent: each array part is 64 registers,
// or 32 floats. A whole array of five parts would be 320 registers, more than the 125 that one
// Modbus read can carry and more than the one-byte size can express.
const Item steelInputItems[] = {
    { 0, "TempSquare", F, 2, 0 },
    { 2, "PrimaryActivity", F, 2, 0 },
    { 4, "ResultCjValue", F, 2, 0 },
    { 6, "OxActivity", F, 2, 0 },
    { 8, "MassAl", F, 2, 0 },
    { 10, "Carbon", F, 2, 0 },
    { 12, "Status", U16, 1, 0 },
    { 13, "Error", U16, 1, 0 },
    { 14, "VerificationRead", F, 2, 0 },
    { 16, "TEMParray0", F, 64, 0 },
    { 80, "TEMParray1", F, 64, 0 },
    { 144, "TEMParray2", F, 64, 0 },
    { 208, "TEMParray3", F, 64, 0 },
    { 272, "TEMParray4", F, 64, 0 },
    { 336, "EMFarray0", F, 64, 0 },
    { 400, "EMFarray1", F, 64, 0 },
    { 464, "EMFarray2", F, 64, 0 },
    { 528, "EMFarray3", F, 64, 0 },
    { 592, "EMFarray4", F, 64, 0 },
};

// Runs once, through ensureBuilt(). Areas must be added one after another in this order, and
// addresses must ascend within each area: the counts are differences of start indexes, and
// resolve() stops at the first larger address.
void build()
{
    Builder b;
    const uint8_t HR = E::HoldingRegister, IR = E::InputRegister;
    s_first[E::Coil] = b.count();
    // Numbers start at 1 but addresses at 0, so "relayState1" is coil 0 and "relayState48" coil
    // 47.
    for (int n = 1; n <= 48; ++n)
        b.add(uint16_t(n - 1), E::Coil, Builder::name("relayState", n, ""), E::Bit, 1, 1);
    s_first[E::DiscreteInput] = b.count();
    for (int n = 1; n <= 80; ++n)
        b.add(
            uint16_t(n - 1), E::DiscreteInput, Builder::name("setpointState", n, ""), E::Bit, 1, 0);
    s_first[HR] = b.count();
    b.items(HR, systemItems);
    b.items(HR, setpointItems);
    b.items(HR, mathItems);
    b.items(HR, mbChannelItems);
    b.blocks(HR, 5000, 200, 24, "analogInChan", analogInItems);
    b.blocks(HR, 10000, 50, 36, "freqChan", freqItems);
    b.blocks(HR, 12000, 50, 24, "analogOutChan", analogOutItems);
    b.blocks(HR, 20000, 50, 12, "steelChan", steelHoldingItems);
    s_first[IR] = b.count();
    b.items(IR, identityItems);
    b.blocks(IR, 400, 20, 6, "module", moduleItems);
    b.series(IR, 800, 2, 6, "modbusChan", "Value", F, 2, 0);
    b.series(IR, 1200, 1, 6, "modbusChan", "Status", U16, 1, 0);
    b.series(IR, 1400, 2, 8, "mathChan", "Value", F, 2, 0);
    b.series(IR, 1800, 1, 8, "mathChan", "Status", U16, 1, 0);
    // The step equals the item width, so the 24 values lie side by side and a master can fetch
    // them with one read of 48 registers from 2000.
    b.series(IR, 2000, 2, 24, "analogInChan", "", F, 2, 0);
    b.series(IR, 2200, 1, 24, "analogInChan", "Status", U16, 1, 0);
    b.series(IR, 2300, 2, 24, "analogInChan", "CounterValue", F, 2, 0);
    b.series(IR, 2500, 2, 24, "analogInChan", "CounterFullValue", F, 2, 0);
    b.series(IR, 2700, 2, 36, "freqChan", "", F, 2, 0);
    b.series(IR, 2900, 1, 36, "freqChan", "Status", U16, 1, 0);
    b.series(IR, 3000, 2, 24, "analogOutChan", "", F, 2, 0);
    b.series(IR, 3200, 1, 24, "analogOutChan", "Status", U16, 1, 0);
    b.blocks(IR, 5000, 1000, 12, "steelChan", steelInputItems);
    // Both constants are set apart from these lists and must follow any change to them: one is the
    // number of items, the other the sum of their sizes in bytes.
    Q_ASSERT(b.count() == numLookupRegisters);
    Q_ASSERT(b.bytes() == uint64_t(extModbusDataStorageSize));

    s_count[E::Coil] = s_first[E::DiscreteInput] - s_first[E::Coil];
    s_count[E::DiscreteInput] = s_first[HR] - s_first[E::DiscreteInput];
    s_count[HR] = s_first[IR] - s_first[HR];
    s_count[IR] = b.count() - s_first[IR];
    s_byName.reserve(numLookupRegisters);
    // Inserting replaces an equal key, so going from the end to the start makes the lowest index
    // win should a name occur twice.
    for (int i = numLookupRegisters - 1; i >= 0; --i)
        s_byName.insert(QByteArray(s_table[i].name), i);
}

// Must come before any read of the tables. Threads that arrive during the first call wait until
// build() has finished, so none sees a half-filled table.
void ensureBuilt()
{
    std::call_once(s_built, build);
}

// Windows per area and edition: [first, last] pairs, up to two per area.
struct Window
{
    int first;
    int last;
};

// Both ends belong to the window: { 0, 99 } admits 99 and refuses 100.
bool inRanges(int address, const Window* w, int n)
{
    for (int i = 0; i < n; ++i)
        if (address >= w[i].first && address <= w[i].last)
            return true;
    return false;
}

} // namespace

// The default check: it ignores its arguments and accepts every value. Since each built entry has
// this or a stricter one, the check pointer can be called without a null test.
bool mbExtRegRwCheckFunc(const tExtLookupRegisters*, const void*)
{
    return true;
}

// An alias of s_table that does not start the build itself. Its entries are filled only after one
// of the lookups that call ensureBuilt() has run.
const tExtLookupRegisters (&g_extModbusLookupRegisters)[numLookupRegisters] = s_table;
// The register image, all zero at start. An entry's offset and size mark its bytes here; access
// from the engines' threads goes under mExtModbus.
unsigned char g_extModbusDataStorage[extModbusDataStorageSize] = {};
QMutex mExtModbus;

const tExtLookupRegisters* cExtModbusLookup::table()
{
    ensureBuilt();
    return s_table;
}

// The key wraps the caller's characters without copying them, which is enough because it lives
// only for this search. An unknown name gives -1, which must be tested before it is used as an
// index.
int cExtModbusLookup::indexOf(const char* name)
{
    ensureBuilt();
    return s_byName.value(QByteArray::fromRawData(name, int(qstrlen(name))), -1);
}

int cExtModbusLookup::indexOf(const QString& name)
{
    ensureBuilt();
    return s_byName.value(name.toLatin1(), -1);
}

// For any area but the coils this is the end of the coils, not the area's own first entry. Holding
// registers, too, get 48 although theirs start at 128, so a caller must skip entries of other
// areas as resolve() does.
int cExtModbusLookup::firstIndex(int area)
{
    ensureBuilt();
    return area == E::Coil ? 0 : s_count[E::Coil];
}

// An area outside 0 to 3 counts as empty, so the -1 that areaOfFunction() gives for an unknown
// function can be passed in directly.
int cExtModbusLookup::countOf(int area)
{
    ensureBuilt();
    return area >= 0 && area < 4 ? s_count[area] : 0;
}

// Reads and writes of the same area share a result; whether a write is allowed is not decided
// here. Other codes, such as 23, give -1 and are then refused by inWindow().
int cExtModbusLookup::areaOfFunction(int function)
{
    switch (function) {
    case 1:
    case 5:
    case 15:
        return E::Coil;
    case 2:
        return E::DiscreteInput;
    case 3:
    case 6:
    case 16:
        return E::HoldingRegister;
    case 4:
        return E::InputRegister;
    default:
        return -1;
    }
}

// Judges one address only, not the length of a request. A window may be wider than the map: coil
// 60 passes here, yet resolve() finds no item for it.
bool cExtModbusLookup::inWindow(uint16_t address, int function, int edition)
{
    static const Window coils[] = { { 0, 99 } };
    static const Window discrete[] = { { 0, 199 } };
    static const Window holding[] = { { 0, 19999 } };
    static const Window holdingSteel[] = { { 0, 999 }, { 20000, 20999 } };
    static const Window input[] = { { 0, 4999 } };
    static const Window inputSteel[] = { { 0, 399 }, { 5000, 16999 } };
    // The steel edition has no discrete inputs. It shares the system registers below 1000 and the
    // identity registers below 400 with the others, but not the modules at input 400; in turn only
    // it reaches the steel channels.
    const bool steel = editions::isSteel(edition);
    switch (areaOfFunction(function)) {
    case E::Coil:
        return inRanges(address, coils, 1);
    case E::DiscreteInput:
        return !steel && inRanges(address, discrete, 1);
    case E::HoldingRegister:
        return steel ? inRanges(address, holdingSteel, 2) : inRanges(address, holding, 1);
    case E::InputRegister:
        return steel ? inRanges(address, inputSteel, 2) : inRanges(address, input, 1);
    default:
        return false;
    }
}

// Returns a pointer into the static table, which stays valid and is not owned by the caller, or
// nullptr if the function is unknown, the address is outside the edition's window or no item
// starts there.
const tExtLookupRegisters* cExtModbusLookup::resolve(uint16_t address, int function, int edition)
{
    // This also stops unknown functions, so the area used below is a real one.
    if (!inWindow(address, function, edition))
        return nullptr;
    const int area = areaOfFunction(function);
    ensureBuilt();
    // Coils come first in the table; the other areas are searched from the
    // end of the coils on, skipping entries of other areas. Within an area
    // addresses ascend, so the scan stops at the first larger one.
    for (int i = firstIndex(area); i < numLookupRegisters; ++i) {
        const E& e = s_table[i];
        if (e.area != area)
            continue;
        // Only an item's first register matches. Holding address 1 is the second half of
        // "ipAddress": the scan passes 0, meets "maskIP" at 2 and gives up.
        if (e.address == address)
            return &e;
        if (e.address > address)
            return nullptr;
    }
    return nullptr;
}
