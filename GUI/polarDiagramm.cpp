/*
 * Paints a quarter-circle trend whose curves turn about a centre near the bottom-left corner.
 * Samples enter through updateValues() and the turn through the timer's updatePolar(); both change
 * only the model, and paintEvent() reads it. setChannels() or updateSettings() has to run first,
 * since they restart the model and start the timer. Each paint lays down turning spokes and
 * curves, then a cached still overlay that masks and labels them, then the time labels.
 */
#include "polarDiagramm.h"
#include "ui_polarDiagramm.h"

#include "Core/cSystemOptions.h"
#include "Drivers/cClock.h"
#include "Grafika/Models/cChannelSnapshot.h"
#include "Grafika/Models/cDisplayRules.h"
#include "Grafika/Models/cLineThinning.h"

#include <QDateTime>
#include <QLineF>
#include <QMutexLocker>
#include <QPainter>

namespace {

const QColor lineColour(43, 62, 76);
// Largest distance, in pixels, of a dropped curve point from the drawn line.
constexpr double thinningPx = 0.2;

QPen thinPen(const QColor& colour, Qt::PenStyle style)
{
    return QPen(colour, 1, style, Qt::SquareCap, Qt::BevelJoin);
}

// Snapshot i belongs to place i. Parts is a set of flags: a restart takes times alone, new samples
// take times and percents.
QList<cChannelSnapshot> snapshots(const QList<polarDiagramm::Place>& places, int parts)
{
    QList<cChannelSnapshot> list;
    for (const polarDiagramm::Place& p : places)
        list.append(cChannelSnapshot::take(p, parts));
    return list;
}

// Takes the side that limits the quarter circle and subtracts room for margins and labels. For 600
// x 500, 599 < 520 is false, so the radius is 499 - 64 = 435.
int radiusFor(int w, int h)
{
    return (w - 1 < h - 1 + 21) ? w - 1 - 84 : h - 1 - 64;
}

} // namespace

polarDiagramm::polarDiagramm(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::polarDiagramm)
    , m_model(radiusFor(600, 500))
{
    ui->setupUi(this);
    setFixedSize(600, 500);
    setWindowFilePath(QString());
    m_model = cPolarModel(radiusFor(width(), height()));
    m_rotationTimer.setInterval(50);
    connect(&m_rotationTimer, &cClockTimer::timeout, this, &polarDiagramm::updatePolar);
}

polarDiagramm::~polarDiagramm()
{
    // Stopped and disconnected first, so that no timeout calls updatePolar() while the members are
    // being destroyed.
    m_rotationTimer.stop();
    m_rotationTimer.disconnect();
}

void polarDiagramm::setChannels(const QList<Place>& places)
{
    m_places = places;
    updateSettings();
}

void polarDiagramm::updateSettings()
{
    int xrange = 0;
    {
        // The lock covers only the copy of XRange; snapshots are taken after it is released.
        cRankedLocker locker(&mSysOpt);
        xrange = systemOptions.XRange;
    }
    m_model.restart(snapshots(m_places, cChannelSnapshot::Times), xrange,
        cClock::currentMSecsSinceEpoch(), cClock::currentDateTime().time());
    m_rotationTimer.start();
}

void polarDiagramm::ClearPolarCoords()
{
    m_model.clear();
}

void polarDiagramm::updatePolar()
{
    m_model.advance(cClock::currentMSecsSinceEpoch());
}

void polarDiagramm::updateValues()
{
    if (m_places.isEmpty())
        return;
    m_model.addSamples(snapshots(m_places, cChannelSnapshot::Times | cChannelSnapshot::Percents));
}

