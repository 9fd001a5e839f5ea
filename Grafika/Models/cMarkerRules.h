#pragma once

#include "Access/cExpertAccess.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVector>

// The rules of the marker archive screen and the marker entry dialog, without
// widgets: which buttons a state enables, the next marker's number and row,
// stepping through the shown rows, the period filter, and the marker line.
class cMarkerRules
{
public:
    cMarkerRules() = delete;

    static constexpr int maxMarkers = 300; // lines the archive keeps
    static constexpr int maxId = 999;

    struct Enabling
    {
        bool add = false;
        bool change = false;
        bool remove = false;
        bool wholeList = false; // the "ОБЩИЙ СПИСОК" box
        bool navigate = false; // "ВВЕРХ", "ВНИЗ", "ПОКАЗАТЬ"
    };
    static Enabling enabling(int rows, bool expertMode, bool wholeListMode);

    // Editing is unlocked for a user holding the six right bits 1 to 32.
    static bool isExpert(unsigned rights)
    {
        return (rights & cExpertAccess::rightsAll) == cExpertAccess::rightsAll;
    }

    // An "ID" cell as a number; 0 when it is not a decimal integer.
    static int idOf(const QString& cell);
    // "hh:mm:ss" and "dd.MM.yyyy" as one moment (invalid when either is not).
    static QDateTime stampOf(const QString& time, const QString& date);

    struct AddPlan
    {
        bool idsExhausted = false; // the last marker holds 999: nothing is added
        int id = 1;
        int index = 0; // the request's index: the rows listed
        int lineAfterReload = 0; // the new marker's row after the writer ran
    };
    static AddPlan planAdd(int rows, const QString& lastIdCell);

    // The next shown row above (up) or below the current one, wrapping from
    // the first shown row to the last and back; the current row when no other
    // row is shown or it is the only one.
    static int step(int current, const QVector<bool>& shown, bool up);

    // Which rows a period shows: both bounds belong to it. A row without a
    // valid time stamp lies in no period.
    static QVector<bool> shownInPeriod(
        const QVector<QDateTime>& stamps, const QDateTime& start, const QDateTime& finish);

    // A number field's value as a marker stores it: whole numbers of up to 15
    // digits as plain digits, larger ones in exponent form.
    static QString numberText(double value);

    // The compact JSON line of one marker: "ID" as a decimal string, "T",
    // "D" and "F<n>" for each field number n (1 to 4) in `fields`.
    static QString markerLine(
        int id, const QString& time, const QString& date, const QMap<int, QString>& fields);
};
