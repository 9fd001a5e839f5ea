#pragma once

#include "Core/InputTypes.h"
#include "Drivers/cClockTimer.h"
#include "Grafika/Models/cPolarModel.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QWidget>

#include <memory>

namespace Ui {
class polarDiagramm;
}
class QPainter;

// The quarter-circle chart of a circular chart recorder: the newest sample
// of each place straight above the centre near the bottom-left corner, the
// drawing turning clockwise a quarter turn per trend span. The geometry is
// cPolarModel's; this widget integrates the turn (50 ms) and paints.
class polarDiagramm : public QWidget
{
    Q_OBJECT
public:
    using Place = QPair<InputTypes, int>;

    explicit polarDiagramm(QWidget* parent = nullptr);
    ~polarDiagramm() override;

    // The group's eight places; each refresh takes the channels anew by them.
    void setChannels(const QList<Place>& places);
    void updateSettings();
    void ClearPolarCoords();
    // Appends the new samples; the trend view repaints after it.
    void updateValues();

    const cPolarModel& model() const { return m_model; }
    bool isTurning() const { return m_rotationTimer.isActive(); }

public slots:
    void updatePolar();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintBase(QPainter& painter);
    void paintGraph(QPainter& painter);
    void paintAdditionals(QPainter& painter);
    void buildOverlay();

    std::unique_ptr<Ui::polarDiagramm> ui;
    cPolarModel m_model;
    QList<Place> m_places;
    cClockTimer m_rotationTimer;
    QImage m_overlay;
    int m_overlayRadius = 0;
};
