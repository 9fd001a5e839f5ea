/*
 * Works out what a screen shows for one cSteel state as plain data, leaving the widgets to the
 * caller. screen() starts from the Keep defaults of Screen, sets the lamps from steelStatus and
 * the texts from phase, and formats the values with the two text helpers. No state is kept between
 * calls, so the functions can be called in any order.
 */
#include "Grafika/Models/cSteelScreenRules.h"

#include <cmath>

namespace {

bool isEnd(int s)
{
    return (s >= 3 && s <= 8) || s == 11 || s == 12;
}

} // namespace

cSteelScreenRules::Screen cSteelScreenRules::screen(const cSteel::State& s)
{
    Screen out;
    const int status = s.steelStatus;
    if (status == 0 || status == 9) {
        out.ready = out.inWork = out.end = Lamp::Off;
    } else if (status == 1 || status == 2 || isEnd(status)) {
        out.ready = status == 1 ? Lamp::On : Lamp::Off;
        out.inWork = status == 2 ? Lamp::On : Lamp::Off;
        out.end = isEnd(status) ? Lamp::On : Lamp::Off;
    }
    out.tempEnabled = !(status == 0 || status == 3 || status == 9);
    out.oxEnabled = s.technology.SensorActivity != 0;

    if (s.phase == 0 || s.phase == 2) {
        out.valuesTouched = true;
        out.temp = valueText(s.tempSquare);
        out.ox = valueText(s.oxActivity);
        out.carbon = valueText(s.carbon);
        out.emf = valueText(s.primaryActivity);
        out.al = valueText(s.massAl);
        out.timeText = measureTimeText(s.tempSquare, s.measureTime);
        out.time = out.timeText.isEmpty() ? TimeText::Clear : TimeText::Set;
    } else if (s.phase == 1) {
        out.valuesTouched = true;
        const QString none = QStringLiteral("NaN");
        out.temp = valueText(s.tempSquare);
        out.ox = out.carbon = out.emf = out.al = none;
    }
    return out;
}

cSteelScreenRules::ButtonStyle cSteelScreenRules::buttonStyle(int status)
{
    if (status == 1)
        return ButtonStyle::Ready;
    if (status == 2)
        return ButtonStyle::Measuring;
    return ButtonStyle::Other;
}

QString cSteelScreenRules::valueText(float value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    return QString::number(double(value), 'g', 6);
}

QString cSteelScreenRules::measureTimeText(float value, const QDateTime& time)
{
    if (std::isnan(value))
        return QString();
    return time.toString(QStringLiteral("dd.MM.yy hh:mm:ss"));
}

int cSteelScreenRules::smeltFontSize(int characters)
{
    // 5 characters give 20 (20.6 cut), 10 give 8, and 23 or more give 0.
    return int(48.453 * std::exp(-0.171 * characters));
}
