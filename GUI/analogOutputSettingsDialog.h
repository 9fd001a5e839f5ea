#pragma once

#include "Drivers/cClockTimer.h"
#include "GUI/cSettingsDialogFrame.h"

#include <memory>

namespace Ui {
class analogOutputSettingsDialog;
}
class analogOutput;

// The settings of one 4-20 mA output (on/off, name, source channel, source
// limits), on the settings dialog frame. A private preview output, in no list
// and on no module, follows the edited source and limits and shows every
// 500 ms the current they would give; the live output changes only on save.
// At level 127 the bulk saves make every copy (and the edited output) follow
// an analog input: the first for "СОХР. ВСЕ", the one with the output's own
// index for "СОХР. ГРУППУ". Equal limits (no span) are refused.
class analogOutputSettingsDialog : public cSettingsDialogFrame
{
    Q_OBJECT

public:
    analogOutputSettingsDialog(int index, QWidget* parent = nullptr, int group = -1);
    ~analogOutputSettingsDialog() override;

    const analogOutput* preview() const { return m_preview.get(); }

public slots:
    void on_comboParrent_currentIndexChanged(int item);
    void on_maxV_valueChanged(double x);
    void on_minV_valueChanged(double x);
    void updateCurrentValue();

protected:
    bool kindCheck() override;
    void applyForm(cParrentChannel& object, QDataStream& before) override;

private:
    std::unique_ptr<Ui::analogOutputSettingsDialog> ui;
    std::unique_ptr<analogOutput> m_preview;
    cClockTimer m_previewTimer;
};
