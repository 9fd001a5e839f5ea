#pragma once

#include <QtGlobal>

// One steel measurement technology: the parameters with which a STEEL module
// measures one kind of melt. A plain record; the field names are also the keys
// of the steel settings file and of the PC link.
struct typeSteelTech
{
    quint8 NumTech; // 0..11, equals the index in steelTech
    quint8 TermoCouple; // 0 type S, 3 type B, 4 type A1
    qint32 SensorActivity; // 0 none, 1 CELOX
    float Crystallization; // °C
    float TimeSquareTemp; // s
    float RangeTemp; // °C
    float TimeMeasureTemp; // s
    float LowTemp; // °C
    float HiTemp; // °C
    float TimeSquareEDS; // s
    float RangeEDS; // mV
    float TimeMeasureEDS; // s
    float MassCoeff;
    float FinalOx; // ppm
    float Assimilation; // %
    float MassMelting; // t
    char Name[20]; // UTF-8, NUL-terminated
};

constexpr int steelTechCount = 12;

// The factory technologies, copied into steelTech by the steel edition's start-up.
extern const typeSteelTech defTech[steelTechCount];

class QString;

// The technology name as text: the Name bytes up to the terminating zero.
QString steelTechName(const typeSteelTech& tech);
// Stores a name in the 20-byte field: cut after the last whole UTF-8 character
// that fits in 19 bytes (a Cyrillic letter takes two), zero-filled behind it.
void setSteelTechName(typeSteelTech& tech, const QString& name);
