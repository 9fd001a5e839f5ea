/*
 * Sets the system time and then the hardware clock by chaining two asynchronous commands, and
 * moves the recorded start time so that the elapsed running time survives the jump. set() marks
 * the object busy and launches the first command, whose callback launches the second. Success and
 * failure both clear the busy flag before emitting finished(), so a slot may call set() again at
 * once.
 */
#include "Drivers/cClockSetter.h"

#include "Core/cLogger.h"
#include "Core/cRankedMutex.h"
#include "Core/cSystemOptions.h"
#include "Drivers/cClock.h"
#include "Drivers/cCommandRunner.h"

namespace {

bool succeeded(const cCommandRunner::Result& r)
{
    return r.started && !r.timedOut && r.exitCode == 0;
}

} // namespace

cClockSetter::cClockSetter(QObject* parent)
    : QObject(parent)
{
}

QStringList cClockSetter::dateArguments(const QDateTime& moment)
{
    // The UTC conversion has to match "-u": 14:05 at UTC+3 is passed as 1105.
    return { QStringLiteral("-u"), moment.toUTC().toString(QStringLiteral("MMddhhmmyyyy.ss")) };
}

QString cClockSetter::dateFailedText()
{
    return QStringLiteral("Ошибка установки системного времени");
}

QString cClockSetter::hwclockFailedText()
{
    return QStringLiteral("Ошибка записи времени в аппаратные часы");
}

bool cClockSetter::set(const QDateTime& moment)
{
    if (m_busy || !moment.isValid())
        return false;
    m_busy = true;
    qint64 worked;
    {
        cRankedLocker locker(&mSysOpt);
        // Taken before "date" runs, as afterwards the difference would include the clock's jump.
        worked = systemOptions.startTime.secsTo(cClock::currentDateTime());
    }
    cCommandRunner::runAsync(QStringLiteral("date"), dateArguments(moment), this,
        [this, worked](const cCommandRunner::Result& r) {
            if (!succeeded(r)) {
                fail(dateFailedText());
                return;
            }
            cCommandRunner::runAsync(QStringLiteral("hwclock"), { QStringLiteral("-w") }, this,
                [this, worked](const cCommandRunner::Result& r) {
                    {
                        // The running time so far, measured from the new
                        // clock: the seconds both commands took are not in it.
                        cRankedLocker locker(&mSysOpt);
                        // Done before the result is checked, because the system clock has already
                        // changed even if "hwclock" failed. With worked at 3600 the start lands
                        // one hour before the new time.
                        systemOptions.startTime = cClock::currentDateTime().addSecs(-worked);
                    }
                    if (!succeeded(r)) {
                        fail(hwclockFailedText());
                        return;
                    }
                    m_busy = false;
                    emit finished(true, QString());
                });
        });
    return true;
}

void cClockSetter::fail(const QString& text)
{
    if (myLogger)
        myLogger->addMess(text, cLogger::KindError, cLogger::CategoryFailure);
    m_busy = false;
    emit finished(false, text);
}
