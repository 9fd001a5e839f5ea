#pragma once

#include "Channels/cSteel.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

// One finished steel measurement as a file of its own in the archive folder:
// "steel_" + technology + "-" + "yyyy_MM_dd-hh_mm_ss" + ".json", one line of
// compact UTF-8 JSON (keys sorted), every value but "Input" and "size" a text,
// numbers with two decimals in the C locale and "nan" for no value.
//
// store() does the file work and may block (folder listing, "df -h", "sync"):
// call it off the GUI thread. Stores are serialised among themselves, so two
// inputs finishing together never pick the same name.
class cSteelMeasureFile
{
public:
    struct Record
    {
        QString technology; // the technology's Name
        int sensorActivity = 0;
        int input = 0;
        int smelt = 1;
        int status = 0;
        QDateTime time;
        float temp = 0;
        float eds = 0;
        float oxActivity = 0;
        float carbon = 0;
        float massAl = 0;
        QVector<float> tempCurve;
        QVector<float> emfCurve;
    };

    cSteelMeasureFile() = delete;

    static QString number(float value, int decimals);
    static QByteArray json(const Record& r);
    static QString statusText(int status);
    // The event-log line of a result.
    static QString logLine(const Record& r);
    // The technology as it stands in file names and listing patterns: path
    // separators, wildcard and bracket characters, characters a FAT card
    // refuses and control characters become a space.
    static QString fileTechnology(const QString& name);
    // "steel_" + fileTechnology + "-".
    static QString prefix(const QString& technology);
    static QString fileName(const QString& technology, const QDateTime& time);
    // The measurement files of one technology in folder, newest modification
    // first; a file counts only when prefix + a valid date-time + ".json" is its
    // whole name, so "Group 1" never takes a file of "Group 1-A".
    static QStringList filesOf(const QString& folder, const QString& technology);

    // Writes the record into folder (created when missing): when the root file
    // system has less than 10 MB free the oldest file of the technology goes
    // first; a name already taken moves on by one second (the record's "Date"
    // and "Time" stay its own) so no result replaces another. Then "sync",
    // then the log line (kind 4, category 1). A failure is logged (kind 8,
    // category 0). Returns the path written, empty when nothing was written;
    // *time the time the file name carries.
    static QString store(const Record& r, const QString& folder, QDateTime* time = nullptr);

    // The record of an input's finished measurement.
    static Record recordOf(const cSteel::State& measurement);
    // store() of that record in the archive's base folder: the steel inputs'
    // measurement store (cSteel::setMeasurementStore).
    static QString storeMeasurement(const cSteel::State& measurement);
};
