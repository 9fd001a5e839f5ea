#pragma once

#include "Archive/sTickCh.h"
#include "Core/InputTypes.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

struct selectedChannels;

// The arithmetic of the archive viewer, apart from its widgets: where a
// record lies on the time axis, which value of a record a place shows, the
// relay lines, the window limit, the time axis range, the touch strips of the
// plot and the ranges the value axis and the touch zoom give.
class cArchiveGraphRules
{
public:
    // The longest window the viewer loads: 360 days.
    static constexpr qint64 maxPeriod = 31104000;
    // Above this window length the time axis is cut to whole steps of 600 s.
    static constexpr qint64 longWindow = 604799;
    static constexpr int longStep = 600;
    // The value axis span is kept within these after a redraw.
    static constexpr double minValueSpan = 2;
    static constexpr double maxValueSpan = 199999;

    struct Range
    {
        double lower = 0;
        double upper = 0;
        double size() const { return upper - lower; }
        double center() const { return (lower + upper) / 2; }
    };

    enum class Touch { None, Pan, ZoomX, ZoomY };

    // A record's time (seconds since 2000-01-01 00:00:00 local) as seconds
    // since 1970-01-01 UTC.
    static double recordX(quint32 time);
    // The value of (kind, index) in a record, widened to double (NaN stays
    // NaN); false when the kind has no values or the index lies outside its
    // array.
    static bool valueOf(const sTickCh& record, int kind, int index, double* value);
    // Relay r of a record as 0.0 or 1.0.
    static double relayBit(const sTickCh& record, int relay);

    static bool periodAllowed(qint64 period) { return period <= maxPeriod; }
    // The tick step of a window of span seconds: 600 for long windows, else 1.
    static int tickStep(qint64 span);
    // The shown time range: from the window start, span cut to whole steps.
    static Range xRange(const QDateTime& start, qint64 span);
    // The left axis after fitting it to the data: widened by 1.1 about its
    // centre, its span then kept within minValueSpan..maxValueSpan.
    static Range valueRange(Range fitted);

    // The touch mode of a press at (x, y) on a plot of width x height pixels:
    // the left tenth zooms the value axis, the bottom tenth the time axis, the
    // rest pans; the bottom left corner and the borders do nothing.
    static Touch touchMode(double x, double y, int width, int height);
    // Zoom factor of a drag by delta pixels on an axis of size pixels: a drag
    // of a fifth of the size doubles the range; never below minZoomFactor, so
    // a fast drag narrows the range instead of turning it over.
    static constexpr double minZoomFactor = 0.1;
    static double zoomFactor(double delta, int size);
    static Range scaled(Range r, double factor);
    // The range moved so that the curves follow a drag of delta pixels over
    // an axis of size pixels.
    static Range panned(Range r, double delta, int size);

    // The curves of one selection: one map per channel place and per relay
    // place (eight each, empty where nothing is drawn), x -> value.
    using Series = QMap<double, double>;
    struct Curves
    {
        QList<Series> channels;
        QList<Series> relays;
    };
    static Curves build(
        const QList<sTickCh>& ticks, const QList<sTickCh>& changes, const selectedChannels& sel);

    // Legend texts: the channel's name (kind 6: its counter's name), or
    // "ОТСУТСТВУЕТ" when the channel no longer exists; "Выход " + number.
    static QString channelLegend(QPair<InputTypes, int> place);
    static QString relayLegend(int relay);
};
