#pragma once

#include <QPointF>
#include <QVector>

// Drops the points of a drawn polyline that lie within a fraction of a pixel
// of the line through their neighbours (Douglas-Peucker, per run between NaN
// gaps). A live curve of 600 samples on a few hundred pixel columns is mostly
// such points, and every segment costs the raster engine a line set-up; with
// a tolerance well below a pixel the drawing looks the same.
//
// cLineThinning (logic, class function): the thinned polyline, every removed
// point within the tolerance of the kept segment it falls on; NaN points
// (gaps) and the first and last point of each run are kept.
//
// columnExtremes: of the points of each run that fall in one pixel column
// (the same whole part of x), only the first, the lowest, the highest and the
// last stay, in their order: a line through them spans the same rows of that
// column and enters and leaves it where the line through all of them does, so
// a curve with many samples per column keeps its look and costs at most three
// segments a column.
class cLineThinning
{
public:
    static QVector<QPointF> thin(const QVector<QPointF>& line, double tolerance);
    static QVector<QPointF> columnExtremes(const QVector<QPointF>& line);
};
