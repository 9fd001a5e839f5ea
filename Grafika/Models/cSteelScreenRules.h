#pragma once

#include "Channels/cSteel.h"

#include <QString>

// What the steel main screen shows for one input, without widgets: the three
// state lamps, the borders of the temperature and oxidation values, the value
// and time texts by phase, the style of an input button, the melt number's
// font size (the "SteelValues" message for the PC is the PC link's).
class cSteelScreenRules
{
public:
    cSteelScreenRules() = delete;

    enum class Lamp { Off, On, Keep };
    enum class TimeText { Keep, Clear, Set };
    enum class ButtonStyle { Ready, Measuring, Other };

    struct Screen
    {
        Lamp ready = Lamp::Keep; // "Г"
        Lamp inWork = Lamp::Keep; // "И"
        Lamp end = Lamp::Keep; // "К"
        bool tempEnabled = true; // green border; red when disabled
        bool oxEnabled = false; // green border; black when disabled
        bool valuesTouched = false; // false: every value keeps its text
        QString temp, ox, carbon, emf, al;
        TimeText time = TimeText::Keep;
        QString timeText;
    };

    static Screen screen(const cSteel::State& s);
    static ButtonStyle buttonStyle(int status);
    // "NaN" or the number with 6 significant digits.
    static QString valueText(float value);
    // Empty for a NaN value, else "dd.MM.yy hh:mm:ss".
    static QString measureTimeText(float value, const QDateTime& time);
    // 48.453 * e^(-0.171 n), cut to an integer, for a text of n characters.
    static int smeltFontSize(int characters);
};
