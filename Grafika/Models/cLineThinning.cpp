/*
 * Reduces the points of a polyline while keeping its visible shape. thin drops points that lie
 * within a tolerance of the segment that replaces them, and columnExtremes keeps at most four
 * points of each stretch whose x values share one whole part. Both treat a point with a NaN
 * coordinate as a gap: it is copied through and the runs on either side are reduced separately, so
 * breaks in a curve survive. The points returned are input points in their original order.
 */
#include "Grafika/Models/cLineThinning.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

bool isGap(const QPointF& p)
{
    return std::isnan(p.x()) || std::isnan(p.y());
}

} // namespace

QVector<QPointF> cLineThinning::thin(const QVector<QPointF>& line, double tolerance)
{
    const int n = line.size();
    if (n < 3)
        return line;
    const double tol2 = tolerance * tolerance;
    const QPointF* p = line.constData();
    QVector<QPointF> out;
    out.reserve(n);
    std::vector<char> keep;
    std::vector<std::pair<int, int>> pending;
    int i = 0;
    while (i < n) {
        if (isGap(p[i])) {
            out.append(p[i++]);
            continue;
        }
        int last = i;
        while (last + 1 < n && !isGap(p[last + 1]))
            ++last;
        keep.assign(size_t(last - i + 1), 0);
        keep.front() = 1;
        keep.back() = 1;
        // An explicit stack replaces recursion, so a long run cannot exhaust the call stack. Each
        // segment is either finished or split at its farthest point.
        pending.emplace_back(i, last);
        while (!pending.empty()) {
            const auto [a, b] = pending.back();
            pending.pop_back();
            const double ax = p[a].x(), ay = p[a].y();
            const double dx = p[b].x() - ax, dy = p[b].y() - ay;
            const double len2 = dx * dx + dy * dy;
            // Distances compared squared and scaled by len2, no division
            // per point; a segment of no length measures from its point.
            const double scale = len2 > 0 ? len2 : 1;
            int farthest = -1;
            // Starting at the tolerance means only a point strictly farther away splits the
            // segment. For (0,0) to (10,0) with tolerance 1, the point (5,2) has a cross product
            // of -20, so 400 is compared with 1 * 100 and the point is kept.
            double farthestScaled = tol2 * scale;
            for (int k = a + 1; k < b; ++k) {
                const double px = p[k].x() - ax, py = p[k].y() - ay;
                const double along = px * dx + py * dy;
                double scaled;
                // Beyond either end of the segment the distance is taken to that end point, not to
                // the infinite line, otherwise a curve that doubles back could lose its turn.
                if (along <= 0 || len2 == 0) {
                    scaled = (px * px + py * py) * scale;
                } else if (along >= len2) {
                    const double ex = px - dx, ey = py - dy;
                    scaled = (ex * ex + ey * ey) * len2;
                } else {
                    const double cross = px * dy - py * dx;
                    scaled = cross * cross;
                }
                if (scaled > farthestScaled) {
                    farthestScaled = scaled;
                    farthest = k;
                }
            }
            if (farthest < 0)
                continue;
            keep[size_t(farthest - i)] = 1;
            pending.emplace_back(a, farthest);
            pending.emplace_back(farthest, b);
        }
        for (int k = i; k <= last; ++k)
            if (keep[size_t(k - i)])
                out.append(p[k]);
        i = last + 1;
    }
    return out;
}

QVector<QPointF> cLineThinning::columnExtremes(const QVector<QPointF>& line)
{
    const int n = line.size();
    if (n < 5)
        return line;
    const QPointF* p = line.constData();
    QVector<QPointF> out;
    out.reserve(n);
    int i = 0;
    while (i < n) {
        if (isGap(p[i])) {
            out.append(p[i++]);
            continue;
        }
        // One column of the run: [i, end).
        const double column = std::floor(p[i].x());
        int end = i + 1;
        int low = i, high = i;
        while (end < n && !isGap(p[end]) && std::floor(p[end].x()) == column) {
            if (p[end].y() < p[low].y())
                low = end;
            if (p[end].y() > p[high].y())
                high = end;
            ++end;
        }
        const int last = end - 1;
        // The four indices never decrease, so duplicates are neighbours and comparing with
        // previous is enough to drop them. Heights 3, 9, 4, 1, 6, 5 keep 3, 9, 1 and 5.
        int kept[4] = { i, std::min(low, high), std::max(low, high), last };
        int previous = -1;
        for (int k : kept) {
            if (k != previous)
                out.append(p[k]);
            previous = k;
        }
        i = end;
    }
    return out;
}
