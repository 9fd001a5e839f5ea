#include "Grafika/cWholeRows.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace {

int verticalSpacing(const QLayout* layout)
{
    if (auto* grid = qobject_cast<const QGridLayout*>(layout))
        return grid->verticalSpacing();
    if (auto* form = qobject_cast<const QFormLayout*>(layout))
        return form->verticalSpacing();
    return layout->spacing();
}

void setVerticalSpacing(QLayout* layout, int spacing)
{
    if (auto* grid = qobject_cast<QGridLayout*>(layout))
        grid->setVerticalSpacing(spacing);
    else if (auto* form = qobject_cast<QFormLayout*>(layout))
        form->setVerticalSpacing(spacing);
    else if (qobject_cast<QBoxLayout*>(layout))
        layout->setSpacing(spacing);
}

QVector<int> heights(const QVector<QPair<int, int>>& rows)
{
    QVector<int> h;
    h.reserve(rows.size());
    for (const auto& row : rows)
        h << row.second - row.first;
    return h;
}

} // namespace

cWholeRows::cWholeRows(QScrollArea* area)
    : QObject(area)
    , m_area(area)
{
    setObjectName(QStringLiteral("wholeRows"));
    area->viewport()->installEventFilter(this);
    area->installEventFilter(this);
    schedule();
}

cWholeRows* cWholeRows::keep(QScrollArea* area)
{
    if (cWholeRows* kept = of(area))
        return kept;
    return new cWholeRows(area);
}

cWholeRows* cWholeRows::of(const QScrollArea* area)
{
    return area ? area->findChild<cWholeRows*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool cWholeRows::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::LayoutRequest:
    case QEvent::Show:
        if (!m_fitting)
            schedule();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void cWholeRows::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    // After the layouts have placed the rows: their geometry is what counts.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_scheduled = false;
            fit();
        },
        Qt::QueuedConnection);
}

QVector<QPair<int, int>> cWholeRows::rows(QLayout* layout)
{
    // The rows of the contents' own layout: an item holding a frame of rows
    // is one row, as the layout's spacing stands only between its items.
    QVector<QPair<int, int>> spans;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        QWidget* w = item->widget();
        const bool shownWidget = w && !w->isHidden();
        const bool filledLayout = item->layout() && !item->isEmpty();
        if (!shownWidget && !filledLayout)
            continue;
        const QRect g = item->geometry();
        if (g.height() > 0)
            spans << qMakePair(g.top(), g.bottom() + 1);
    }
    std::sort(spans.begin(), spans.end());
    // Items side by side (a grid's caption and field) make one row.
    QVector<QPair<int, int>> bands;
    for (const auto& span : qAsConst(spans)) {
        if (!bands.isEmpty() && span.first < bands.last().second)
            bands.last().second = qMax(bands.last().second, span.second);
        else
            bands << span;
    }
    return bands;
}

bool cWholeRows::cut(const QVector<QPair<int, int>>& rows, int shown)
{
    for (const auto& row : rows)
        if (row.first < shown && row.second > shown)
            return true;
    return false;
}

void cWholeRows::fit()
{
    if (!m_area || m_fitting)
        return;
    QWidget* contents = m_area->widget();
    QLayout* layout = contents ? contents->layout() : nullptr;
    if (!layout)
        return;
    if (contents != m_contents) {
        if (m_contents)
            m_contents->removeEventFilter(this);
        m_contents = contents;
        contents->installEventFilter(this);
        m_designKnown = false;
    }
    const int shown = m_area->viewport()->height();
    // A row's height does not change with the spacing: the same list height
    // and the same rows need no new fit.
    const QVector<int> now = heights(rows(layout));
    if (shown == m_lastShown && now == heights(m_lastRows))
        return;

    m_fitting = true;
    if (!m_designKnown) {
        m_designSpacing = verticalSpacing(layout);
        m_designTop = layout->contentsMargins().top();
        m_designKnown = true;
    }
    apply(layout, 0, 0);
    const QVector<QPair<int, int>> design = rows(layout);
    // Rows whole at the design spacing, and the first that is not.
    int whole = 0;
    while (whole < design.size() && design.at(whole).second <= shown)
        ++whole;
    int added = 0;
    int addedTop = 0;
    if (m_designSpacing >= 0 && whole > 0 && whole < design.size()
        && design.at(whole).first < shown) {
        if (whole == 1) {
            added = shown - design.at(1).first;
        } else {
            // The room under the last whole row spread over the gaps above
            // it, what does not divide above the first row: the next row
            // then starts at the list's edge or below it.
            const int room = shown - design.at(whole - 1).second;
            added = room / (whole - 1);
            addedTop = room - added * (whole - 1);
        }
    }
    apply(layout, added, addedTop);
    // Rows that are not the layout's own items (one spanning two) may not
    // move as reckoned: a spread that cuts a row all the same is undone.
    if (added + addedTop > 0 && cut(rows(layout), shown))
        apply(layout, 0, 0);
    m_lastShown = shown;
    m_lastRows = design;
    m_fitting = false;
}

void cWholeRows::apply(QLayout* layout, int added, int addedTop)
{
    m_added = added;
    m_addedTop = addedTop;
    if (m_designSpacing >= 0)
        setVerticalSpacing(layout, m_designSpacing + added);
    QMargins margins = layout->contentsMargins();
    margins.setTop(m_designTop + addedTop);
    layout->setContentsMargins(margins);
    layout->activate();
    // The rows stand where the fit reckons only in the contents' new height,
    // which the area would give it later.
    QWidget* contents = layout->parentWidget();
    if (m_area && m_area->widgetResizable() && contents) {
        const int height = qMax(m_area->viewport()->height(), contents->sizeHint().height());
        if (height != contents->height()) {
            contents->resize(contents->width(), height);
            layout->activate();
        }
    }
}
