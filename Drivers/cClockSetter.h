#pragma once

#include <QDateTime>
#include <QObject>
#include <QStringList>

// Sets the system clock and the hardware clock to a moment: "date -u" with
// the moment in UTC ("MMddhhmmyyyy.ss"), then, once that succeeded,
// "hwclock -w". Both go through cCommandRunner::runAsync as argument lists,
// so the caller's thread never waits for them; each exit code and time-out is
// checked. The program's running time (systemOptions.startTime) is kept
// across the change, without the time the commands took. A failure is logged (kind 8, category 0)
// and reported by finished(); after a failed "date" neither the hardware clock nor the start time
// is touched.
class cClockSetter : public QObject
{
    Q_OBJECT
public:
    explicit cClockSetter(QObject* parent = nullptr);

    // The arguments of "date" for a moment in any time spec.
    static QStringList dateArguments(const QDateTime& moment);

    // Starts the two commands; false (nothing started) for an invalid moment
    // or while a previous set is still running.
    bool set(const QDateTime& moment);
    bool isBusy() const { return m_busy; }

    static QString dateFailedText();
    static QString hwclockFailedText();

signals:
    // ok false: error holds the text that was logged.
    void finished(bool ok, const QString& error);

private:
    void fail(const QString& text);

    bool m_busy = false;
};
