/*
 * Maps a stored parity number to the driver's letter and the operator's label, both by the same
 * index.
 */
#include "Core/cSerialParity.h"

char cSerialParity::letter(int parity)
{
    switch (parity) {
    case 0:
        return 'N';
    case 1:
        return 'O';
    case 2:
        return 'E';
    }
    return 0;
}

QStringList cSerialParity::labels()
{
    return { QStringLiteral("НЕТ"), QStringLiteral("НЕЧЕТН."), QStringLiteral("ЧЁТН.") };
}
