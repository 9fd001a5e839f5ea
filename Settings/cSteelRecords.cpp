/*
 * Converts single steel inputs and single technologies to JSON objects and back, addressed by
 * index. An input holds a pointer into steelTech, so its record carries the technology's number
 * and unpacking turns that number back into an address. The float fields of a technology go
 * through one table that both directions walk, which keeps the written and the read keys
 * identical. Every function checks its index before it touches an entry.
 */
#include "Settings/cSteelRecords.h"

#include "Channels/cSteel.h"
#include "Core/registry.h"
#include "Settings/cFileManager.h"

#include <QJsonArray>

namespace {

// The thirteen numbers of a technology in the order of the record.
struct NumberField
{
    const char* key;
    float typeSteelTech::*field;
};

// A row added here is both written and read. A key renamed here no longer matches the files
// already saved, and its field then reads as 0.
const NumberField numberFields[] = {
    { "Crystallization", &typeSteelTech::Crystallization },
    { "TimeSquareTemp", &typeSteelTech::TimeSquareTemp },
    { "RangeTemp", &typeSteelTech::RangeTemp },
    { "TimeMeasureTemp", &typeSteelTech::TimeMeasureTemp },
    { "LowTemp", &typeSteelTech::LowTemp },
    { "HiTemp", &typeSteelTech::HiTemp },
    { "TimeSquareEDS", &typeSteelTech::TimeSquareEDS },
    { "RangeEDS", &typeSteelTech::RangeEDS },
    { "TimeMeasureEDS", &typeSteelTech::TimeMeasureEDS },
    { "MassCoeff", &typeSteelTech::MassCoeff },
    { "FinalOx", &typeSteelTech::FinalOx },
    { "Assimilation", &typeSteelTech::Assimilation },
    { "MassMelting", &typeSteelTech::MassMelting },
};

constexpr int relayPlaces = 4;

bool isTechIndex(int index)
{
    return index >= 0 && index < steelTechCount;
}

} // namespace

QJsonObject cSteelRecords::packSteelSettings(int index)
{
    if (index < 0 || index >= listSteel.size())
        return {};
    const cSteel* steel = listSteel.at(index);
    QJsonArray relays;
    for (int k = 0; k < relayPlaces; ++k)
        relays.append(int(steel->relays[k]));
    return QJsonObject { { QStringLiteral("Relays"), relays },
        { QStringLiteral("NumTech"), int(steel->technology->NumTech) },
        { QStringLiteral("NumSmelt"), int(steel->numSmelt) } };
}

bool cSteelRecords::unpackSteelSettings(int index, const QJsonObject& record)
{
    if (index < 0 || index >= listSteel.size())
        return false;
    // A number outside the twelve would leave the input without a technology.
    const int numTech = record.value(QLatin1String("NumTech")).toInt();
    // An absent or non-numeric "NumTech" reads as 0, which passes and selects the first
    // technology. The check stands before the first assignment, so a refused record leaves the
    // input whole.
    if (!isTechIndex(numTech))
        return false;
    cSteel* steel = listSteel.at(index);
    steel->numSmelt = quint16(record.value(QLatin1String("NumSmelt")).toInt());
    steel->technology = &steelTech[numTech];
    const QJsonValue relays = record.value(QLatin1String("Relays"));
    // Without "Relays" the input keeps its four values. A shorter array sets only the places it
    // has: two elements change relays 0 and 1 and leave 2 and 3.
    if (!relays.isUndefined()) {
        const QJsonArray a = relays.toArray();
        for (int k = 0; k < relayPlaces && k < a.size(); ++k)
            steel->relays[k] = qint8(a.at(k).toInt());
    }
    return true;
}

QJsonObject cSteelRecords::packSteelTechnologies(int index)
{
    if (!isTechIndex(index))
        return {};
    const typeSteelTech& tech = steelTech[index];
    QJsonObject o { { QStringLiteral("NumTech"), int(tech.NumTech) },
        { QStringLiteral("Name"), steelTechName(tech) },
        { QStringLiteral("TermoCouple"), int(tech.TermoCouple) },
        { QStringLiteral("SensorActivity"), int(tech.SensorActivity) } };
    // Widening a float to double is exact, so the cast back in unpackSteelTechnologies() can
    // restore the same number.
    for (const NumberField& n : numberFields)
        o.insert(QLatin1String(n.key), double(tech.*n.field));
    return o;
}

bool cSteelRecords::unpackSteelTechnologies(int index, const QJsonObject& record)
{
    if (!isTechIndex(index))
        return false;
    typeSteelTech& tech = steelTech[index];
    setSteelTechName(tech, record.value(QLatin1String("Name")).toString());
    tech.TermoCouple = quint8(record.value(QLatin1String("TermoCouple")).toInt());
    tech.SensorActivity = qint32(record.value(QLatin1String("SensorActivity")).toInt());
    for (const NumberField& n : numberFields)
        tech.*n.field = float(record.value(QLatin1String(n.key)).toDouble());
    return true;
}
