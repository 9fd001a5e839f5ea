#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

// The steel archive viewer without widgets: what the pickers list from the
// measurement files of the archive folder ("steel_" + technology + "-" +
// "yyyy_MM_dd-hh_mm_ss" + ".json"), what one file shows, the axis ranges and
// the touch gestures of the graph.
//
// Listings take files only, newest modification first. The technology of a
// file is its base name split at "_", the second piece cut at its first "-";
// a name holding "_", "-" or "." is therefore listed cut, and its files are
// not reached by the cascade. The cascade lists the files of one technology
// exactly (cSteelMeasureFile::filesOf), so "Group 1" never takes a file of
// "Group 12".
class cSteelArchiveModel
{
public:
    cSteelArchiveModel() = delete;

    static constexpr int curvePoints = 160;
    static constexpr double pointSeconds = 0.1;

    // The technology and the date-time a file name stands for.
    static QString technologyOf(const QString& fileName);
    static QDateTime timeOf(const QString& fileName);

    // The technologies of "steel_*.json" (any letter case), each once, the
    // newest file's first.
    static QStringList technologies(const QString& folder);
    // "yyyy.MM" of the technology's files, newest first.
    static QStringList months(const QString& folder, const QString& technology);
    // "dd" of a month ("yyyy.MM"), newest first.
    static QStringList days(const QString& folder, const QString& technology, const QString& month);
    // "hh:mm:ss" of a day, in the files' order (newest modification first).
    static QStringList times(
        const QString& folder, const QString& technology, const QString& month, const QString& day);
    // "steel_" + technology + "-" + the date-time of month, day and time;
    // the date-time part is empty when they do not read as one.
    static QString fileName(
        const QString& technology, const QString& month, const QString& day, const QString& time);

    struct Measurement
    {
        QVector<double> time; // i * 0.1 s
        QVector<double> temp; // NaN: no point
        QVector<double> emf;
        QString smelt, temperature, emfValue, ox, al, carbon; // "Нет данных" when none
        QString status; // empty without "Status"
    };
    // Reads the first line of path; false when it does not open. A line that
    // is no JSON object gives empty curves and empty fields.
    static bool read(const QString& path, Measurement* m);
    static Measurement fromObject(const QJsonObject& o);
    static QString statusText(int status);
    static QString noData() { return QStringLiteral("Нет данных"); }

    struct Range
    {
        double lower;
        double upper;
        double span() const { return upper - lower; }
        double centre() const { return (lower + upper) / 2; }
    };
    // A fitted value range widened by 1.1 about its centre, its span then
    // bounded to low..high about the same centre.
    static Range boundedRange(Range fitted, double low, double high);
    static Range withSpan(Range r, double span);

    enum class Gesture { None, ValueZoom, TimeZoom, Pan };
    static Gesture gestureAt(int x, int y, int width, int height);
    // The zoom factor of a drag from the press point: (1 + d / 2000)^2.
    static double zoomFactor(int distance);
};
