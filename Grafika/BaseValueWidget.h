#pragma once

#include "Core/InputTypes.h"
#include "Drivers/cClockTimer.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class Ustavka;
class cParrentChannel;

// What the value tiles share: the channel shown (kind 6 is the counter of the
// analog input), name, unit and value texts, the 250 ms refresh, the error
// state (a disabled tile is drawn red) and the once-a-second flash while one
// of the tile's setpoints is tripped. Derived tiles bring their form and
// colouring and point the three labels at their form's labels.
//
// The channel is not owned. A channel that is also a QObject (every channel
// class of the recorder) is watched, so a tile whose channel is deleted treats
// it as gone instead of reading freed memory.
//
// BaseValueWidget (wValue, ValueForm, wValueBar with cMarker): the channel
// comes in through cParrentChannel* (not owned); when it is also a QObject
// (every channel class) it is watched, so a deleted channel reads as none (the
// tile hides, getChannel() is null). Kind 6 reads the counter of a
// ChannelOptions. 250 ms refresh on the tick all tiles share (cValueTick),
// none behind a hidden parent (shown again, the tile refreshes at once);
// an unchanged value text is not set again, the value label is refitted only
// when the text length changes; a disabled tile is drawn red (error); the flash toggles
// enabled once a second while a non-PID setpoint's output is on, and when it
// stops the tile returns to its error state (red stays red).
class BaseValueWidget : public QWidget
{
    Q_OBJECT
public:
    // What a tile reads of one setpoint of its channel.
    struct SetpointLook
    {
        int mode = 0; // 0 trips above the level, 1 below, 2 PID rule
        bool output = false; // output state after the switching delay
        double level = 0; // threshold
    };
    using SetpointReader = std::function<SetpointLook()>;

    static constexpr int nameLength = 16;
    static constexpr int unitLength = 8;

    explicit BaseValueWidget(QWidget* parent = nullptr, bool shadow = false);
    ~BaseValueWidget() override;

    void setChannel(cParrentChannel* channel);
    // The channel; null when none is set or it has been deleted.
    cParrentChannel* getChannel() const;
    // Set the kind before the channel, so that updateForm() sees it.
    void setChanType(InputTypes type) { m_type = type; }
    InputTypes getChanType() const { return m_type; }

    void setNameText(QString text);
    void setTypeText(QString text);
    void setText(const QString& name, const QString& unit);
    QString nameText() const { return m_nameText; }
    QString typeText() const { return m_unitText; }

    void setError(bool error);
    bool errorState() const { return m_error; }

    // Attaches a setpoint. The setpoint object's stateChanged(bool) signal
    // restarts the flash check; read() gives its current state whenever the
    // tile needs it. A setpoint that is deleted drops out of the list. Call
    // ustStateChanged(true) once afterwards to take up the current states.
    template <class Setpoint> void addSetpoint(Setpoint* setpoint, SetpointReader read)
    {
        if (!setpoint || !read)
            return;
        attachSetpoint(setpoint, std::move(read));
        connect(setpoint, &Setpoint::stateChanged, this, &BaseValueWidget::ustStateChanged);
    }
    // A setpoint of the recorder: its mode, output state and level.
    void addUst(Ustavka* ust);
    // The states of the attached setpoints still alive, in attach order.
    QList<SetpointLook> setpointLooks() const;
    bool isFlashing() const { return m_flashTimer.isActive(); }

    void setIgnoreConditions(bool ignore) { m_ignoreConditions = ignore; }
    bool getIgnoreConditions() const { return m_ignoreConditions; }

    virtual void setColor(QColor color);
    // Name and unit from the channel (from its counter for kind 6).
    virtual void updateForm();
    // The refresh of the tick, at once: a new tile is shown with its value
    // (or hidden) before it is first drawn, not by its layout a turn later.
    void refresh();

public slots:
    void ustStateChanged(bool);

signals:
    // The tile's visibility changed and it has no shadow of its own (the
    // panel's shadow then takes the new outline).
    void updateRender();

protected slots:
    void slotErrorFlash();
    virtual void updateValue();

private slots:
    void onTick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The value shown: the counter's for kind 6, else the channel's own.
    double channelValue(cParrentChannel* channel) const;
    // Whether the channel has a place on the tile: switched on, or (a
    // module's channel) not yet handed to a module while the modules are
    // still being found.
    bool channelShown(const cParrentChannel* channel) const;
    // "color: white;\n background-color: rgb(R,G,B);" of the tiles' colouring.
    static QString colorSheet(const QColor& color);
    // Sets a tile colour's sheet so that it is parsed anew. Qt caches a
    // widget's parsed sheet by its address and, for a widget not yet polished,
    // may keep the sheet of a widget that lived there before (the bar of a
    // rebuilt panel then lost its colour); a polished widget's new sheet
    // drops that cache entry.
    static void setFreshStyleSheet(QWidget* widget, const QString& sheet);
    // Tells the group area's shadow (or the tile's own) to redraw.
    void requestRender();
    // The value label's font fitted to its text, the whole text inside the
    // label.
    void fitValueText();
    static void fitWhole(QLabel* label, int number);
    bool valueFits() const;

    QLabel* valueLabel = nullptr;
    QLabel* nameLabel = nullptr;
    QLabel* unitLabel = nullptr;

private:
    void attachSetpoint(QObject* setpoint, SetpointReader read);

    struct Attached
    {
        QPointer<QObject> object;
        SetpointReader read;
    };

    cParrentChannel* m_channel = nullptr;
    QPointer<QObject> m_channelObject; // m_channel as a QObject, when it is one
    bool m_channelWatched = false;
    InputTypes m_type = TypeNone;
    QList<Attached> m_setpoints;
    bool m_error = false;
    bool m_ignoreConditions = false;
    cClockTimer m_flashTimer;
    QString m_nameText;
    QString m_unitText;
    // The value text last made, with the value (single-precision bits) and
    // precision it was made from.
    QString m_text;
    quint32 m_textBits = 0;
    int m_textPrecision = 0;
    bool m_textValid = false;
};
