#pragma once

#include "ExtModbus/ExtModbusTypes.h"

#include <QByteArray>
#include <QString>

#include <iterator>

struct tExtLookupRegisters;
class ModbusSlaveWorker;

// One item of the map as a family holds it: the instance number (0 for an
// item without one), what follows it in the name, and the item's size in
// bytes.
struct tSlaveItem
{
    QString name;
    int n = 0;
    QString suffix;
    QByteArray item; // the suffix (an unnumbered item: its name) for the rows
    int size = 0;
};

class cSlaveWrite;

// A family row: the suffix (or whole name) it serves with its getter and
// setter, and optionally the values it takes at all (a value it refuses is
// answered as an illegal value and reaches no object). Register, type and
// access class are the map's (cExtModbusLookup).
template <typename Get, typename Set> struct tSlaveRow
{
    const char* suffix;
    Get get;
    Set set;
    bool (*takes)(const cSlaveWrite&) = nullptr;
};

// Whether the row refuses the value (it reaches no object then).
template <typename Row, typename Value> bool refuses(const Row* row, const Value& value)
{
    return row && row->takes && !row->takes(value);
}

// The family's row for the item, null for none.
template <typename Rows>
auto slaveRow(const Rows& rows, const QByteArray& item) -> decltype(&*std::begin(rows))
{
    for (const auto& row : rows)
        if (item == row.suffix)
            return &row;
    return nullptr;
}

// One family of the slave's items: which map items are its own and how it
// reads and writes them. A read runs in the engine's thread; so does a
// write, which hands changes of live objects to the GUI thread
// (cSlaveObjects).
class cSlaveItemFamily
{
public:
    // The result of claim().
    enum Claim { NotMine, Skipped, Read, ReadWrite };
    // The result of write(): done (or nothing to do), a value the item does
    // not take, or taken but its settings file not saved (the live object
    // then keeps the value the file holds).
    enum Written { Done, Refused, NotSaved };

    explicit cSlaveItemFamily(ModbusSlaveWorker& handler)
        : m_handler(handler)
    {
    }
    virtual ~cSlaveItemFamily() = default;
    cSlaveItemFamily(const cSlaveItemFamily&) = delete;
    cSlaveItemFamily& operator=(const cSlaveItemFamily&) = delete;

    // Whether the map item is the family's, and what it serves of it in the
    // edition (steel or standard); fills in item.
    virtual Claim claim(const tExtLookupRegisters& entry, bool steel, tSlaveItem* item) const = 0;
    // A read refresh begins.
    virtual void startRefresh() { }
    // Writes the item's bytes at data (at most its size).
    virtual void read(const tSlaveItem& item, unsigned char* data) = 0;
    // Takes the item's new bytes from data.
    virtual Written write(const tSlaveItem& item, const tModbusBuffer& data) = 0;

protected:
    ModbusSlaveWorker& handler() const { return m_handler; }
    // "analogInChan12Status" with prefix "analogInChan": n 12, suffix "Status".
    // At most maxDigits digits form the number; false without one.
    static bool splitName(const QString& name, const char* prefix, int maxDigits, tSlaveItem* item);
    static bool isWritable(const tExtLookupRegisters& entry);

private:
    ModbusSlaveWorker& m_handler;
};
