/*
 * Formats archive records as CSV bytes whose columns are shared by the whole table. Columns must
 * first be widened with each record to be written; the same Columns then goes to header and to
 * every appendLine, which keeps the values under their titles. Times are converted through
 * cArchiveCodec, and numbers through the locale held by the object.
 */
#include "Archive/cArchiveCsv.h"

#include "Archive/cArchiveCodec.h"

#include <QString>
#include <QTextCodec>

#include <algorithm>

namespace {

const char separator = ';';

// Puts the separator before each field, as the time already stands at the start of the line. With
// own 2 and width 4 the result is ;a;b;; and values beyond width are not written.
void appendFields(QByteArray* out, const cArchiveCsv& csv, const float* values, int own, int width)
{
    for (int i = 0; i < width; ++i) {
        out->append(separator);
        if (i < own)
            csv.appendValue(out, values[i]);
    }
}

} // namespace

// Only ever raises the counts, so the order of the records does not matter.
void cArchiveCsv::Columns::widen(const sTickCh& r)
{
    analogIn = std::max<int>(analogIn, r.nAnalogIn);
    counter = std::max<int>(counter, r.nCounter);
    freq = std::max<int>(freq, r.nFreq);
    analogOut = std::max<int>(analogOut, r.nAnalogOut);
    relay = std::max<int>(relay, r.nRelay);
    mb = std::max<int>(mb, r.nMb);
    math = std::max<int>(math, r.nMath);
}

cArchiveCsv::cArchiveCsv()
    : m_locale(QLocale::Russian, QLocale::Russia)
{
}

QByteArray cArchiveCsv::header(const Columns& c) const
{
    QString text = QStringLiteral("Дата Время;");
    const auto group = [&text](const QString& name, int n) {
        for (int i = 1; i <= n; ++i)
            text += name + QString::number(i) + QLatin1Char(';');
    };
    group(QStringLiteral("Аналоговый Вх. "), c.analogIn);
    group(QStringLiteral("Счётчик "), c.counter);
    group(QStringLiteral("Дискретный Вх. "), c.freq);
    group(QStringLiteral("Аналоговый Вых. "), c.analogOut);
    group(QStringLiteral("Реле. "), c.relay);
    group(QStringLiteral("Модбас канал "), c.mb);
    group(QStringLiteral("Мат. канал "), c.math);
    text += QLatin1Char('\n');
    // Cyrillic letters have other codes in Windows-1251 than in Unicode, so the header needs a
    // real codec where appendValue can copy codes directly.
    return QTextCodec::codecForName("windows-1251")->fromUnicode(text);
}

void cArchiveCsv::appendLine(QByteArray* out, const sTickCh& r, const Columns& c) const
{
    out->append(timeText(r.time));
    appendFields(
        out, *this, r.analogIn, std::min<int>(r.nAnalogIn, sTickCh::maxAnalogIn), c.analogIn);
    appendFields(out, *this, r.counter, std::min<int>(r.nCounter, sTickCh::maxCounter), c.counter);
    appendFields(out, *this, r.freq, std::min<int>(r.nFreq, sTickCh::maxFreq), c.freq);
    appendFields(
        out, *this, r.analogOut, std::min<int>(r.nAnalogOut, sTickCh::maxAnalogOut), c.analogOut);
    // Relays are bits, not floats, so they bypass appendFields but follow the same rule: a
    // separator for each column, a value only where the record has one.
    for (int i = 0; i < c.relay; ++i) {
        out->append(separator);
        if (i < r.nRelay)
            out->append(r.relay(i) ? '1' : '0');
    }
    appendFields(out, *this, r.mb, std::min<int>(r.nMb, sTickCh::maxMb), c.mb);
    appendFields(out, *this, r.math, std::min<int>(r.nMath, sTickCh::maxMath), c.math);
    out->append('\n');
}

void cArchiveCsv::appendValue(QByteArray* out, float v) const
{
    // The locale's own digits and grouping; its characters are ASCII and the
    // no-break space, which Windows-1251 has at the same code.
    const QString text = m_locale.toString(double(v), 'f', 6);
    // 1234.5 becomes 1, the byte A0, then 234,500000. A character above 0xFF would become a
    // question mark.
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        out->append(u < 0x100 ? char(u) : '?');
    }
}

QByteArray cArchiveCsv::value(float v) const
{
    QByteArray out;
    appendValue(&out, v);
    return out;
}

QByteArray cArchiveCsv::timeText(quint32 time)
{
    return cArchiveCodec::momentOf(time).toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")).toLatin1();
}
