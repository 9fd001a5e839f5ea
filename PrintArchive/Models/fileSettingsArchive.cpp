/*
 * Carries the print settings between the record behind archiveSettings and a JSON file. Saving
 * runs from pack to writeFile; loading runs from readFile through the record's setters, key by
 * key. The two directions share nothing but the key names and the date and time formats, so a key
 * added or renamed in one must change in the other. Both use archiveSettings without a null test,
 * so the record must exist before either is called.
 */
#include "PrintArchive/Models/fileSettingsArchive.h"

#include "PrintArchive/Models/settingsArchive.h"
#include "Settings/cFileManager.h"

#include <QJsonDocument>
#include <QSaveFile>

namespace {

// Used for both writing and parsing; after a change here, dates in files already saved would no
// longer parse.
const QString dateFormat = QStringLiteral("dd.MM.yyyy");
// Whole seconds only: the milliseconds of a moment are lost on saving.
const QString timeFormat = QStringLiteral("hh:mm:ss");

// Joins a date and a time as the settings dialog does: the time first, then
// the date, onto an empty local date-time.
QDateTime joined(const QString& date, const QString& time)
{
    // A time text that does not parse leaves midnight of the date; a date text that does not parse
    // leaves the result invalid.
    QDateTime result;
    result.setTime(QTime::fromString(time, timeFormat));
    result.setDate(QDate::fromString(date, dateFormat));
    return result;
}

} // namespace

// The arrow legend, the page list, the tick count and the print time are not stored, so loading a
// file leaves them as they are in the record.
QJsonObject fileSettingsArchive::pack()
{
    const settingsArchive* s = archiveSettings;
    QJsonObject o;
    o[QStringLiteral("StartDate")] = s->getStartTime().date().toString(dateFormat);
    o[QStringLiteral("StartTime")] = s->getStartTime().time().toString(timeFormat);
    o[QStringLiteral("FinishDate")] = s->getFinishTime().date().toString(dateFormat);
    o[QStringLiteral("FinishTime")] = s->getFinishTime().time().toString(timeFormat);
    o[QStringLiteral("ViewPrint")] = s->getViewPrint();
    o[QStringLiteral("DecodeExcel")] = s->getDecodeExcel();
    o[QStringLiteral("PathViewPrint")] = s->getPathViewPrint();
    o[QStringLiteral("PathDecodeExcel")] = s->getPathDecodeExcel();
    o[QStringLiteral("AutoScale")] = s->getAutoScale();
    o[QStringLiteral("StepGridX")] = s->getStepGridX();
    o[QStringLiteral("RangePageX")] = s->getRangePageX();
    // Stored as the enum's number, so renumbering UnitsTime would change the meaning of saved
    // files.
    o[QStringLiteral("TypeUnitsX")] = int(s->getTypeUnitsX());
    o[QStringLiteral("NameAxisX")] = s->getNameAxisX();
    o[QStringLiteral("StepGridY")] = s->getStepGridY();
    o[QStringLiteral("LowerLimitY")] = s->getLowerLimitY();
    o[QStringLiteral("UpperLimitY")] = s->getUpperLimitY();
    o[QStringLiteral("NameAxisY")] = s->getNameAxisY();
    o[QStringLiteral("FixBreak")] = s->getFixBreak();
    o[QStringLiteral("ValueBreak")] = s->getValueFixBreak();
    o[QStringLiteral("Location")] = s->getNameLocation();
    o[QStringLiteral("NumberLocation")] = s->getNumberLocation();
    o[QStringLiteral("Device")] = s->getNameDevice();
    o[QStringLiteral("NumberDevice")] = s->getNumberDevice();
    o[QStringLiteral("InfoDevice")] = s->getInfoDevice();
    // The key differs from the field: "Legends" holds connectedChannels, not arrowLegend.
    o[QStringLiteral("Legends")] = s->getConnectedChannels();
    o[QStringLiteral("PrintEnableTime")] = s->getPrintEnableTime();
    o[QStringLiteral("TotalTime")] = s->getTotalTime();
    o[QStringLiteral("Pagination")] = s->getPagination();
    return o;
}

int fileSettingsArchive::writeSettingsArchiveFromFile(const QString& path)
{
    return writeFile(pack(), path);
}

int fileSettingsArchive::writeFile(const QJsonObject& object, const QString& path)
{
    // Written aside and renamed, so a failed write leaves the old file whole.
    QSaveFile file(path);
    // Opens a temporary file, not the target, so returning here leaves the target untouched.
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    // The compact form keeps everything on one line, which matters because the reader takes the
    // first line alone. The result of write is not tested here: QSaveFile remembers a write error
    // and commit then fails.
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    // Only commit puts the new content in place; without it the destructor would discard what was
    // written.
    return file.commit() ? 0 : 1;
}

