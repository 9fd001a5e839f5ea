#pragma once

#include <QObject>
#include <QString>

// Type codes of a register descriptor.
enum RegisterType : unsigned char {
    RegNone = 0,
    RegInt16 = 1,
    RegInt32 = 2,
    RegFloat = 3,
    RegBlock = 4
};

// Access codes; the bus worker looks at the low two bits only.
enum RegisterAccess : unsigned char {
    AccessAny = 0,
    AccessRead = 1,
    AccessWrite = 2,
    AccessReadWrite = 3
};

// One register of the slot-module map.
struct tLookupRegisters
{
    unsigned short offset;
    QString name;
    unsigned char type;
    unsigned char size; // bytes: 2, 4, 12, 32 or 128
    unsigned char access;
};

// The slot-module register map: the internal-bus protocol. Every producer of
// bus requests names registers through it; the module simulator answers the
// same table.
extern const tLookupRegisters g_stLookupRegisters[];
extern const int g_numLookupRegisters;

// Lookups over the map. The index is built once (by initMap, or by the first
// lookup) and only read afterwards, so lookups are safe from any thread.
//
// g_stLookupRegisters (443 tLookupRegisters) and cRegistersMap (static lookups
// by name and by address). The index is built once, thread-safely, by initMap()
// or the first lookup, and never changed: lookups take no lock.
class cRegistersMap : public QObject
{
    Q_OBJECT
public:
    cRegistersMap() = delete;

    static void initMap();
    static unsigned short getOffsetByName(const QString& name);
    static unsigned char getSizeByName(const QString& name);
    static unsigned char getSizeByOffset(unsigned short offset);
    static QString getNameByOffset(unsigned short offset);
    static tLookupRegisters getDpByOffset(unsigned short offset);
};
