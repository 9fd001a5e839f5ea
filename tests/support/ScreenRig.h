#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class MainWindow;
class QWidget;
class SimBus;

// The recorder as an operator meets it, for walking its screens: the main
// window on a data folder seeded from scripts/desktop-seed (with the
// program's pictures, when the repository has them, installed as the board
// package installs them), the slot-module simulator on a pseudo-terminal as
// its internal bus. start() (re)builds the main window in an edition; the
// steel edition gets STEEL and TABLO modules.
//
// Screens that run modally are reached with modal(): the trigger starts the
// dialog's own loop, visit runs inside it once the dialog shows, and the
// dialog is then closed as its cancel would; a window that the cancel
// brings up while the trigger still runs is closed unseen. Visits nest.
class ScreenRig
{
public:
    using Visit = std::function<void(QWidget* screen)>;

    explicit ScreenRig(const QString& dataDir);
    ~ScreenRig();
    ScreenRig(const ScreenRig&) = delete;
    ScreenRig& operator=(const ScreenRig&) = delete;

    // atStart, when given, visits the main window while the splash shows.
    bool start(int edition, const Visit& atStart = {});
    void stop();
    int edition() const { return m_edition; }
    QString errorString() const { return m_error; }
    MainWindow* window() const { return m_window.get(); }
    // The simulator on the internal bus, for values an operator's plant gives.
    SimBus* bus() const { return m_bus.get(); }
    QString dataDir() const { return m_dataDir; }
    // Seconds since the main window was made.
    double secondsUp() const;

    // Whether a new modal window showed (and was visited) within timeoutMs.
    bool modal(const std::function<void()>& trigger, const Visit& visit, int timeoutMs = 15000);
    // The same for a window that follows another: the first that shows is
    // ended by answer (a touch on one of its buttons), the next is visited.
    bool modalAfter(const std::function<void()>& trigger, const Visit& answer, const Visit& visit,
        int timeoutMs = 15000);
    // The menu from the main screen's "МЕНЮ", entries pressed one after
    // another (object names, comma-separated), visit on the menu.
    // The menu is opened at the factory level unless level names another.
    bool menu(const QString& steps, const Visit& visit, int level = 255);
    // The display setting, and the main screen shown for it.
    void setDisplay(int display);

    // Presses entries by object name below root; false names the missing one
    // in errorString-like text through qWarning.
    static bool press(QWidget* root, const QString& steps);
    // Lets posted events, layouts and repaints run.
    static void settle();
    // Fills a data folder as the desktop run and the board package do; the
    // standard edition's gets the archive of the previous hour and the
    // current one besides.
    static bool seed(const QString& dataDir, int edition, QString* error);

private:
    QString m_dataDir;
    QString m_error;
    int m_edition = -1;
    QByteArray m_oldRoot;
    QString m_oldCwd;
    std::unique_ptr<SimBus> m_bus;
    std::unique_ptr<MainWindow> m_window;
    qint64 m_startedMs = 0;
};
