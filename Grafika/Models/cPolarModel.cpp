/*
 * Turns timed percent samples into integer points of a rotating polar picture. restart sets the
 * turning speed and gives each place a last drawn time and an angle; until then addSamples returns
 * at once, as the time list is empty. advance turns the picture by clock time, while addSamples
 * moves each place's angle by sample time, both at the same speed.
 */
#include "Grafika/Models/cPolarModel.h"

#include "Grafika/Models/cChannelSnapshot.h"
#include "Grafika/Models/cDisplayRules.h"

#include <QLineF>

#include <cmath>

cPolarModel::cPolarModel(int radius)
    : m_radius(radius)
{
    for (int i = 0; i < 8; ++i)
        m_curves.append(QVector<QPoint>());
}

void cPolarModel::clear()
{
    // Zero also makes started() true, since that only looks for the initial -10.
    m_rotation = 0;
    m_rotationSteps = 0;
    for (QVector<QPoint>& c : m_curves)
        c.clear();
}

void cPolarModel::restart(
    const QList<cChannelSnapshot>& places, int xrange, qint64 nowMs, QTime labelStart)
{
    m_degreesPerSecond = 90.0 / cDisplayRules::trendSpan(xrange);
    clear();
    m_labelTime = labelStart;
    m_lastTimes.clear();
    m_angles.clear();
    for (const cChannelSnapshot& s : places) {
        if (s.exists && !s.times.isEmpty()) {
            // Storing the first time makes addSamples draw the rest of the buffer. At 0.1 degrees
            // per second, a buffer of 300 s starts at 60 degrees and reaches 90 at its newest
            // sample.
            m_lastTimes.append(s.times.first());
            m_angles.append(float(90 - m_degreesPerSecond * (s.times.last() - s.times.first())));
        } else {
            m_lastTimes.append(nowMs / 1000.0);
            m_angles.append(90.f);
        }
    }
    m_lastTickMs = nowMs;
}

void cPolarModel::advance(qint64 nowMs)
{
    if (!started())
        return;
    m_rotation = float(m_rotation + double(nowMs - m_lastTickMs) * m_degreesPerSecond / 1000);
    m_lastTickMs = nowMs;
    // One step is taken per call; any further excess stays in m_rotation for the next calls.
    if (m_rotation >= stepDegrees && m_degreesPerSecond > 0) {
        m_labelTime = m_labelTime.addSecs(int(stepDegrees / m_degreesPerSecond));
        m_rotationSteps += stepDegrees;
        m_rotation -= stepDegrees;
        // Angles a full turn apart give the same point, so both can drop by 360, which keeps the
        // floats small and precise.
        if (m_rotationSteps >= 360) {
            m_rotationSteps -= 360;
            for (float& a : m_angles)
                a -= 360;
        }
    }
}

QPoint cPolarModel::pointAt(float angleDegrees, double percent) const
{
    float u = float(percent);
    // A failed sample is drawn at -1 %, just inside the inner circle: with radius 435 at 50 - 3.85
    // = 46.15.
    u = std::isnan(u) ? -0.01f : u / 100;
    const float r = float(innerRadius + (m_radius - innerRadius) * double(u));
    // The line needs some length at first, because setLength leaves a null line as it is.
    QLineF line(1, 1, 0, 0);
    line.setAngle(angleDegrees);
    line.setLength(r);
    return line.p2().toPoint();
}

void cPolarModel::addSamples(const QList<cChannelSnapshot>& places)
{
    if (places.isEmpty() || m_lastTimes.isEmpty())
        return;
    const int n = std::min({ places.size(), m_lastTimes.size(), m_curves.size() });
    for (int i = 0; i < n; ++i) {
        const cChannelSnapshot& s = places.at(i);
        if (!s.exists || !s.enabled)
            continue;
        const QVector<double>& t = s.times;
        const QVector<double>& p = s.percents;
        if (t.isEmpty() || t.size() > p.size())
            continue;
        int j = 0;
        while (j < t.size() && t.at(t.size() - 1 - j) > m_lastTimes.at(i))
            ++j;
        if (j == 0)
            continue;
        m_lastTimes[i] = t.last();
        QVector<QPoint>& curve = m_curves[i];
        for (int k = t.size() - j; k < t.size(); ++k) {
            if (k > 0)
                m_angles[i] = float(m_angles.at(i) + (t.at(k) - t.at(k - 1)) * m_degreesPerSecond);
            curve.append(pointAt(m_angles.at(i), p.at(k)));
            // A curve never holds more points than the buffer has samples; the oldest go first.
            if (curve.size() > t.size())
                curve.removeFirst();
        }
    }
}

QTime cPolarModel::labelAt(int i) const
{
    if (m_degreesPerSecond <= 0)
        return m_labelTime;
    // At 0.1 degrees per second label 0 is 800 s before m_labelTime, and each further label is 100
    // s later.
    const QTime base = m_labelTime.addSecs(int(-80 / m_degreesPerSecond));
    return base.addSecs(int(10 * i / m_degreesPerSecond));
}
