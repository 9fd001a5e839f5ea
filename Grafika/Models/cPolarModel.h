#pragma once

#include <QList>
#include <QPoint>
#include <QTime>
#include <QVector>

class cChannelSnapshot;

// The geometry of the polar diagram, apart from its painting: a quarter turn
// per trend span, the newest sample straight up, the distance from the centre
// the sample's percent of scale (0 % at radius 50, 100 % at radius L). Curves
// are kept in their own turning coordinates as integer points, so a refresh
// only adds the new samples.
//
// cPolarModel (logic): the polar geometry (turn, steps, angles, integer curve
// points, labels), tested without a screen; polarDiagramm integrates the turn
// every 50 ms and paints it.
class cPolarModel
{
public:
    static constexpr int innerRadius = 50;
    static constexpr int stepDegrees = 10;

    explicit cPolarModel(int radius = 435);

    // Restart: empty curves, no turn, the labels count from labelStart; each
    // place's starting angle puts its buffer's newest sample straight up.
    void restart(const QList<cChannelSnapshot>& places, int xrange, qint64 nowMs, QTime labelStart);
    // The turn integrated up to nowMs (the 50 ms timer).
    void advance(qint64 nowMs);
    // Appends the samples newer than those drawn; places in curve order.
    void addSamples(const QList<cChannelSnapshot>& places);
    // Empties the curves and the turn.
    void clear();

    bool started() const { return m_rotation != -10.f; }
    int radius() const { return m_radius; }
    float rotation() const { return m_rotation; }
    float rotationSteps() const { return m_rotationSteps; }
    double degreesPerSecond() const { return m_degreesPerSecond; }
    QTime labelTime() const { return m_labelTime; }
    const QList<float>& angles() const { return m_angles; }
    const QList<double>& lastTimes() const { return m_lastTimes; }
    const QVector<QPoint>& curve(int place) const { return m_curves.at(place); }
    int curveCount() const { return m_curves.size(); }
    // The point of a sample at angle degrees and percent (NaN: failed sample).
    QPoint pointAt(float angleDegrees, double percent) const;
    // The time shown by label i (0..6) of the arc.
    QTime labelAt(int i) const;

private:
    int m_radius;
    QList<QVector<QPoint>> m_curves;
    float m_rotation = -10.f;
    float m_rotationSteps = 0;
    QList<float> m_angles;
    qint64 m_lastTickMs = 0;
    double m_degreesPerSecond = 0;
    QList<double> m_lastTimes;
    QTime m_labelTime;
};
