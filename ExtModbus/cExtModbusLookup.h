#pragma once

#include <QMutex>

#include <cstdint>

// The slave's register map: one entry per Modbus item, in table order (coils,
// discrete inputs, holding registers, input registers; ascending addresses
// within an area). Addresses, widths, word and byte order and access classes
// are what external masters are configured against; never reorder.
struct tExtLookupRegisters
{
    enum Area : uint8_t { DiscreteInput = 0, Coil = 1, InputRegister = 2, HoldingRegister = 3 };
    enum DataType : uint8_t { Bit = 0, UInt16 = 1, UInt32 = 2, Float = 3, Text = 4 };

    uint16_t address; // protocol address (0-based) of the first register, coil or input
    uint8_t area;
    // Whether the item's new bytes (image layout) may be taken; a write a check
    // refuses is answered with exception 03 and changes nothing.
    bool (*check)(const tExtLookupRegisters*, const void*);
    uint64_t offset; // byte offset in g_extModbusDataStorage
    const char* name;
    uint8_t type;
    uint8_t size; // bytes; a register item covers size / 2 registers, a bit item one
    uint8_t access; // 0 free, 1 writes at level 63 only, 2 level 255 only

    // Registers, coils or inputs the item covers.
    int width() const { return area == Coil || area == DiscreteInput ? 1 : size / 2; }
};

bool mbExtRegRwCheckFunc(const tExtLookupRegisters* entry, const void* data);

constexpr int numLookupRegisters = 2675;
constexpr int extModbusDataStorageSize = 26226;

extern const tExtLookupRegisters (&g_extModbusLookupRegisters)[numLookupRegisters];
// The register image shared by both slave engines; guarded by mExtModbus.
extern unsigned char g_extModbusDataStorage[extModbusDataStorageSize];
extern QMutex mExtModbus;

// Lookups over the map. The table is built once, before the first lookup
// returns, and never changed: lookups take no lock.
//
// cExtModbusLookup (cExtModbusLookup.h): the map g_extModbusLookupRegisters
// (2675 tExtLookupRegisters: 48 coils, 80 discrete inputs, 2004 holding, 543
// input registers, table order = image order), built once by the first lookup
// and never changed (lookups take no lock); resolve(address, function, edition)
// applies the address windows per function code and edition. The register image
// g_extModbusDataStorage (26 226 bytes) and its lock mExtModbus (a leaf, held
// only while bytes are copied between the image and a request's own mapping,
// never while an answer is sent or the handler runs) are shared by both
// engines. Register k of an item is image bytes 2k + 256 * 2k+1 (32-bit and
// floats low word first).
class cExtModbusLookup
{
public:
    static const tExtLookupRegisters* table();
    // Index of the entry with this name, -1 when there is none.
    static int indexOf(const char* name);
    static int indexOf(const QString& name);
    // Where the search for an area may start: 0 for coils, the number of
    // coils for every other area.
    static int firstIndex(int area);
    static int countOf(int area);
    // The area a function code addresses, -1 for none.
    static int areaOfFunction(int function);
    // The entry starting at this address, inside the window of the function
    // code and edition (0 standard, 1 steel); null when it names nothing.
    static const tExtLookupRegisters* resolve(uint16_t address, int function, int edition);
    // True when the address lies inside the window of the function and edition.
    static bool inWindow(uint16_t address, int function, int edition);
};
