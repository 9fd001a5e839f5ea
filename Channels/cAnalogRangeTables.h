#pragma once

#include <QString>
#include <QStringList>

// The choice lists of an analog input: voltage ranges, thermocouple and
// resistance-thermometer types and display precisions, each entry a board
// code and a name, in list order. A position picks an entry; its code is the
// range code ("Diapason") the input sends to the module, the position itself
// is the sub-range ("SubDiapason"). Fixed tables, built before any window;
// any thread may read them.
class cAnalogRangeTables
{
public:
    struct Entry
    {
        int code;
        const char* name; // UTF-8
    };

    static int voltageCount();
    static int thermocoupleCount();
    static int resistanceCount();
    static int precisionCount();
    // The entry at a position; null outside the table.
    static const Entry* voltage(int position);
    static const Entry* thermocouple(int position);
    static const Entry* resistance(int position);
    static const Entry* precision(int position);
    // The names in table order, for the dialog's lists.
    static QStringList voltageNames();
    static QStringList thermocoupleNames();
    static QStringList resistanceNames();
    static QStringList precisionNames();
    static QStringList currentNames();
    // The range code for a chosen position of a signal type (1 current,
    // 2 voltage, 3 thermocouple, 4 resistance thermometer); -1 when the
    // position has no entry. Current and other types give the position.
    static int rangeCode(int signalType, int position);
    // The position of the first precision whose code is the argument, else 0.
    static int getIndexTablePrecisions(int code);
};
