#include "Grafika/cCalendarFit.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QToolButton>

namespace {

QString rgb(const QColor& c)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

} // namespace

QColor cCalendarFit::ground()
{
    return QColor(230, 230, 230);
}

QColor cCalendarFit::otherMonth()
{
    return QColor(150, 150, 150);
}

void cCalendarFit::fit(QCalendarWidget* calendar)
{
    if (!calendar)
        return;
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Qt draws the neighbouring months' days in the view's disabled text
    // colour: a sheet's "color" alone gives them the month's black.
    calendar->setStyleSheet(QStringLiteral(
        "QWidget#qt_calendar_navigationbar { background-color: %1; }"
        "QToolButton { font: 16px \"Open Sans\"; color: black; background-color: %1; "
        "border: none; min-width: %3px; min-height: %3px; }"
        "QToolButton:pressed { background-color: rgb(190, 190, 190); }"
        "QMenu { font: 16px \"Open Sans\"; color: black; background-color: white; }"
        "QMenu::item { padding: 10px 24px; }"
        "QMenu::item:selected { background-color: rgb(91, 119, 143); color: white; }"
        "QSpinBox { font: 16px \"Open Sans\"; color: black; background-color: white; "
        "min-height: %3px; }"
        "QAbstractItemView { font: 18px \"Open Sans\"; color: black; background-color: %1; "
        "alternate-background-color: %1; selection-background-color: rgb(91, 119, 143); "
        "selection-color: white; outline: 0px; }"
        "QAbstractItemView:disabled { color: %2; }")
                                .arg(rgb(ground()), rgb(otherMonth()))
                                .arg(touch));
    for (QToolButton* step : calendar->findChildren<QToolButton*>()) {
        step->setMinimumSize(touch, touch);
        step->setIconSize(QSize(touch - 10, touch - 10));
    }
    // A row of steps, a row of day names and six weeks of seven days: the
    // days' table takes what the bar of steps leaves, so it is held itself.
    calendar->ensurePolished();
    calendar->setMinimumSize(7 * touch, 8 * touch);
    if (auto* days
        = calendar->findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview"))) {
        days->ensurePolished();
        const int frame = 2 * days->frameWidth();
        days->setMinimumSize(7 * touch + frame, 7 * touch + frame);
    }
}
