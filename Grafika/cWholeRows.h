#pragma once

#include <QObject>
#include <QPointer>
#include <QVector>

class QLayout;
class QScrollArea;
class QWidget;

// Keeps the rows a list shows when it opens whole: the rows below the first
// are spread a little (the row spacing grows, what does not divide goes above
// the first row) so that the list's lower edge falls between two rows instead
// of through the text of one. A row is an item of the list's layout (items
// side by side, a caption and its field, make one). The rows are fitted again
// whenever they are built anew or the list's height changes; a list whose
// rows all fit keeps its design spacing.
class cWholeRows : public QObject
{
    Q_OBJECT
public:
    // Watches the area (its contents' layout: a box, grid or form layout);
    // the object is the area's child. Once per area.
    static cWholeRows* keep(QScrollArea* area);
    static cWholeRows* of(const QScrollArea* area);

    // Pixels added to the design spacing, and above the first row.
    int addedSpacing() const { return m_added; }
    int addedTop() const { return m_addedTop; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit cWholeRows(QScrollArea* area);
    void schedule();
    void fit();
    void apply(QLayout* layout, int added, int addedTop);
    static QVector<QPair<int, int>> rows(QLayout* layout);
    static bool cut(const QVector<QPair<int, int>>& rows, int shown);

    QPointer<QScrollArea> m_area;
    QPointer<QWidget> m_contents;
    bool m_scheduled = false;
    bool m_fitting = false;
    bool m_designKnown = false;
    int m_designSpacing = 0;
    int m_designTop = 0;
    int m_added = 0;
    int m_addedTop = 0;
    // What the last fit saw: the list's height and its rows at the design
    // spacing. The same again needs no new fit (a fit's own relayout).
    int m_lastShown = -1;
    QVector<QPair<int, int>> m_lastRows;
};
