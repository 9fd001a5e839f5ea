#pragma once

#include "Core/Counter.h"
#include "GUI/cSettingsDialogFrame.h"

#include <QStringList>

#include <memory>

namespace Ui {
class analogInputSettingsDialog;
}
class ChannelOptions;

// The settings of one analog input (signal type, range or sensor, scheme,
// cold junction, display mode and unit, scale, period, damping, precision,
// multiplier, counter, name), on the settings dialog frame. Opened for a
// touched analog input or counter tile, and by the menu (index -2 edits all
// inputs, a group index saves for the group; both at level 127 only).
//
// The form is the only copy of the edits; the live input changes on save,
// under mListAnalogIn. "Copy from" fills the form from another input but
// keeps this input's name and its counter's counted values.
class analogInputSettingsDialog : public cSettingsDialogFrame
{
    Q_OBJECT

public:
    analogInputSettingsDialog(int index, QWidget* parent = nullptr, int group = -1);
    ~analogInputSettingsDialog() override;

    // The counter copy the next save applies (tests and the counter button).
    const Counter& counterCopy() const { return m_counter; }
    bool resetRequested() const { return m_resetRequest; }

public slots:
    void on_typeSignal_currentIndexChanged(int a);
    void on_scaleUp_valueChanged(double value);
    void on_scaleDown_valueChanged(double value);
    void on_nameChannel_textChanged(QString text);
    void on_comboTypeValue_currentIndexChanged(int a);
    void on_srcChannel_currentIndexChanged(int i);
    void on_lineUnit_textChanged(QString text);
    void on_comboUnit_currentIndexChanged(QString text);
    void on_counterButton_clicked();

protected:
    bool kindCheck() override;
    void applyForm(cParrentChannel& object, QDataStream& before) override;

private:
    // What the form shows of one input, read under mListAnalogIn, so that
    // the form is filled with no list lock held (its handlers take it).
    struct Snapshot
    {
        int signalType = 0;
        int valueType = 0;
        int unitIndex = 0;
        QString name;
        QString units;
        double multiplier = 1;
        double higher = 100;
        double lower = 0;
        double periodSeconds = 0.5;
        int dempher = 0;
        int registrationType = 0;
        int precision = 0;
        int scheme = 0;
        bool coldJunction = false;
        double coldJunctionShift = 0;
        int diapason = 0;
        int subDiapason = 0;
        Counter counter;
    };
    static Snapshot snapshotOf(const ChannelOptions& input);
    bool snapshot(int index, Snapshot* out) const;
    void fillForm(const Snapshot& source);
    void changeBarUnit();
    // The unit choice and the converted-value rows for a type and mode.
    void showModeRows(int type, int mode);
    // The list of names for a signal type (1 to 4).
    QStringList rangeNames(int type) const;
    void setRangePosition(int position);
    void showCounterState();

    std::unique_ptr<Ui::analogInputSettingsDialog> ui;
    QStringList m_current;
    QStringList m_voltage;
    QStringList m_thermocouple;
    QStringList m_resistance;
    QStringList m_precisions;
    Counter m_counter;
    bool m_resetRequest = false;
};
