#pragma once

#include "GUI/cSettingsDialogFrame.h"

#include <memory>

namespace Ui {
class ustavkaSettingsDialog;
}

// Edits or deletes one setpoint of listUstavok, on the settings dialog
// frame's shell: watched channel (the flat channel numbering with the analog
// outputs), identifier, relay, level, mode with the PID or the threshold
// fields, delay, acknowledgement and messages. It always opens; an index
// beyond the list edits the last setpoint, and with no setpoint at all the
// form keeps its design values and a save is refused. Save and delete ask
// right 2 every time; the setpoint is looked up again by its index under
// mListUstvok for each, since the PC may change the list under the open
// dialog. A save closes 1000 ms later (buttons stay usable); a delete closes
// at once, after switching the setpoint off, which releases its relay.
class ustavkaSettingsDialog : public cSettingsDialogFrame
{
    Q_OBJECT

public:
    ustavkaSettingsDialog(int index, QWidget* parent = nullptr);
    ~ustavkaSettingsDialog() override;

    int index() const { return m_index; }
    // The form into the setpoint; false when the index names none.
    bool saveParam();

public slots:
    void on_bDeleteUstavka_clicked();
    void on_typeFix_currentIndexChanged(int mode);

protected:
    void saveObject() override;
    // The refusal box (a test replaces it).
    virtual void showRefusal(const QString& title, const QString& text);

private:
    void applyForm(cParrentChannel&, QDataStream&) override { } // not a channel
    void writeFile();

    std::unique_ptr<Ui::ustavkaSettingsDialog> ui;
    int m_index;
};
