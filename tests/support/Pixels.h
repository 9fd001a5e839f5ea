#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QStringList>

class QWidget;

// What a picture shows, counted: the tests of colours and margins on real forms.
namespace Pixels {

// Pixels within tolerance of the colour on each component (the inside of a
// text's strokes, a field's ground).
int near(const QImage& picture, const QColor& colour, int tolerance = 12);

// The widget as drawn, inset px inside its edges on every side (clear of a
// shadow drawn beside it).
QImage inside(QWidget* widget, int inset = 8);

// Where the widget's ink (its text, a picture: what differs from its most
// common colour by more than 40 on a component) starts and ends, in window
// coordinates; -1 when it shows none.
struct Ink
{
    int left = -1;
    int right = -1;
    int top = -1;
    int bottom = -1;
};
Ink ink(QWidget* widget);

// The widget's rectangle in window coordinates.
QRect inWindow(const QWidget* widget);

// Every shown caption below root (a label alone in column 0 of a grid, with
// a field further along its row) as "text gap", gap the px between its ink
// and the first field of its row; those nearer than gap only.
QStringList captionsNearerThan(QWidget* root, int gap);

} // namespace Pixels