void polarDiagramm::paintEvent(QPaintEvent*)
{
    if (!isVisible() || m_model.degreesPerSecond() == 0 || !m_model.started())
        return;
    const int h = height();
    const int L = m_model.radius();
    const QPoint centre(35, h - 20);
    QPainter painter(this);
    // Pens are non-cosmetic by default in this Qt, as the drawing expects.

    painter.translate(centre);
    painter.setPen(thinPen(lineColour, Qt::SolidLine));
    painter.setBrush(Qt::white);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so 0 to
    // 1440 is the upper right quarter.
    painter.drawArc(QRect(-50, -50, 100, 100), 0, 1440);

    painter.rotate(m_model.rotation());
    paintBase(painter);

    painter.resetTransform();
    painter.translate(centre);
    // The curves turn by rotationSteps() more than the spokes, so the two layers need separate
    // transforms, each built from a reset painter.
    painter.rotate(m_model.rotation() + m_model.rotationSteps());
    paintGraph(painter);

    // The white ring beyond 100 %, the masks, scale arcs and bands never
    // move: drawn once into an image laid over the curves. The time labels
    // stand outside all of them and are drawn on top.
    painter.resetTransform();
    // The cached image depends on the widget size and the radius alone. Anything else that is to
    // change between paints must not be drawn in buildOverlay().
    if (m_overlay.size() != size() || m_overlayRadius != L)
        buildOverlay();
    painter.drawImage(0, 0, m_overlay);

    painter.translate(centre);
    painter.setFont(QFont(QStringLiteral("Open Sans"), 12, 50));
    painter.setPen(Qt::darkGray);
    const QPoint anchor(L + 3, 1);
    for (int i = 0; i < 7; ++i) {
        // Rotations add up: the first call sets the turn less 10 degrees and each later one goes
        // 10 degrees further anticlockwise. Label i therefore stands at rotation - 10 * (i + 1),
        // from -10 to -70 degrees when the rotation is 0.
        painter.rotate(i == 0 ? m_model.rotation() - 10 : -10);
        painter.drawText(anchor, m_model.labelAt(i).toString(QStringLiteral("hh:mm:ss")));
    }
}

void polarDiagramm::buildOverlay()
{
    const int w = width();
    const int h = height();
    const int L = m_model.radius();
    m_overlay = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    m_overlay.fill(Qt::transparent);
    m_overlayRadius = L;
    QPainter painter(&m_overlay);
    painter.translate(35, h - 20);
    const double d = QLineF(1, 1, w, h).length();
    painter.setBrush(Qt::white);
    // One very wide arc serves as the mask. A pen of width d - L centred on radius R covers
    // everything from L to d, the widget's diagonal. With L = 435 and d about 779.6 the pen is
    // about 344.6 wide and R about 607.3. It comes before paintAdditionals(), whose outer labels
    // lie on this white ring.
    painter.setPen(QPen(Qt::white, d - L, Qt::SolidLine));
    const double R = L + (d - L) / 2;
    painter.drawArc(QRect(-int(R), -int(R), int(2 * R), int(2 * R)), 0, 1440);
    paintAdditionals(painter);
}

void polarDiagramm::paintBase(QPainter& painter)
{
    const int L = m_model.radius();
    painter.setBrush(Qt::white);
    painter.setPen(thinPen(lineColour, Qt::DotLine));
    // Eleven spokes span 100 degrees, one step more than the quarter, so the quarter stays filled
    // while the turn is between 0 and 10 degrees. The painter is left rotated by -110 degrees; the
    // caller resets it.
    for (int i = 0; i < 11; ++i) {
        painter.drawLine(QPoint(L, 0), QPoint(50, 0));
        painter.rotate(-10);
    }
}

