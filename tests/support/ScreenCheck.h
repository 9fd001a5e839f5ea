#pragma once

#include "Grafika/cPanelLook.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

class QImage;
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
//   "too small"        a scroll bar or touch control under 30 px across (a
//                      calendar's month steps and days too)
//   "cut by its list"  a control in a scroll area's contents that no
//                      scrolling brings whole into view
//   "font not chosen"  a text drawn in a family other than the panel's font
//   "picker no field"  a picker without a field of its own beside its arrow
//   "mask blanks"      a field shows its input mask's blanks between what it holds
//   "title wrapped"    a page's caption drawn on more lines than its text has
//   "pickers uneven"   pickers side by side at different heights
//   "fields out of column" fields stacked on one right edge (in one group
//                      box) whose left edges differ by 13-80 px
//   "english button"   a button with one of Qt's English standard texts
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
    };

    static QList<Finding> check(QWidget* window, const Options& options);
    static QList<Finding> check(QWidget* window) { return check(window, Options()); }
    // The window as the panel shows it.
    static QImage picture(QWidget* window);
    // "rule where: detail" lines, one a finding.
    static QStringList lines(const QList<Finding>& findings);
    // Findings whose rule and object path contain the given texts.
    static QList<Finding> matching(
        const QList<Finding>& findings, const QString& rule, const QString& where = QString());
};
