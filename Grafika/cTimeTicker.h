#pragma once

#include <QHash>

#include <qcustomplot.h>

// The trend's time axis ticker: "hh:mm:ss" labels, each made once. The ticks
// of the scrolling axis stay on the same times for many refreshes, and a
// label costs a local-time conversion and a format on every replot. The
// labels are forgotten after every thousand asked, so a change of the local
// time zone shows within about a hundred refreshes.
class cTimeTicker : public QCPAxisTickerDateTime
{
public:
    cTimeTicker();

protected:
    QString getTickLabel(
        double tick, const QLocale& locale, QChar formatChar, int precision) override;

private:
    QHash<qint64, QString> m_labels; // by the tick's milliseconds
    int m_asked = 0;
};
