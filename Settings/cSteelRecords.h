#pragma once

#include <QJsonObject>

// The JSON forms of one steel input ("Relays", "NumTech", "NumSmelt") and of
// one technology (its seventeen fields), as the steel settings file and the PC
// link's "SteelSettings" carry them. No key is required: an absent one reads
// as 0, 0.0 or the empty text. The functions take no lock: callers hold
// mListSteel around them (it guards the inputs and the technologies alike).
class cSteelRecords
{
public:
    cSteelRecords() = delete;

    // The empty object for an index outside listSteel.
    static QJsonObject packSteelSettings(int index);
    // False, nothing changed, for an index outside listSteel or a "NumTech"
    // that names none of the twelve technologies.
    static bool unpackSteelSettings(int index, const QJsonObject& record);

    // The empty object for an index outside 0..11.
    static QJsonObject packSteelTechnologies(int index);
    // False for an index outside 0..11. "NumTech" is not read; a "Name" longer
    // than the field's 19 bytes of UTF-8 is cut at a character boundary.
    static bool unpackSteelTechnologies(int index, const QJsonObject& record);
};
