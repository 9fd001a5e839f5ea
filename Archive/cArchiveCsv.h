#pragma once

#include "Archive/sTickCh.h"

#include <QByteArray>
#include <QLocale>

// The archive's CSV text, as bytes in Windows-1251: the header names the
// columns of each kind up to the largest count of the file, each followed by
// ";"; a record line holds the time ("yyyy/MM/dd hh:mm:ss") and the values,
// ";" between the fields. Values are Russian fixed-point with six decimals
// (decimal comma, no-break space 0xA0 between groups), "nan" for no value;
// relays "0" or "1". Lines end with a line feed.
//
// cArchiveCsv: the CSV bytes (Windows-1251 header, Russian-locale numbers with
// the no-break space 0xA0, "nan", relays "0"/"1"); a record with smaller counts
// leaves its missing columns empty, so values stay under their header.
class cArchiveCsv
{
public:
    // Largest counts per kind, in the column order of the file.
    struct Columns
    {
        int analogIn = 0;
        int counter = 0;
        int freq = 0;
        int analogOut = 0;
        int relay = 0;
        int mb = 0;
        int math = 0;
        void widen(const sTickCh& record);
    };

    cArchiveCsv();

    QByteArray header(const Columns& columns) const;
    // A record with smaller counts leaves the columns it has no value for
    // empty, so every value stands under its own header.
    void appendLine(QByteArray* out, const sTickCh& record, const Columns& columns) const;
    void appendValue(QByteArray* out, float value) const;
    QByteArray value(float v) const;
    static QByteArray timeText(quint32 time);

private:
    QLocale m_locale;
};
