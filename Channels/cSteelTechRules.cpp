/*
 * Checks steel technology and input records from JSON against fixed limits, and brings single
 * values into the form the settings dialog shows. One table of number fields supplies the ranges,
 * so a changed limit there reaches the record check and the display rounding together. The two
 * record checks only judge: they stop at the first fault, write a reason if the caller passed a
 * pointer, and leave that text untouched on success. Nothing here keeps state between calls.
 */
#include "Channels/cSteelTechRules.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

// Rows are positional and must stay as many as numberFieldCount, because a shorter list would
// leave zeroed rows that acceptable() still visits.
const cSteelTechRules::NumberField cSteelTechRules::numberFields[numberFieldCount] = {
    { "TimeSquareTemp", "steel_dSt", &typeSteelTech::TimeSquareTemp, 0.5, 8, 0.5, 1 },
    { "RangeTemp", "steel_dt", &typeSteelTech::RangeTemp, 1, 20, 1, 0 },
    { "TimeMeasureTemp", "steel_tPt", &typeSteelTech::TimeMeasureTemp, 1, 16, 0.5, 1 },
    { "LowTemp", "steel_LPtl", &typeSteelTech::LowTemp, 300, 1710, 10, 0 },
    { "HiTemp", "steel_LPth", &typeSteelTech::HiTemp, 700, 2510, 10, 0 },
    { "TimeSquareEDS", "steel_dSE", &typeSteelTech::TimeSquareEDS, 0.5, 8, 0.5, 1 },
    { "RangeEDS", "steel_dE", &typeSteelTech::RangeEDS, 2, 48, 2, 0 },
    { "TimeMeasureEDS", "steel_tPE", &typeSteelTech::TimeMeasureEDS, 1.5, 9, 0.5, 1 },
    { "Crystallization", "steel_b1", &typeSteelTech::Crystallization, 1300, 1600, 1, 0 },
    { "MassCoeff", "steel_b2", &typeSteelTech::MassCoeff, 30, 99, 1, 0 },
    { "FinalOx", "steel_O", &typeSteelTech::FinalOx, 0, 50, 1, 0 },
    { "Assimilation", "steel_Y", &typeSteelTech::Assimilation, 10, 100, 1, 0 },
    { "MassMelting", "steel_G", &typeSteelTech::MassMelting, 10, 400, 1, 0 },
};

bool cSteelTechRules::spanAccepted(double low, double high)
{
    // Narrowing to float absorbs tiny excesses: a difference of 800.00001 becomes 800 and passes.
    const float span = float(high - low);
    // Both comparisons are false for NaN, so it needs its own test to be refused.
    return !(span < float(minSpan) || span > float(maxSpan)) && !std::isnan(span);
}

int cSteelTechRules::thermocoupleCode(int position)
{
    return position == 1 ? 3 : position == 2 ? 4 : 0;
}

int cSteelTechRules::thermocouplePosition(int code)
{
    return code == 3 ? 1 : code == 4 ? 2 : 0;
}

double cSteelTechRules::shown(const NumberField& f, double value)
{
    if (std::isnan(value))
        value = f.low;
    // Bounding comes before rounding; the table's limits already fit their decimals, so rounding
    // cannot leave the range. With one decimal 2.26 becomes 2.3: the step is not applied.
    value = qBound(f.low, value, f.high);
    const double scale = std::pow(10.0, f.decimals);
    return std::round(value * scale) / scale;
}

QString cSteelTechRules::storedName(const QString& text)
{
    // The round trip through a scratch record applies the byte limit as well: 16 Cyrillic letters
    // take 32 bytes in UTF-8, so only 9 of them (18 bytes) remain.
    typeSteelTech t {};
    setSteelTechName(t, text.left(nameCharacters));
    return steelTechName(t);
}

bool cSteelTechRules::acceptable(const QJsonObject& record, QString* why)
{
    auto refuse = [why](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    for (const NumberField& f : numberFields) {
        const QJsonValue v = record.value(QLatin1String(f.key));
        if (!v.isDouble())
            return refuse(QLatin1String(f.key) + QStringLiteral(" missing"));
        const double x = v.toDouble();
        if (!(x >= f.low && x <= f.high))
            return refuse(QLatin1String(f.key) + QStringLiteral(" out of range"));
    }
    const QJsonValue tc = record.value(QLatin1String("TermoCouple"));
    // Compared as doubles, so 3.5 is refused instead of being cut to 3.
    if (!tc.isDouble() || (tc.toDouble() != 0 && tc.toDouble() != 3 && tc.toDouble() != 4))
        return refuse(QStringLiteral("TermoCouple"));
    const QJsonValue probe = record.value(QLatin1String("SensorActivity"));
    if (!probe.isDouble() || (probe.toDouble() != 0 && probe.toDouble() != 1))
        return refuse(QStringLiteral("SensorActivity"));
    if (!record.value(QLatin1String("Name")).isString())
        return refuse(QStringLiteral("Name"));
    // Comes last because it relies on both limits being present numbers. Their own ranges would
    // still allow 300 with 2510, a span of 2210.
    if (!spanAccepted(record.value(QLatin1String("LowTemp")).toDouble(),
            record.value(QLatin1String("HiTemp")).toDouble()))
        return refuse(QStringLiteral("span"));
    return true;
}

bool cSteelTechRules::acceptableInput(const QJsonObject& record, int relayCount, QString* why)
{
    auto refuse = [why](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    const QJsonValue tech = record.value(QLatin1String("NumTech"));
    // The floor comparison refuses fractions such as 2.5, which cannot be an index.
    if (!tech.isDouble() || tech.toDouble() < 0 || tech.toDouble() >= steelTechCount
        || tech.toDouble() != std::floor(tech.toDouble()))
        return refuse(QStringLiteral("NumTech"));
    const QJsonValue smelt = record.value(QLatin1String("NumSmelt"));
    if (!smelt.isDouble() || !(smelt.toDouble() >= 1 && smelt.toDouble() <= 999))
        return refuse(QStringLiteral("NumSmelt"));
    const QJsonValue relays = record.value(QLatin1String("Relays"));
    if (!relays.isArray() || relays.toArray().size() != 4)
        return refuse(QStringLiteral("Relays"));
    for (const QJsonValue r : relays.toArray()) {
        // The lower bound is the smallest value a qint8 relay number can hold.
        if (!r.isDouble() || r.toDouble() < -128 || r.toDouble() >= relayCount)
            return refuse(QStringLiteral("Relays"));
    }
    return true;
}
