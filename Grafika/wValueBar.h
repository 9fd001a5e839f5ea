#pragma once

#include "Grafika/BaseValueWidget.h"

#include <QList>

#include <memory>

namespace Ui {
class wValueBar;
}
class cMarker;

// Bar tile: the name on top, a bar rising from the bottom of the grey bar area
// in proportion to the value, the value written into the bottom of the area,
// the unit below, and one picture marker at the height of each setpoint level.
class wValueBar : public BaseValueWidget
{
    Q_OBJECT
public:
    explicit wValueBar(QWidget* parent = nullptr, bool shadow = false);
    ~wValueBar() override;

    // Equal limits give a range of 1e-6, never 0.
    void setBarDiapazon(double high, double low);
    double scaleLow() const { return m_low; }
    double scaleRange() const { return m_range; }

    void addMarker(double value, bool high);
    void cleanMarker();
    // Markers from the attached setpoints; none while the kind is 0.
    void rescanUstavok();
    const QList<cMarker*>& markers() const { return m_markers; }

    void setColor(QColor color) override;
    void updateForm() override;

public slots:
    void updateValue() override;
    void resizeEvent(QResizeEvent* event) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeMarker(cMarker* marker);
    // The bar for m_fraction in the bar area as it is now.
    void placeBar();

    std::unique_ptr<Ui::wValueBar> ui;
    QList<cMarker*> m_markers;
    double m_low = 0;
    double m_range = 50;
    // Of the bar area the bar fills, 0 to 1; NaN for no bar.
    float m_fraction = 0;
};
