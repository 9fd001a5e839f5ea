#pragma once

#include "Drivers/cClockTimer.h"
#include "GUI/cSettingsDialogFrame.h"

#include <QList>

#include <memory>

namespace Ui {
class mathChannelSettingsDialog;
}
class MyComboBox;
class QScriptValue;
class cMathChannel;

// The settings of one computed channel (name, unit, formula over x1..x4 and
// the channel feeding each argument) on the settings dialog frame, and its
// delete. Only a switched-on channel is bound; there is no save for all
// channels or a group.
//
// Every 500 ms the formula as typed is evaluated against the live values of
// the four picked channels and shown with six decimals, or "ОШИБКА!" when it
// is not a formula or uses an argument that has no value. The preview and
// the save's trial run on a private probe channel, in no list, never on the
// bound one: the evaluation reads the picked channels' lists (computed
// channels among them), which must not be taken under mListMath.
//
// The channel is followed by identity: after a delete of an earlier channel
// the save goes to its new position; when the PC link deleted it meanwhile,
// save and delete tell so and close without touching another channel.
class mathChannelSettingsDialog : public cSettingsDialogFrame
{
    Q_OBJECT

public:
    mathChannelSettingsDialog(int index, QWidget* parent = nullptr);
    ~mathChannelSettingsDialog() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The text shown for one evaluation (six decimals, or "ОШИБКА!").
    static QString resultText(const QScriptValue& result);

public slots:
    void on_bDelMath_clicked();
    void updateMathResultFormula();

protected:
    bool kindCheck() override;
    void applyForm(cParrentChannel& object, QDataStream& before) override;

private:
    std::unique_ptr<Ui::mathChannelSettingsDialog> ui;
    std::unique_ptr<cMathChannel> m_probe;
    QList<MyComboBox*> m_args;
    cClockTimer* m_resultTimer = nullptr;
};