void polarDiagramm::paintGraph(QPainter& painter)
{
    // The curves turn with the diagram, and a turned 2-px polyline goes
    // through the general path stroker. The points are turned here instead,
    // those within a fifth of a pixel of their neighbours' line dropped, and
    // the segments drawn untransformed, which the raster engine draws as
    // plain lines.
    const QTransform turn = painter.transform();
    painter.resetTransform();
    const QList<QColor>& palette = systemOptions.channelColors;
    QVector<QPointF> turned;
    QVector<QLineF> segments;
    for (int i = 0; i < m_model.curveCount(); ++i) {
        const QVector<QPoint>& curve = m_model.curve(i);
        if (curve.size() <= 1)
            continue;
        turned.clear();
        turned.reserve(curve.size());
        for (int k = 0; k < curve.size(); ++k) {
            // Repeated neighbours add nothing to the line, so they are skipped before the costlier
            // mapping and thinning.
            if (k > 0 && curve.at(k) == curve.at(k - 1))
                continue;
            turned.append(turn.map(QPointF(curve.at(k))));
        }
        if (turned.size() == 1) // every point the same: a dot, as before
            turned.append(turned.first());
        turned = cLineThinning::thin(turned, thinningPx);
        segments.clear();
        segments.reserve(turned.size() - 1);
        for (int k = 1; k < turned.size(); ++k)
            segments.append(QLineF(turned.at(k - 1), turned.at(k)));
        // Curve i takes colour i of the palette, or black when the palette is shorter.
        painter.setPen(
            QPen(palette.value(i, Qt::black), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawLines(segments);
    }
    painter.setTransform(turn);
}

void polarDiagramm::paintAdditionals(QPainter& painter)
{
    const int L = m_model.radius();
    painter.setPen(Qt::white);
    painter.setBrush(Qt::white);
    // These white shapes hide curve parts inside the inner circle, left of the vertical axis and
    // below the horizontal one. They must precede the scale, whose labels are written on top of
    // them.
    painter.drawEllipse(QRect(QPoint(-48, -48), QPoint(47, 47)));
    painter.drawRect(QRect(QPoint(-35, -L), QPoint(-1, -1)));
    painter.drawRect(QRect(QPoint(-35, 5), QPoint(L - 1, 24)));

    painter.setFont(QFont(QStringLiteral("Open Sans"), 10, 75));
    painter.setBrush(Qt::white);
    painter.setPen(thinPen(lineColour, Qt::DotLine));
    for (int k = 1; k <= 10; ++k) {
        // Ten arcs divide the span from 50 to L. With L = 435 they are 38.5 px apart: k = 1 gives
        // r = 88.5 and a side of 176, k = 2 gives 127 and 254.
        const double r = 50 + (L - 50) * k / 10.0;
        const int side = (k % 2 == 0) ? int(2 * r) : 2 * int(r);
        painter.drawArc(QRect(int(-r), int(-r), side, side), 0, 1440);
    }

    // Each band covers 20 % of the scale and ends at every second arc. With L = 435, b is 77: band
    // 0 runs from 50 to 126 and band 4 from 358 to 434, on both axes. Another radius may leave a
    // remainder, as the division drops it.
    const int b = (L - 50) / 5;
    const QColor bands[] = { QColor(14, 210, 226), QColor(13, 163, 140), QColor(51, 234, 204),
        QColor(232, 76, 61), QColor(255, 131, 119) };
    for (int i = 0; i < 5; ++i) {
        const int m = i * b;
        painter.setPen(bands[i]);
        painter.setBrush(bands[i]);
        painter.drawRect(QRect(QPoint(0, -50 - m - b + 1), QPoint(4, -50 - m)));
        painter.drawRect(QRect(QPoint(50 + m, 0), QPoint(50 + m + b - 1, 4)));
        const QString text = QString::number(i * 20) + QLatin1Char('%');
        painter.drawText(QRect(QPoint(-42, -60 - m), QPoint(-3, -41 - m)),
            Qt::AlignRight | Qt::AlignVCenter, text);
        painter.drawText(
            QRect(QPoint(50 + m - 20, 5), QPoint(50 + m + 19, 24)), Qt::AlignCenter, text);
    }
    painter.setPen(Qt::darkGray);
    painter.drawText(
        QRect(QPoint(L - 20, 5), QPoint(L + 19, 24)), Qt::AlignCenter, QStringLiteral("100%"));
    // Right-aligned 3 px left of the axis as the bands' labels; the room to
    // the widget's edge is narrower than "100%" in bold 10 pt, so it takes the
    // size that stands whole 1 px inside the edge.
    const QString top = QStringLiteral("100%");
    // Mapping the device origin back gives the widget's left edge in painter coordinates. Under
    // buildOverlay()'s translation that is -35, so the room is -3 + 35 - 1 = 31 px. The font then
    // shrinks in quarter points until the text fits or the size reaches 6 pt.
    const int room = -3 - qRound(painter.transform().inverted().map(QPointF(0, 0)).x()) - 1;
    QFont font = painter.font();
    while (painter.fontMetrics().horizontalAdvance(top) > room && font.pointSizeF() > 6) {
        font.setPointSizeF(font.pointSizeF() - 0.25);
        painter.setFont(font);
    }
    painter.drawText(
        QRect(QPoint(-42, -L - 10), QPoint(-3, 9 - L)), Qt::AlignRight | Qt::AlignVCenter, top);
}
