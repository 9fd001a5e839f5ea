#pragma once

#include <QString>
#include <QStringList>

// The one reading of a stored "Parity" (slave and master RS-485 lines, the
// settings file, the PC link and the Modbus register): 0 none with two stop
// bits, 1 odd, 2 even, each with one stop bit. The pages list their items in
// index order from labels(), so what the operator picks is what the drivers
// open.
class cSerialParity
{
public:
    cSerialParity() = delete;

    static constexpr int count = 3;
    static bool isValid(int parity) { return parity >= 0 && parity < count; }
    // libmodbus's parity letter ('N', 'O', 'E'); 0 for an unknown value.
    static char letter(int parity);
    static int stopBits(int parity) { return parity == 0 ? 2 : 1; }
    // "НЕТ", "НЕЧЕТН.", "ЧЁТН." in index order.
    static QStringList labels();
};
