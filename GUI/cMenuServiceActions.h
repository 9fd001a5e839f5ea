#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAbstractButton;
class QProgressBar;
class QThread;
class QWidget;
class wButtonStyled;

// The menu's service actions: the channel-settings lock, the brightness, the
// touch calibration, saving as defaults, deleting the settings, the reset to
// defaults and the archive repair.
//
// What touches files or runs board tools runs in a short thread while the
// menu keeps drawing (busyChanged() around it); the questions and result
// boxes go through the menu's prompts, which tests replace.
class cMenuServiceActions : public QObject
{
    Q_OBJECT

public:
    struct Widgets
    {
        wButtonStyled* lock;
        QWidget* clearSettings;
        QAbstractButton* brightnessValue;
        QProgressBar* brightnessBar;
    };
    // The menu's Yes/No question (No the default) and information box.
    struct Prompts
    {
        std::function<bool(const QString& title, const QString& text)> confirm;
        std::function<void(const QString& title, const QString& text)> inform;
    };

    // The menu is the boxes' parent and is repainted after the calibration.
    cMenuServiceActions(const Widgets& widgets, const Prompts& prompts, QWidget* menu);
    // The repair runs on files only; it is let finish rather than cut off.
    ~cMenuServiceActions() override;

    int brightness() const { return m_brightness; }
    bool isFixArchiveRunning() const;

    void captionLock();
    void showClearSettings(bool standardEdition);

public slots:
    void toggleLock();
    void brightnessUp();
    void brightnessDown();
    void calibrateTouch();
    void saveAsDefaults();
    void clearSettings();
    void resetToDefaults();
    // Asks first; the repair runs in its own thread.
    void fixArchive();
    void endFixArchive();

signals:
    void busyChanged(bool busy);
    void saveButtonSignal();

private:
    void startFixArchive();
    void setBrightnessShown(int value);
    static void writeSystemOptions();
    // Runs work through cOffGuiThread, the menu shown busy meanwhile.
    void runOffGuiThread(const std::function<void()>& work);
    // The network's settings writers are held while one lives: the file
    // work and what reads the files back, never a message box.
    struct SettingsHeld
    {
        SettingsHeld();
        ~SettingsHeld();
        SettingsHeld(const SettingsHeld&) = delete;
        SettingsHeld& operator=(const SettingsHeld&) = delete;
    };
    // runOffGuiThread once the writers already under way have finished.
    void runHoldingSettings(const std::function<void()>& work);

    Widgets m_widgets;
    Prompts m_prompts;
    QWidget* m_menu;
    // When the calibration entry was last pressed (or the menu built), from cClock.
    qint64 m_calibrationStart = 0;
    int m_brightness = 80;
    QPointer<QThread> m_fixThread;
};
