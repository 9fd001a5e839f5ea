#pragma once

#include <QDialog>
#include <QList>

#include <memory>

class QCheckBox;
class QComboBox;
struct selectedChannels;

namespace Ui {
class selectChannelDialog;
}

// The channel picker of the archive graphs: four channel places over the
// flat channel list with the analog outputs (an analog input optionally as
// its counter) and eight relay places, each box in its curve's colour.
// "ПРИНЯТЬ" writes places 0 to 3 and the eight relays into the record and
// ends with 1; "ОТМЕНИТЬ" writes nothing and ends with 0. The record stays
// with its owner. Built without a record, exec() returns 0 at once.
class selectChannelDialog : public QDialog
{
    Q_OBJECT

public:
    selectChannelDialog(selectedChannels* channels, QWidget* parent = nullptr);
    ~selectChannelDialog() override;

    int exec() override;

private slots:
    void on_applyButton_clicked();
    void on_cancelButton_clicked();

private:
    // Bound to each channel box by the constructor; a plain member, so the
    // form's connection by name does not look for a "comboBoxes" object.
    void on_comboBoxes_currentIndexChanged(int index);

    std::unique_ptr<Ui::selectChannelDialog> ui;
    selectedChannels* m_channels = nullptr;
    QList<QComboBox*> listComboChannels;
    QList<QCheckBox*> listCheckBoxCounters;
    QList<QComboBox*> listComboRelays;
};
