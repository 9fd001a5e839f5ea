#pragma once

#include <QList>
#include <QString>

class QAbstractButton;
class QGridLayout;
class QLabel;
class QScrollArea;
class QScrollBar;
class QStackedWidget;
class QWidget;

// Scales the widget's font so that its text fills the width without overflowing
// the height. number 0 measures the widget's "text" property; number > 0 a
// reference text of that many character cells.
void adjustText(QWidget* widget, int number = 0);

// Shrinks the label's font until its text stands whole on one line within
// room px: a fit by ratio may still leave a pixel over, and a fixed column
// cannot grow for a long value.
void shrinkToWidth(QLabel* label, int room);

// Gives the widget the black drop shadow of the touch widgets and tiles:
// blur 5, offset (2, 2). The widget owns the effect.
void setDropShadow(QWidget* widget);

// The main window (the first widget named "MainWindow"), or null. GUI thread only.
QWidget* getMainWindow();

// Gives the button's picture a disabled form in the disabled buttons' grey,
// rgb(128, 128, 128), which the button shows while it is disabled: Qt's own
// disabled form of a white picture is as light as the picture, so a greyed
// arrow read as live. A picture that has a disabled form already keeps it.
void greyPictureWhenDisabled(QAbstractButton* button);

// How far a caption stands from its field.
constexpr int captionGap = 16;

// Grids stacked one under the other with one caption column: column 0 of
// each as wide as the widest caption (a label in column 0 alone) of all and
// what the grid's spacing leaves of captionGap, so their fields stand in one
// column, captionGap px from that caption.
void alignCaptionColumns(const QList<QGridLayout*>& grids);

// Keeps every caption below root captionGap px from its field: in a grid
// (root's own layout included) the caption column (labels alone in column 0
// with a field further along their row) is as wide as its widest caption
// plus what the grid's spacing leaves of the gap; a row layout where a
// caption stands directly before its field gets that much spacing.
void keepCaptionsApart(QWidget* root);

// The panel's vertical scroll bar, as the touch combo box's list draws it:
// 30 px wide, a grey groove rgb(179, 179, 179), a dark handle rgb(77, 77, 77)
// at least 50 px long, no arrow buttons. One sheet for every list.
QString touchScrollBarSheet();

// Gives a vertical scroll bar that sheet, set on the bar itself: a rule for
// the bar in a form's or a window's sheet loses to a bare background set
// above it (the main window's, the menu's page ground), which hands the bar
// back to the platform's drawing with its arrow buttons.
void setTouchScrollBar(QScrollBar* bar);

// setTouchScrollBar for the vertical bar of every scroll area below root
// (lists and tables as well), root's own included.
void setTouchScrollBars(QWidget* root);

// Makes the stack as tall as its current page, not as its tallest: in a
// list, the pages not shown would stand as white space to scroll into.
void fitStackToCurrentPage(QStackedWidget* stack);

// A list that scrolls no further than its last shown row: every stack in it
// as tall as its current page, and the vertical spacers that keep its rows
// at the top asking no height of their own (they still take what is left
// when the rows are fewer than the list shows).
void fitListToItsRows(QScrollArea* area);
