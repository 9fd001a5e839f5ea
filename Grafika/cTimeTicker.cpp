/*
 * Formats axis ticks as times of day and caches the labels by tick time, so a repeated tick skips
 * the conversion.
 */
#include "Grafika/cTimeTicker.h"

#include <cmath>

cTimeTicker::cTimeTicker()
{
    setDateTimeFormat(QStringLiteral("hh:mm:ss"));
}

QString cTimeTicker::getTickLabel(
    double tick, const QLocale& locale, QChar formatChar, int precision)
{
    if (++m_asked > 1000) {
        m_asked = 0;
        m_labels.clear();
    }
    // Whole milliseconds make a stable key: ticks at 12.3456 and 12.3461 s both give 12346.
    const qint64 ms = qint64(std::llround(tick * 1000.0));
    const auto it = m_labels.constFind(ms);
    if (it != m_labels.constEnd())
        return *it;
    const QString label = QCPAxisTickerDateTime::getTickLabel(tick, locale, formatChar, precision);
    m_labels.insert(ms, label);
    return label;
}
