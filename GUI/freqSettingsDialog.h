#pragma once

#include "GUI/cSettingsDialogFrame.h"

#include <memory>

namespace Ui {
class freqSettingsDialog;
}

// The settings of one input of a 6DI6RO module (off, frequency, pulse count
// or discrete state; a discrete input as control input of a group, setpoint
// or computed channel, or as registration input driving a relay), on the
// settings dialog frame. The pages follow the type, function and control
// object combos. A save applies the form in a fixed order (each setter of the
// channel releases what it controlled so far and claims the new object), then
// units and multiplier by the type. At level 127 the bulk saves give every
// input the relay of its own list index.
//
// The pickers of the computed channel, setpoint and group show an entry for
// every object of its list, the last one included, and a stored choice within
// the list always comes back selected, so opening and saving keeps it.
class freqSettingsDialog : public cSettingsDialogFrame
{
    Q_OBJECT

public:
    freqSettingsDialog(int index, QWidget* parent = nullptr, int group = -1);
    ~freqSettingsDialog() override;

public slots:
    void on_comboTypeFreq_currentIndexChanged(int type);
    void on_comboDigitInputsFunc_currentIndexChanged(int function);
    void on_digitInputToOutput_currentIndexChanged(int object);
    void on_bFreqResetCountImp_clicked();

protected:
    void applyForm(cParrentChannel& object, QDataStream& before) override;

private:
    void fillPickers();

    std::unique_ptr<Ui::freqSettingsDialog> ui;
};
