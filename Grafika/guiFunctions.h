#pragma once

#include <QList>

class QGridLayout;
class QScrollBar;
class QWidget;

// Scales the widget's font so that its text fills the width without overflowing
// the height. number 0 measures the widget's "text" property; number > 0 a
// reference text of that many character cells.
void adjustText(QWidget* widget, int number = 0);

// Gives the widget the black drop shadow of the touch widgets and tiles:
// blur 5, offset (2, 2). The widget owns the effect.
void setDropShadow(QWidget* widget);

// The main window (the first widget named "MainWindow"), or null. GUI thread only.
QWidget* getMainWindow();

// Grids stacked one under the other with one caption column: column 0 of
// each as wide as the widest caption (a label in column 0 alone) of all, so
// their fields stand in one column.
void alignCaptionColumns(const QList<QGridLayout*>& grids);

// Gives a list's vertical scroll bar the touch width of the menu pages: 30 px,
// grey with a dark handle. Set on the bar itself: a rule for it in a form's
// sheet does not take below the main window's own sheet.
void setTouchScrollBar(QScrollBar* bar);
