#pragma once

#include "Grafika/cPanelLook.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

class QImage;
class QLabel;
class QWidget;

// What a person looks for on a screen, as rules over its widget tree and a
// picture of it:
//   "text not drawn"   a visible label's or button's text rectangle is one colour
//   "text cut"         a one-line text is wider than its widget
//   "text crowded"     a button's caption comes closer than 4 px to its edge,
//                      or its ink as painted closer than 4 px to its border
//   "arrow too small"  a picker's or date field's drop-down arrow under 30 px wide
//   "outside parent"   a widget reaches past its parent's rectangle
//   "outside window"   a widget or the window reaches past the window or panel
//   "overlap"          two visible sibling widgets share pixels
//   "touching"         two sibling buttons with no gap between them
//   "squeezed"         a laid-out widget smaller than its layout's minimum
//   "misaligned"       stacked sibling labels whose left edges differ by 1-12 px
//   "null picture"     a label's pixmap, a button's icon or a movie that is null
//   "blank button"     a visible button with neither caption nor picture
//   "picture cropped"  a label's pixmap larger than the label
//   "window size"      the window is not the size the screen's form has
//   "caption empty"    a label's text rectangle shows its background only
//                      (a border, gradient edge or shadow around it aside)
//   "stray shadow"     a cached shadow drawn where its widget casts none now
//   "picture hidden"   a picture or icon in the colour of what lies behind it
//   "too small"        a scroll bar or touch control under 30 px across
//   "touch target small" the part a finger must hit under 40 px across: a
//                      check box's box, a spin box's step, a calendar's
//                      month step or day
//   "cut by its list"  a control in a scroll area's contents that no
//                      scrolling brings whole into view
//   "font not chosen"  a text drawn in a family other than the panel's font
//   "picker no field"  a picker without a field of its own beside its arrow
//   "mask blanks"      a field shows its input mask's blanks between what it holds
//   "title wrapped"    a page's caption drawn on more lines than its text has
//   "pickers uneven"   pickers side by side at different heights
//   "fields out of column" fields stacked on one right edge (in one group
//                      box) whose left edges differ by 13-120 px
//   "english button"   a button with one of Qt's English standard texts
//   "text too small"   a text drawn smaller than the size given for it
//                      (Options::pointSizes) although it fits at that size
//   "row cut"          a list's visible edge running through a row's text
//   "texts overlap"    texts over each other or without a gap: of two
//                      widgets, or painted by one plot (tick labels, text
//                      items, a line through a text item)
//   "scroll bar style" a scroll bar not in the panel's look: arrow buttons
//                      at an end, a handle hardly apart from its groove
//   "scrolls into blank" a list whose scroll shows mostly empty space past
//                      its last row
//   "box by the platform" a message box as wide as Qt makes it for the
//                      screen it is on, or standard buttons carrying the
//                      platform's icons
//   "sample shown first" (sampleShown) a label that opened with its form's
//                      text and shows another one after the first refresh
//                      (a form text saying there is no value, "Нет данных"
//                      or "NaN", is no sample)
//   "disabled drawn enabled" a push or tool button its owner disabled,
//                      drawn as when it is enabled
//   "platform button"  a push button drawn as the platform draws one (its
//                      gradient and thin grey border), not in the panel's look
//   "smaller than its sheet" a widget, a spin box's step, a picker's arrow or
//                      a check box's box drawn smaller than its style sheet's
//                      width or height
//   "text at its edge" a label's or field's text drawn closer than 2 px to
//                      its box's edge (a cell, a field, a frame, the window)
//   (a word-wrapped label is "text cut" by a word wider than the label or
//   lines taller than it, a header by a section's caption wider than it)
// Widgets inside a scroll area's viewport are judged against the viewport's
// contents only: scrolling out of sight is not "outside".
class ScreenCheck
{
public:
    struct Finding
    {
        QString rule;
        QString where; // object path from the window, "parent/child"
        QString detail;
        QString text() const;
    };

    struct Options
    {
        QSize panel { 1024, 768 };
        QSize window; // the form's own size; empty: anything inside the panel
        // Object names allowed to lie over their siblings (busy animation
        // over its page; "ParentClass/Class" for unnamed ones), and widgets
        // (object names) whose subtree is not judged at all.
        QStringList mayOverlap;
        QStringList skip;
        // A keyboard's keys stand edge to edge in their rows.
        bool buttonsMayTouch = false;
        // The family every text is drawn in (empty: any), but in widgets
        // (object names) whose form names one of its own.
        QString family = QString::fromLatin1(cPanelLook::family);
        QStringList ownFont;
        // Point sizes given for texts, by object name (a page title's).
        QHash<QString, qreal> pointSizes;
    };

    // The window's picture with what changes by itself painted over in one
    // colour: texts holding a time of day or a date (clocks, the time
    // stamps of records made a while ago), date fields, plots over time,
    // lists holding such texts, a field's blinking cursor, and the given
    // widgets (live values, turning animations). Two runs of one screen give the same steady
    // picture.
    static QImage steady(QWidget* window, const QList<QWidget*>& live = {});
    // Where two pictures of one screen differ: the rectangle around the
    // pixels unlike each other, the whole picture when their sizes differ,
    // empty when they are alike.
    static QRect difference(const QImage& a, const QImage& b);

    // The labels' texts as the screen first shows them.
    using FirstLook = QList<QPair<QPointer<QLabel>, QString>>;

    static QList<Finding> check(QWidget* window, const Options& options);
    static QList<Finding> check(QWidget* window) { return check(window, Options()); }
    // The window as the panel shows it.
    static QImage picture(QWidget* window);
    static FirstLook firstLook(QWidget* window);
    // Labels that showed the text their form gives them (formTexts) when
    // the screen opened and show another now: the form's sample stood in
    // for the value until the first refresh.
    static QList<Finding> sampleShown(
        QWidget* window, const FirstLook& look, const QMultiHash<QString, QString>& forms);
    // The texts the .ui forms under folder give their widgets, by object name.
    static QMultiHash<QString, QString> formTexts(const QString& folder);
    // "rule where: detail" lines, one a finding.
    static QStringList lines(const QList<Finding>& findings);
    // Findings whose rule and object path contain the given texts.
    static QList<Finding> matching(
        const QList<Finding>& findings, const QString& rule, const QString& where = QString());
};
