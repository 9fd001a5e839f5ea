#pragma once

#include "Drivers/cClockTimer.h"

#include <QDialog>

#include <memory>

class QJsonObject;
class QMovie;

namespace Ui {
class dSettings;
}

// The event messages window: every event of "./Log.txt" whose category is
// neither 0 (failures) nor 4 (menu entries, logins), oldest first, read once
// per opening half a second after the window is shown. Opened modally by the
// main window's messages button and the menu's diagnostics page (both through
// cMainScreenDialogs); the opener deletes it.
class dSettings : public QDialog
{
    Q_OBJECT

public:
    explicit dSettings(QWidget* parent = nullptr);
    ~dSettings() override;

    // "D T | M" of one event of the log.
    static QString eventLine(const QJsonObject& event);
    // The product name and version of the menu header (steel: "-\nСТАЛЬ", "S").
    static QString productLabel(bool steelEdition);

public slots:
    void updateVer();
    void DateUpdate();
    void updateWidgets();

private slots:
    void on_exitButton_clicked();

private:
    std::unique_ptr<Ui::dSettings> ui;
    QMovie* m_load = nullptr;
    cClockTimer m_clockTimer;
};
