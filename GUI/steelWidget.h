#pragma once

#include "Channels/cSteel.h"
#include "Drivers/cClockTimer.h"
#include "Grafika/Models/cSmeltRepeat.h"

#include <QByteArray>
#include <QDateTime>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class steelWidget;
}
class QLabel;

// The central view of the steel edition: the selected input's technology
// name, melt number with "+" and "-", three state lamps ("Г" ready, "И"
// measuring, "К" end), temperature and oxidation, carbon, EMF and aluminium,
// the time of the last measurement, and twelve input buttons that show each
// input's state and select the one shown.
//
// Every 250 ms the view is refreshed from locked copies of the inputs
// (cSteel::state, rules in cSteelScreenRules) and, while a PC is connected,
// "SteelValues" is sent. A held "+" or "-" repeats (cSmeltRepeat on cClock)
// within 1..999; the melt number is changed under mListSteel and the steel
// settings file is written on every release. A touch on the technology name
// opens the steel settings dialog of the input shown. GUI thread only.
class steelWidget : public QWidget
{
    Q_OBJECT

public:
    // What the view reaches outside itself; tests replace them.
    struct Services
    {
        std::function<bool()> pcConnected;
        std::function<void(QByteArray& message)> sendToPc;
        std::function<int(const QString& path)> writeSettings; // 0 written
        std::function<void(const QString& text, int kind, int category)> log;
        std::function<void(int input)> openSettings; // runs the dialog modally
        static Services standard();
    };

    explicit steelWidget(QWidget* parent = nullptr);
    ~steelWidget() override;

    void setServices(Services services) { m_services = std::move(services); }
    int selectedIndex() const { return selectedInput; }
    int repeatCount() const { return m_repeat.repeatCount(); }
    const cClockTimer& incrementTimer() const { return incTimer; }
    const cClockTimer& decrementTimer() const { return decTimer; }

    static void DisplayReadData(float value, QLabel* label);
    static void DisplayMeasTime(float value, const QDateTime& time, QLabel* label);

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void updateWidget();
    // The repeat timers: every step due by the clock.
    void incNumSmelt();
    void decNumSmelt();

private slots:
    void on_PlavkaButtonUp_pressed();
    void on_PlavkaButtonUp_released();
    void on_PlavkaButtonDown_pressed();
    void on_PlavkaButtonDown_released();

private:
    bool stepSmelt(int delta);
    void press(cClockTimer& timer, int delta);
    void repeat(cClockTimer& timer, int delta);
    void release(cClockTimer& timer);
    void showSmelt(quint16 number);
    // Each input's state as it is now.
    static QVector<cSteel::State> steelStates();
    void showButtons(const QVector<cSteel::State>& states);
    static void setLamp(QLabel* lamp, bool on);

    int selectedInput = 0;
    QString styleReady;
    QString styleMeasuring;
    QString styleSelected;
    QString styleOther;
    std::unique_ptr<Ui::steelWidget> ui;
    cClockTimer updateTimer;
    cClockTimer incTimer;
    cClockTimer decTimer;
    cSmeltRepeat m_repeat;
    Services m_services;
};