int fileSettingsArchive::readFile(QJsonDocument* document, const QString& path)
{
    return cFileManager::readFile(document, path);
}

int fileSettingsArchive::readSettingsArchiveFromFile(const QString& path)
{
    QJsonDocument document;
    // Reading comes before any setter, so a file that cannot be read or parsed leaves the record
    // as it was.
    const int code = readFile(&document, path);
    if (code != 0)
        return code;
    settingsArchive* s = archiveSettings;
    // A document that is an array gives an empty object here, so every key counts as missing and
    // the result is 8 with no field changed.
    const QJsonObject o = document.object();
    bool missing = false;
    // A moment needs both its keys. With "StartDate" present but "StartTime" absent, the old start
    // stays whole instead of mixing a new date with an old time. Text that is present but does not
    // parse is still stored and does not count as missing.
    auto moment
        = [&](const char* dateKey, const char* timeKey, void (settingsArchive::*set)(QDateTime)) {
              const QString d = QLatin1String(dateKey), t = QLatin1String(timeKey);
              if (o.contains(d) && o.contains(t))
                  (s->*set)(joined(o.value(d).toString(), o.value(t).toString()));
              else
                  missing = true;
          };
    // The setters only store, so a start later than the finish is accepted here and the page list
    // still describes the previous period.
    moment("StartDate", "StartTime", &settingsArchive::setStartTime);
    moment("FinishDate", "FinishTime", &settingsArchive::setFinishTime);
    // Each present key through its setter; an absent one keeps the field.
    auto take = [&](const char* key, auto assign) {
        // An absent key reads as undefined, which differs from a stored null. A null or a value of
        // the wrong type still reaches the setter as the conversion's default: the text "24" under
        // "RangePageX" becomes 0.
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            missing = true;
        else
            assign(v);
    };
    take("ViewPrint", [&](const QJsonValue& v) { s->setViewPrint(v.toBool()); });
    take("DecodeExcel", [&](const QJsonValue& v) { s->setDecodeExcel(v.toBool()); });
    take("PathViewPrint", [&](const QJsonValue& v) { s->setPathViewPrint(v.toString()); });
    take("PathDecodeExcel", [&](const QJsonValue& v) { s->setPathDecodeExcel(v.toString()); });
    take("AutoScale", [&](const QJsonValue& v) { s->setAutoScale(v.toBool()); });
    take("StepGridX", [&](const QJsonValue& v) { s->setStepGridX(v.toInt()); });
    take("RangePageX", [&](const QJsonValue& v) { s->setRangePageX(v.toInt()); });
    // The number is cast without a range test; for one outside 0 to 3, cPrintPlan::unitSeconds
    // returns 0.
    take("TypeUnitsX", [&](const QJsonValue& v) { s->setTypeUnitsX(UnitsTime(v.toInt())); });
    take("NameAxisX", [&](const QJsonValue& v) { s->setNameAxisX(v.toString()); });
    take("StepGridY", [&](const QJsonValue& v) { s->setStepGridY(v.toDouble()); });
    take("LowerLimitY", [&](const QJsonValue& v) { s->setLowerLimitY(v.toDouble()); });
    take("UpperLimitY", [&](const QJsonValue& v) { s->setUpperLimitY(v.toDouble()); });
    take("NameAxisY", [&](const QJsonValue& v) { s->setNameAxisY(v.toString()); });
    take("FixBreak", [&](const QJsonValue& v) { s->setFixBreak(v.toBool()); });
    take("ValueBreak", [&](const QJsonValue& v) { s->setValueFixBreak(v.toDouble()); });
    take("Location", [&](const QJsonValue& v) { s->setNameLocation(v.toString()); });
    take("NumberLocation", [&](const QJsonValue& v) { s->setNumberLocation(v.toString()); });
    take("Device", [&](const QJsonValue& v) { s->setNameDevice(v.toString()); });
    take("NumberDevice", [&](const QJsonValue& v) { s->setNumberDevice(v.toString()); });
    take("InfoDevice", [&](const QJsonValue& v) { s->setInfoDevice(v.toBool()); });
    take("Legends", [&](const QJsonValue& v) { s->setConnectedChannels(v.toBool()); });
    take("PrintEnableTime", [&](const QJsonValue& v) { s->setPrintEnableTime(v.toBool()); });
    take("TotalTime", [&](const QJsonValue& v) { s->setTotalTime(v.toBool()); });
    take("Pagination", [&](const QJsonValue& v) { s->setPagination(v.toBool()); });
    // One absent key or twenty give the same 8, since reading goes on to the end.
    return missing ? 8 : 0;
}
