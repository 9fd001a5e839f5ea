#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT (the board's init system stopping the recorder, or
// Ctrl+C on a desktop) into a signal in the GUI thread, so the event loop can
// end and the main window shut its threads down in order.
//
// cTerminationHandler: SIGTERM/SIGINT become a Qt signal (socket pair +
// QSocketNotifier); main ends the event loop on it, so ~MainWindow runs.
class cTerminationHandler : public QObject
{
    Q_OBJECT
public:
    explicit cTerminationHandler(QObject* parent = nullptr);
    ~cTerminationHandler() override;

    bool isInstalled() const { return m_notifier != nullptr; }

signals:
    void terminationRequested(int signalNumber);

private:
    void readPending();

    QSocketNotifier* m_notifier = nullptr;
};
