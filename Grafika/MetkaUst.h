#pragma once

#include "Drivers/cClockTimer.h"

#include <QPointer>
#include <QWidget>

class QLabel;
#include "Channels/Ustavka.h"

// A setpoint lamp on a mnemonic diagram: the setpoint's name over a square
// that is red while the setpoint's output is on and grey otherwise.
class MetkaUst : public QWidget
{
    Q_OBJECT
public:
    explicit MetkaUst(QWidget* parent = nullptr);

    void setUstavka(Ustavka* ust);
    Ustavka* ustavka() const { return m_ust; }
    void updateForm();
    void setIdentificator(QString text);
    QString identificator() const;
    bool isLit() const;
    bool isPolling() const { return m_timer.isActive(); }
    // Place the lamp, then fit the name's font.
    void setGeometry(const QRect& rect);
    void setGeometry(int x, int y, int w, int h);

public slots:
    void setEnabled(bool state);

private slots:
    void updateSlot();

private:
    // A setpoint replaced by a settings load is deleted: the lamp goes grey.
    QPointer<Ustavka> m_ust;
    cClockTimer m_timer;
    QLabel* m_name = nullptr;
    QLabel* m_indicator = nullptr;
};
