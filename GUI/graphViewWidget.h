#pragma once

#include "Core/InputTypes.h"
#include "Drivers/cClockTimer.h"

#include <QList>
#include <QPair>
#include <QPen>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class graphViewWidget;
}
class QCustomPlot;
class QCPItemLine;
class QCPItemText;
class cTrendCurves;
class groupViewWidget;
class polarDiagramm;

// The main screen of the standard edition: a 600 x 500 view slot with the
// trend plot or the polar diagram of the shown group (or nothing), beside the
// group panel. The trend is refreshed once per pixel column of its span; the
// channels are taken by (kind, index) on every refresh, never kept as
// pointers. Touch drags the value axis (pan, or zoom from the axis labels).
class graphViewWidget : public QWidget
{
    Q_OBJECT
public:
    using Place = QPair<InputTypes, int>;

    explicit graphViewWidget(QWidget* parent = nullptr);
    ~graphViewWidget() override;

    void setVisible(bool visible) override;
    void updateVisibleComponents();
    void graphUpdateTrends();
    void updateGroupElements();
    bool eventFilter(QObject* obj, QEvent* event) override;

    groupViewWidget* groupPanel() const;
    // The view in the slot: the plot, the polar diagram or null.
    QWidget* slotView() const { return m_view; }
    QCustomPlot* plot() const;
    polarDiagramm* polar() const;
    const QList<Place>& places() const { return m_places; }
    const QList<QCPItemLine*>& arrows() const { return m_arrows; }
    const QList<QCPItemText*>& nameTags() const { return m_nameTags; }
    bool isRefreshing() const { return m_refreshTimer.isActive(); }
    int refreshInterval() const { return m_refreshTimer.interval(); }
    bool isAutoScaleHeld() const { return m_autoScaleHold; }
    bool isTouchPressed() const { return m_touchPressed; }
    // The layerable that draws the trend's curves (null without a trend).
    cTrendCurves* curves() const { return plot() ? m_curves : nullptr; }

public slots:
    void setVisible(bool visible, bool needReinit);
    void updateGraph();
    void updateAutoScale();
    void updateChannelsList(int curGroup);

private:
    void reactOnMousePress(const QPoint& pos);
    void reactOnMouseRelease();
    void ReactOnMouseSlide(const QPoint& pos);
    // The tag and arrow points of place k in plot pixels.
    QPointF tagPoint(int k) const;
    QPointF arrowPoint(int k) const;
    // Each shown arrow's tail where its arrow runs clear of its name, for
    // the points as the axes now place them.
    void placeTails();
    void removeView();

    std::unique_ptr<Ui::graphViewWidget> ui;
    cClockTimer m_refreshTimer;
    QPen m_graphPen;
    cClockTimer m_autoScaleTimer;
    QPointer<QWidget> m_view;
    cTrendCurves* m_curves = nullptr; // owned by the plot
    QList<Place> m_places;
    // The trend keeps its graphs between refreshes and adds only new samples:
    // the places that have a graph (graph k belongs to m_graphPlaces[k]; {-1}
    // asks for a rebuild), and per place the time of its newest sample taken
    // and that sample.
    QVector<int> m_graphPlaces { -1 };
    QVector<double> m_takenUntil;
    QVector<int> m_takenAtUntil; // samples of that time taken
    QVector<QPointF> m_newest;
    QList<QCPItemLine*> m_arrows;
    QList<QCPItemText*> m_nameTags;
    float m_lastTouchY = 0;
    bool m_autoScaleHold = false;
    bool m_touchPressed = false;
    bool m_panMode = false;
    bool m_touchActive = false;
    int m_displayMode = 0;
};
