#pragma once

#include "Drivers/cClockTimer.h"
#include "LookupTable/Transaction.h"

#include <QWidget>

#include <memory>

namespace Ui {
class slotInfoWidget;
}
class cFirmwareUpload;

// The menu page of one slot module (title "МОДУЛЬ n"): type, status, error
// flags, versions, serial number, running time and release date of the module
// object of the slot, read under mListDev once a second.
//
// The firmware update frame (frameSoftUpdate) is built hidden and never shown
// on the panel; its work is cFirmwareUpload's: files "*.hex" of "./updates/", oldest
// first, checked before anything is sent. While an update runs the back button
// is off; abortUpdate() (the menu's exit) ends it so the bus restarts.
// signalToParent carries the "updateSoftware" write to the bus worker and
// updateEnd() its restart, once per started update.
class slotInfoWidget : public QWidget
{
    Q_OBJECT

public:
    explicit slotInfoWidget(QWidget* parent = nullptr, int slot = 0);
    ~slotInfoWidget() override;

    cFirmwareUpload* upload() const { return m_upload.get(); }
    bool isUpdating() const;

signals:
    void back();
    void updateEnd();
    void signalToParent(Transaction& request);

public slots:
    void updateInfo();
    void abortUpdate();

private slots:
    void on_bBackDevice_clicked();
    void on_bUpdateStart_clicked();
    void uploadFinished(bool complete);
    void showPortLost(const QString& text);

private:
    void findUpdateFiles();
    void setButtonsEnabled(bool on);

    std::unique_ptr<Ui::slotInfoWidget> ui;
    const int m_slot;
    cClockTimer m_refresh;
    std::unique_ptr<cFirmwareUpload> m_upload;
};
