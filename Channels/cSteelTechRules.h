#pragma once

#include "Core/typeSteelTech.h"

#include <QJsonObject>
#include <QString>

// The limits of a technology as the steel settings dialog edits it, for every
// writer that is not the dialog too (the PC link): the thirteen number fields
// with their ranges, steps and decimals, the thermocouple picker, the oxygen
// probe and the span of the measuring range (400 to 800 °C between the lower
// and the upper limit).
class cSteelTechRules
{
public:
    cSteelTechRules() = delete;

    struct NumberField
    {
        const char* key; // the record's key and the typeSteelTech field's name
        const char* widget; // the dialog's number field
        float typeSteelTech::*field;
        double low;
        double high;
        double step;
        int decimals;
    };
    static constexpr int numberFieldCount = 13;
    static const NumberField numberFields[numberFieldCount];

    static constexpr double minSpan = 400;
    static constexpr double maxSpan = 800;

    // HiTemp - LowTemp in double, rounded to a float, within 400..800.
    static bool spanAccepted(double low, double high);
    // Picker position 0, 1, 2 -> code 0, 3, 4 and back (3 -> 1, 4 -> 2,
    // every other code -> 0, "Тип S").
    static int thermocoupleCode(int position);
    static int thermocouplePosition(int code);
    // A value as its number field shows it: bounded to the range, rounded to
    // the decimals.
    static double shown(const NumberField& f, double value);
    // The text of the name field as stored: at most 16 characters, then at most
    // 19 bytes of UTF-8 cut at a character boundary.
    static QString storedName(const QString& text);
    static constexpr int nameCharacters = 16;

    // A technology record from outside (the 17 keys of packSteelTechnologies)
    // checked as the dialog would accept it: every number present and within
    // its field's range, the thermocouple code 0, 3 or 4, the probe 0 or 1,
    // a text name and the span within 400..800. *why names the first fault.
    static bool acceptable(const QJsonObject& record, QString* why = nullptr);
    // An input record from outside ("Relays", "NumTech", "NumSmelt"): NumTech
    // 0..11, NumSmelt 1..999, four relays each negative (none, down to -128) or below relayCount.
    static bool acceptableInput(const QJsonObject& record, int relayCount, QString* why = nullptr);
};
