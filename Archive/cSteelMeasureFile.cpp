/*
 * Writes each steel measurement to a JSON file of its own and logs it. storeMeasurement turns the
 * measured state into a Record through recordOf, and store makes room, picks a free name and
 * writes what json returns. File names carry the technology and the time, and filesOf relies on
 * that form to find the files of one technology. store runs df and may run sync, both under one
 * mutex, so it can block its caller and any other store for a while.
 */
#include "Archive/cSteelMeasureFile.h"

#include "Archive/cArchiveCodec.h"
#include "Archive/cFreeSpace.h"
#include "Core/cLogger.h"
#include "Drivers/cCommandRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSaveFile>

#include <cmath>
#include <cstdio>

namespace {

// Has a fixed width, which filesOf needs: 4 year digits, five fields of 2 digits and five
// separators make the 19 of nameTimeLength.
const QString nameTimeFormat = QStringLiteral("yyyy_MM_dd-hh_mm_ss");
constexpr int nameTimeLength = 19;
constexpr float lowSpaceMb = 10;
constexpr int collisionSeconds = 60;

// The points are stored as strings with two decimals, so a NaN point can be kept as "nan", which a
// JSON number could not express.
QJsonObject curve(const QString& name, const QVector<float>& points)
{
    QJsonArray values;
    for (float v : points)
        values.append(cSteelMeasureFile::number(v, 2));
    return QJsonObject { { QStringLiteral("name"), name },
        { QStringLiteral("size"), points.size() }, { QStringLiteral("values"), values } };
}

void logFailure(const QString& text)
{
    if (myLogger)
        myLogger->addMess(text, cLogger::KindError, cLogger::CategoryFailure);
}

// One store at a time: the name check and the write belong together.
QMutex& storeMutex()
{
    static QMutex m;
    return m;
}

} // namespace

QString cSteelMeasureFile::number(float value, int decimals)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    // The C library's form (ties to even), as the stored files always had it.
    char text[64];
    // The longest float has 39 digits before the point, so sign, point and two decimals fit
    // easily. A value of 0.125 with two decimals gives 0.12.
    std::snprintf(text, sizeof text, "%.*f", decimals, double(value));
    return QString::fromLatin1(text);
}

QByteArray cSteelMeasureFile::json(const Record& r)
{
    // QJsonObject keeps its keys sorted, so the order of the lines here does not shape the file.
    // Smelt and status are written as strings too.
    const QJsonObject o {
        { QStringLiteral("Archives"),
            QJsonArray { curve(QStringLiteral("Eds"), r.emfCurve),
                curve(QStringLiteral("Temp"), r.tempCurve) } },
        { QStringLiteral("Carbon"), number(r.carbon, 2) },
        { QStringLiteral("Date"), r.time.toString(QStringLiteral("dd/MM/yy")) },
        { QStringLiteral("Eds"), number(r.eds, 2) },
        { QStringLiteral("Input"), r.input },
        { QStringLiteral("MassAl"), number(r.massAl, 2) },
        { QStringLiteral("OxActivity"), number(r.oxActivity, 2) },
        { QStringLiteral("Smelt"), QString::number(r.smelt) },
        { QStringLiteral("Status"), QString::number(r.status) },
        { QStringLiteral("Technology"), r.technology },
        { QStringLiteral("Temp"), number(r.temp, 2) },
        { QStringLiteral("Time"), r.time.toString(QStringLiteral("hh:mm:ss")) },
    };
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QString cSteelMeasureFile::statusText(int status)
{
    return cSteel::statusText(status);
}

QString cSteelMeasureFile::logLine(const Record& r)
{
    QString line = r.technology + QStringLiteral(" - №") + QString::number(r.smelt)
        + QStringLiteral(": ") + number(r.temp, 0) + QStringLiteral(" °C");
    // Without an activity sensor the line holds only the temperature and the status.
    if (r.sensorActivity != 0)
        line += QStringLiteral(", ") + number(r.eds, 0) + QStringLiteral(" mV, ")
            + number(r.oxActivity, 0) + QStringLiteral(" ppm");
    return line + QStringLiteral(" - ") + statusText(r.status);
}

// Replaces characters one for one, so the length stays. "A/B" and "A:B" both become "A B" and
// therefore share one prefix and one set of files.
QString cSteelMeasureFile::fileTechnology(const QString& name)
{
    static const QString refused = QStringLiteral("/\\:*?\"<>|[]");
    QString out = name;
    for (QChar& c : out) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || refused.contains(c))
            c = QLatin1Char(' ');
    }
    return out;
}

