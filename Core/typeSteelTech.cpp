/*
 * Holds the constant table of built-in steel technologies and converts the fixed-size name field
 * of a record to and from text. Both conversions work on whatever record the caller passes. The
 * writer leaves at least one zero byte at the end of the field, and the reader stops at the first
 * zero.
 */
#include "Core/typeSteelTech.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstring>

// Shared by all rows: crystallization 1535, plateau 2 s / 10 °C, EMF plateau
// 2 s / 30 mV / 8 s, carbon coefficient 80, final oxidation 20, assimilation
// 100 %, melt mass 100 t.
const typeSteelTech defTech[steelTechCount] = {
    { 0, 3, 0, 1535, 2, 10, 5, 1300, 1800, 2, 30, 8, 80, 20, 100, 100, "Group 1" },
    { 1, 3, 1, 1535, 2, 10, 7, 1300, 1800, 2, 30, 8, 80, 20, 100, 100, "Group 2" },
    { 2, 3, 1, 1535, 2, 10, 7, 1300, 1800, 2, 30, 8, 80, 20, 100, 100, "Group 3" },
    { 3, 0, 0, 1535, 2, 10, 5, 1100, 1700, 2, 30, 8, 80, 20, 100, 100, "Group 4" },
    { 4, 0, 0, 1535, 2, 10, 5, 1100, 1700, 2, 30, 8, 80, 20, 100, 100, "Group 5" },
    { 5, 4, 0, 1535, 2, 10, 5, 1500, 2200, 2, 30, 8, 80, 20, 100, 100, "Group 6" },
    { 6, 3, 0, 1535, 2, 10, 7, 1300, 1800, 2, 30, 8, 80, 20, 100, 100, "Group 7" },
    { 7, 3, 0, 1535, 2, 10, 7, 1300, 1800, 2, 30, 8, 80, 20, 100, 100, "Group 8" },
    { 8, 3, 0, 1535, 2, 10, 7, 1300, 1800, 2, 30, 8, 80, 20, 100, 100, "Group 9" },
    { 9, 3, 0, 1535, 2, 10, 7, 1300, 1800, 2, 30, 8, 80, 20, 100, 100, "Group 10" },
    { 10, 3, 0, 1535, 2, 10, 7, 1300, 1800, 2, 30, 8, 80, 20, 100, 100, "Group 11" },
    { 11, 3, 0, 1535, 2, 10, 7, 1300, 1800, 2, 30, 8, 80, 20, 100, 100, "Group 12" },
};

QString steelTechName(const typeSteelTech& tech)
{
    // The count is bounded by the array, so a field without a zero is read for its 20 bytes and no
    // further.
    return QString::fromUtf8(tech.Name, int(qstrnlen(tech.Name, sizeof(tech.Name))));
}

void setSteelTechName(typeSteelTech& tech, const QString& name)
{
    constexpr int room = int(sizeof(tech.Name)) - 1;
    QByteArray bytes;
    for (const uint codePoint : name.toUcs4()) {
        if (codePoint == 0)
            break;
        const QByteArray one = QString::fromUcs4(&codePoint, 1).toUtf8();
        // A character goes in whole or not at all: nine two-byte letters use 18 bytes, a tenth
        // would make 20 > 19, so the loop ends there.
        if (bytes.size() + one.size() > room)
            break;
        bytes += one;
    }
    std::memset(tech.Name, 0, sizeof(tech.Name));
    std::memcpy(tech.Name, bytes.constData(), size_t(bytes.size()));
}
