/*
 * Turns archive records into curves and does the axis arithmetic of their plot. build takes
 * channel values from the tick records and relay states from the change records, skips records
 * without data and keys each point by its time in seconds. The range functions take a Range and
 * return a new one; zoomFactor gives the factor that scaled applies. The class keeps no state
 * between calls.
 */
#include "Grafika/Models/cArchiveGraphRules.h"

#include "Archive/cArchiveCodec.h"
#include "Channels/ChannelOptions.h"
#include "Channels/cChannelLists.h"
#include "Channels/cParrentChannel.h"
#include "Core/selectedChannels.h"

#include <cmath>

namespace {

qint64 epochMs()
{
    return cArchiveCodec::epoch().toMSecsSinceEpoch();
}

double xOf(qint64 epoch, quint32 time)
{
    // The time is widened to 64 bits before the multiplication; in 32 bits, time * 1000 would wrap
    // after 4294967 s, about 50 days.
    return double(epoch + qint64(time) * 1000) / 1000.0;
}

// N is deduced from the array, so the bounds check follows each field's own size. On false, value
// is left untouched.
template <int N> bool pick(const float (&values)[N], int index, double* value)
{
    if (index < 0 || index >= N)
        return false;
    *value = double(values[index]);
    return true;
}

// The reader hands back records stamped 0 for a window that holds no
// record at all; they carry no data and would put a point at 2000-01-01.
bool isData(const sTickCh& r)
{
    return r.time != 0;
}

} // namespace

double cArchiveGraphRules::recordX(quint32 time)
{
    return xOf(epochMs(), time);
}

bool cArchiveGraphRules::valueOf(const sTickCh& r, int kind, int index, double* value)
{
    switch (kind) {
    case TypeAnalog:
        return pick(r.analogIn, index, value);
    case TypeCounter:
        return pick(r.counter, index, value);
    case TypeFreq:
        return pick(r.freq, index, value);
    case TypeAnalogOut:
        return pick(r.analogOut, index, value);
    case TypeModbus:
        return pick(r.mb, index, value);
    case TypeMath:
        return pick(r.math, index, value);
    default:
        return false;
    }
}

double cArchiveGraphRules::relayBit(const sTickCh& r, int relay)
{
    if (relay < 0 || relay >= 8 * sTickCh::relayBytes)
        return 0.0;
    // Relay 10 is bit 2 of byte 1, counting from the lowest bit.
    return ((r.relayBits[relay / 8] >> (relay % 8)) & 1) ? 1.0 : 0.0;
}

int cArchiveGraphRules::tickStep(qint64 span)
{
    return span > longWindow ? longStep : 1;
}

cArchiveGraphRules::Range cArchiveGraphRules::xRange(const QDateTime& start, qint64 span)
{
    const qint64 step = tickStep(span);
    const double t0 = start.toMSecsSinceEpoch() / 1000.0;
    // Integer division drops the partial step: a span of 605000 s has step 600 and shows 1008 *
    // 600 = 604800 s.
    return { t0, t0 + double(step * (span / step)) };
}

cArchiveGraphRules::Range cArchiveGraphRules::valueRange(Range fitted)
{
    const double c = fitted.center();
    // Data from 0 to 10 gives half = 5.5 and the axis -0.5..10.5. Flat data gives half = 0, which
    // the minimum span raises to 1.
    double half = fitted.size() * 1.1 / 2;
    if (2 * half > maxValueSpan)
        half = maxValueSpan / 2;
    if (2 * half < minValueSpan)
        half = minValueSpan / 2;
    return { c - half, c + half };
}

cArchiveGraphRules::Touch cArchiveGraphRules::touchMode(double x, double y, int width, int height)
{
    const int t = width / 10;
    const double bottom = 0.9 * height;
    // The comparisons are strict, so a press exactly on a border falls through to None. At 600 x
    // 400 the borders are x = 60 and y = 360.
    if (x > t && y < bottom)
        return Touch::Pan;
    if (x > t && y > bottom)
        return Touch::ZoomX;
    if (x < t && y < bottom)
        return Touch::ZoomY;
    return Touch::None;
}

double cArchiveGraphRules::zoomFactor(double delta, int size)
{
    if (size <= 0)
        return 1.0;
    // On a 500 pixel axis a drag of 100 gives 2, while -100 would give 0 and collapse the range,
    // so it is held at 0.1.
    return std::max(minZoomFactor, delta * 5 / size + 1);
}

cArchiveGraphRules::Range cArchiveGraphRules::scaled(Range r, double factor)
{
    const double c = r.center();
    return { c + (r.lower - c) * factor, c + (r.upper - c) * factor };
}

cArchiveGraphRules::Range cArchiveGraphRules::panned(Range r, double delta, int size)
{
    if (size <= 0)
        return r;
    const double by = delta / size * r.size();
    return { r.lower + by, r.upper + by };
}

cArchiveGraphRules::Curves cArchiveGraphRules::build(
    const QList<sTickCh>& ticks, const QList<sTickCh>& changes, const selectedChannels& sel)
{
    const qint64 epoch = epochMs();
    Curves out;
    for (int i = 0; i < selectedChannels::placeCount; ++i) {
        Series s;
        const QPair<InputTypes, int> place = sel.channels.value(i, qMakePair(TypeNone, -1));
        if (place.first != TypeNone && place.second != -1) {
            double v;
            for (const sTickCh& r : ticks) {
                // insert overwrites, so of two records with the same time the later one in the
                // list wins.
                if (isData(r) && valueOf(r, place.first, place.second, &v))
                    s.insert(xOf(epoch, r.time), v);
            }
        }
        // Appended even when empty, so that the list index stays equal to the place number.
        out.channels.append(s);
    }
    for (int i = 0; i < selectedChannels::relayCount; ++i) {
        Series s;
        const int relay = sel.relays[i];
        if (relay != -1) {
            for (const sTickCh& r : changes) {
                if (isData(r))
                    s.insert(xOf(epoch, r.time), relayBit(r, relay));
            }
        }
        out.relays.append(s);
    }
    return out;
}

QString cArchiveGraphRules::channelLegend(QPair<InputTypes, int> place)
{
    QString text = QStringLiteral("ОТСУТСТВУЕТ");
    // text keeps its default unless the callback sets it, which also covers a counter place whose
    // channel is not a ChannelOptions.
    cChannelLists::withChannel(place.first, place.second, [&](cParrentChannel& c) {
        if (place.first != TypeCounter) {
            text = c.name;
        } else if (auto* input = dynamic_cast<ChannelOptions*>(&c)) {
            text = input->getCounter().name;
        }
    });
    return text;
}

QString cArchiveGraphRules::relayLegend(int relay)
{
    return QStringLiteral("Выход ") + QString::number(relay + 1);
}