QString cSteelMeasureFile::prefix(const QString& technology)
{
    return QStringLiteral("steel_") + fileTechnology(technology) + QLatin1Char('-');
}

QString cSteelMeasureFile::fileName(const QString& technology, const QDateTime& time)
{
    return prefix(technology) + time.toString(nameTimeFormat) + QStringLiteral(".json");
}

// Gives bare names, most recently modified first, so the last one is the oldest; store depends on
// this order.
QStringList cSteelMeasureFile::filesOf(const QString& folder, const QString& technology)
{
    const QString head = prefix(technology);
    const QString tail = QStringLiteral(".json");
    QStringList names;
    // Listed without a name filter: the technology never becomes a pattern.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Time);
    for (const QFileInfo& f : files) {
        const QString name = f.fileName();
        // The exact length keeps technologies apart when one name begins another: the prefix
        // "steel_A-" also starts the files of "A-B", but those are two characters longer.
        if (name.size() != head.size() + nameTimeLength + tail.size() || !name.startsWith(head)
            || !name.endsWith(tail))
            continue;
        if (QDateTime::fromString(name.mid(head.size(), nameTimeLength), nameTimeFormat).isValid())
            names.append(name);
    }
    return names;
}

// Returns the path written, or an empty string on failure. The time passed back is the one used in
// the name, and it is set on failure too.
QString cSteelMeasureFile::store(const Record& r, const QString& folder, QDateTime* time)
{
    QMutexLocker locker(&storeMutex());
    QString written;
    QDateTime nameTime = r.time;
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    if (!QDir().mkpath(dir)) {
        logFailure(QStringLiteral("Нет папки архива замеров ") + dir);
    } else {
        // Free space unknown (-1) is no reason to delete a measurement.
        const float free = getFreeMem(false);
        if (free >= 0 && free < lowSpaceMb) {
            // Only the oldest file of the same technology goes, one per store; with none of its
            // own, nothing is deleted and the write is still tried.
            const QStringList own = filesOf(dir, r.technology);
            if (!own.isEmpty())
                QFile::remove(dir + own.last());
        }
        // Only the name moves on: the record keeps its own time.
        QString path = dir + fileName(r.technology, nameTime);
        // If the name for 10:00:00 is taken, 10:00:01 is tried, and so on up to 60 seconds later.
        for (int k = 0; k < collisionSeconds && QFileInfo::exists(path); ++k) {
            nameTime = nameTime.addSecs(1);
            path = dir + fileName(r.technology, nameTime);
        }
        QSaveFile file(path);
        // The existence test has to come first: after 60 steps the last name may be taken as well,
        // and commit would replace that file. QSaveFile writes to a temporary file until commit,
        // so a failed write leaves no partial file under this name.
        if (QFileInfo::exists(path) || !file.open(QIODevice::WriteOnly) || file.write(json(r)) < 0
            || !file.commit()) {
            logFailure(QStringLiteral("Ошибка записи файла замера ") + path);
        } else {
            written = path;
            // Asks the system to flush its buffers, so that the new file is more likely to survive
            // a power cut. It must follow commit, which gives the file its name.
            cCommandRunner::run(QStringLiteral("sync"));
        }
    }
    if (time)
        *time = nameTime;
    // The measurement is logged even when its file could not be written.
    if (myLogger)
        myLogger->addMess(logLine(r), cLogger::KindDevice, cLogger::CategorySteel);
    return written;
}

// Several fields change name on the way: temp comes from tempSquare, eds from primaryActivity and
// input from numSteel.
cSteelMeasureFile::Record cSteelMeasureFile::recordOf(const cSteel::State& s)
{
    Record r;
    r.technology = steelTechName(s.technology);
    r.sensorActivity = s.technology.SensorActivity;
    r.input = s.numSteel;
    r.smelt = s.numSmelt;
    r.status = s.steelStatus;
    r.time = s.measureTime;
    r.temp = s.tempSquare;
    r.eds = s.primaryActivity;
    r.oxActivity = s.oxActivity;
    r.carbon = s.carbon;
    r.massAl = s.massAl;
    r.tempCurve = s.tempArray;
    r.emfCurve = s.emfArray;
    return r;
}

// Files go straight into the base folder, not into "data/", where removeOldFiles looks for hour
// files.
QString cSteelMeasureFile::storeMeasurement(const cSteel::State& measurement)
{
    return store(recordOf(measurement), cArchiveCodec::baseFolder());
}
