/*
 * Serves the fixed range, sensor and precision lists by position. Two templates do the shared
 * work: at() checks a position against its table's size and names() converts a whole table for
 * display, and the public functions each bind one of them to a table. rangeCode chooses the table
 * by signal type and turns a position into the code stored there. Row order matters as much as
 * content, since callers hold positions.
 */
#include "cAnalogRangeTables.h"

#include <iterator>

namespace {

using Entry = cAnalogRangeTables::Entry;

// The names are padded so that the unit letters line up.
const Entry tableVoltageDiapasone[] = {
    { 3, "±150 мВ" },
    { 3, "±300 мВ" },
    { 0, "0-1   В" },
    { 0, "±1    В" },
    { 1, "0-5   В" },
    { 2, "0-10  В" },
    { 2, "±10   В" },
    { 2, "±30   В" },
};

// Here and in the resistance table each code equals its row number; the voltage table differs,
// since several ranges share a code there.
const Entry tableDiapasoneTC[] = {
    { 0, "Тип S" },
    { 1, "Тип K" },
    { 2, "Тип L" },
    { 3, "Тип B" },
    { 4, "Тип А1" },
    { 5, "Тип J" },
    { 6, "Тип N" },
    { 7, "Тип T" },
    { 8, "Тип R" },
};

const Entry tableDiapasoneRTD[] = {
    { 0, "50П" },
    { 1, "100П" },
    { 2, "50М(1.426)" },
    { 3, "100М(1.426)" },
    { 4, "Pt50" },
    { 5, "Pt100" },
    { 6, "50М(1.428)" },
    { 7, "100М(1.428)" },
    { 8, "Pt500" },
    { 9, "Pt1000" },
};

// The code is the number of digits after the point.
const Entry tablePrecisions[] = {
    { 0, "X" },
    { 1, "X.X" },
    { 2, "X.XX" },
    { 3, "X.XXX" },
    { 4, "X.XXXX" },
    { 5, "X.XXXXX" },
    { 6, "X.XXXXXX" },
};

// Plain names without codes: for a current signal rangeCode returns the position itself, so
// reordering these changes the code that results.
const char* const currentRanges[] = { "0-20 мА", "4-20 мА", "0-5 мА" };

// N is deduced from the array, so the bound follows when a row is added. Negative positions are
// refused as well, which lets callers pass a "nothing chosen" index of -1.
template <size_t N> const Entry* at(const Entry (&table)[N], int position)
{
    return position >= 0 && position < int(N) ? &table[position] : nullptr;
}

template <size_t N> QStringList names(const Entry (&table)[N])
{
    QStringList list;
    for (const Entry& e : table)
        list << QString::fromUtf8(e.name);
    return list;
}

} // namespace

int cAnalogRangeTables::voltageCount()
{
    return int(std::size(tableVoltageDiapasone));
}

int cAnalogRangeTables::thermocoupleCount()
{
    return int(std::size(tableDiapasoneTC));
}

int cAnalogRangeTables::resistanceCount()
{
    return int(std::size(tableDiapasoneRTD));
}

int cAnalogRangeTables::precisionCount()
{
    return int(std::size(tablePrecisions));
}

const Entry* cAnalogRangeTables::voltage(int position)
{
    return at(tableVoltageDiapasone, position);
}

const Entry* cAnalogRangeTables::thermocouple(int position)
{
    return at(tableDiapasoneTC, position);
}

const Entry* cAnalogRangeTables::resistance(int position)
{
    return at(tableDiapasoneRTD, position);
}

const Entry* cAnalogRangeTables::precision(int position)
{
    return at(tablePrecisions, position);
}

QStringList cAnalogRangeTables::voltageNames()
{
    return names(tableVoltageDiapasone);
}

QStringList cAnalogRangeTables::thermocoupleNames()
{
    return names(tableDiapasoneTC);
}

QStringList cAnalogRangeTables::resistanceNames()
{
    return names(tableDiapasoneRTD);
}

QStringList cAnalogRangeTables::precisionNames()
{
    return names(tablePrecisions);
}

QStringList cAnalogRangeTables::currentNames()
{
    QStringList list;
    for (const char* name : currentRanges)
        list << QString::fromUtf8(name);
    return list;
}

// For signal type 2, positions 2 and 3 both give code 0, so the code alone does not identify the
// voltage range. Position 7 gives 2, and position 8 lies past the table and gives -1.
int cAnalogRangeTables::rangeCode(int signalType, int position)
{
    const Entry* e = nullptr;
    switch (signalType) {
    case 2:
        e = voltage(position);
        break;
    case 3:
        e = thermocouple(position);
        break;
    case 4:
        e = resistance(position);
        break;
    // No table is consulted here, so the position comes back unchecked, even a negative one.
    default:
        return position;
    }
    return e ? e->code : -1;
}

// Code 3 gives position 3. An unknown code such as 7 gives 0, the same answer as code 0, so the
// result is a valid position but no proof that the code was found.
int cAnalogRangeTables::getIndexTablePrecisions(int code)
{
    for (int i = 0; i < precisionCount(); ++i)
        if (tablePrecisions[i].code == code)
            return i;
    return 0;
}
