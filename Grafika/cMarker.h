#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>

// One setpoint marker of a value bar: the level and its picture label, a
// child of the bar tile. The marker closes and deletes the label when it goes.
class cMarker : public QObject
{
    Q_OBJECT
public:
    cMarker(double value, bool high, QWidget* tile);
    ~cMarker() override;

    double value() const { return m_value; }
    bool isHigh() const { return m_high; }
    QLabel* label() const { return m_label; }

private:
    double m_value;
    bool m_high;
    QPointer<QLabel> m_label;
};
