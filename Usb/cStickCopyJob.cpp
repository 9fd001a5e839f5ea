/*
 * Runs a list of file copies on a worker thread and reports the outcome in the job's own thread.
 * start() creates the thread, work() makes the plan and passes each item to copyItem(), and the
 * thread's end leads to workerEnded(), which emits the result. Cancelling is a flag the worker
 * polls. Flag, state and counters are atomic because both sides use them meanwhile; m_result is
 * plain and relies on being read only after the worker has ended.
 */
#include "Usb/cStickCopyJob.h"

#include "Archive/cArchWorker.h"
#include "Drivers/cClock.h"
#include "Drivers/cCommandRunner.h"
#include "Usb/cStickFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace {
// One stick copy at a time in the process.
QMutex oneAtATime;
} // namespace

cStickCopyJob::cStickCopyJob(Plan plan, QObject* parent)
    : QObject(parent)
    , m_plan(std::move(plan))
{
    // A queued connection can carry a Result only once the type is registered.
    qRegisterMetaType<cStickCopyJob::Result>();
}

cStickCopyJob::~cStickCopyJob()
{
    // The worker uses this object, so it must have ended before the members go; a QThread must not
    // be deleted while it runs either.
    if (m_thread) {
        cancel();
        m_thread->wait();
        delete m_thread;
    }
}

cStickCopyJob::Plan cStickCopyJob::archivePlan(
    const QString& src, const QString& dest, int days, bool decode)
{
    // The captures are copies, because the plan runs later on the worker, when the caller's
    // arguments may be gone.
    return [src, dest, days, decode](const QDateTime& now) {
        QList<Item> items;
        const Item::Kind kind = decode ? Item::ArchiveHourCsv : Item::ArchiveHour;
        for (const QString& source : cArchWorker::copySources(src, days, now))
            items.append({ kind, source, dest + cArchWorker::copyName(source, decode) });
        return items;
    };
}

cStickCopyJob::Plan cStickCopyJob::steelPlan(
    const QString& base, const QString& dest, const QDate& from)
{
    return [base, dest, from](const QDateTime& now) {
        const QDir dir(base);
        QStringList names;
        const auto add = [&dir, &names](const QString& pattern) {
            names += dir.entryList({ pattern }, QDir::Files, QDir::Time);
        };
        if (!from.isValid()) {
            add(QStringLiteral("steel_*-*-*.json"));
        } else {
            // From 30 January to 1 February this makes three patterns, one for each day. A start
            // date after today makes none, and the plan is empty.
            for (QDate d = from; d.isValid() && d <= now.date(); d = d.addDays(1))
                add(QStringLiteral("steel_*-") + d.toString(QStringLiteral("yyyy_MM_dd"))
                    + QStringLiteral("-*.json"));
        }
        QList<Item> items;
        for (const QString& name : qAsConst(names))
            items.append({ Item::KeepExisting, dir.filePath(name), dest + name });
        return items;
    };
}

void cStickCopyJob::start(QThread::Priority priority)
{
    if (m_thread)
        return;
    // Running is stored before the flag is tested, while cancel() sets the flag before it tests
    // the state. Whichever comes first, a cancel around the start ends in Cancelling.
    m_state = int(State::Running);
    if (m_cancel)
        m_state = int(State::Cancelling);
    m_thread = QThread::create([this] { work(); });
    m_thread->setObjectName(QStringLiteral("stick copy"));
    // The signal comes from the worker thread, so the slot is queued and runs in the job's thread.
    connect(m_thread, &QThread::finished, this, &cStickCopyJob::workerEnded);
    // The worker writes to the stick: the application waits for it to stop.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            cancel();
            m_thread->wait();
        });
    m_thread->start(priority);
}

void cStickCopyJob::cancel()
{
    m_cancel = true;
    int running = int(State::Running);
    // The exchange succeeds only from Running, so a late cancel does not turn Finished back into
    // Cancelling.
    m_state.compare_exchange_strong(running, int(State::Cancelling));
}

bool cStickCopyJob::goOn(const Item& item, qint64 bytes)
{
    // The hook runs before the flag is read, so a hook that calls cancel() stops the copy at this
    // very step.
    if (m_hook)
        m_hook(item, bytes);
    return !m_cancel.load();
}

void cStickCopyJob::work()
{
    QMutexLocker exclusive(&oneAtATime);
    Result result;
    // The time is taken after the wait for the mutex, so a job that queued for long plans with the
    // current hour and day.
    const QDateTime now = cClock::currentDateTime();
    // A job cancelled while it waited makes no plan; its total is 0 and "sync" is skipped.
    const QList<Item> items = m_cancel ? QList<Item>() : m_plan(now);
    result.total = items.size();
    m_total = result.total;
    emit progress(0, result.total);
    for (const Item& item : items) {
        if (!goOn(item, -1)) {
            result.cancelled = true;
            break;
        }
        copyItem(item, now, &result);
        if (result.cancelled)
            break;
        emit progress(++m_done, result.total);
    }
    result.cancelled = result.cancelled || m_cancel.load();
    // What reached the stick is on the medium before anyone is told.
    if (result.total > 0) {
        const cCommandRunner::Result sync = cCommandRunner::run(QStringLiteral("sync"));
        result.synced = sync.started && !sync.timedOut && sync.exitCode == 0;
    }
    m_result = result;
}

void cStickCopyJob::copyItem(const Item& item, const QDateTime& now, Result* result)
{
    const auto more = [this, &item](qint64 bytes) { return goOn(item, bytes); };
    bool ok = false;
    switch (item.kind) {
    case Item::KeepExisting:
        // exists() follows links and is false for a link whose target is gone; the second test
        // makes such a link count as kept too.
        if (QFileInfo::exists(item.target) || QFileInfo(item.target).isSymLink()) {
            ++result->kept;
            return;
        }
        ok = cStickFiles::copyFile(item.source, item.target, more);
        break;
    case Item::Replace:
        ok = cStickFiles::copyFile(item.source, item.target, more);
        break;
    case Item::ArchiveHour:
    case Item::ArchiveHourCsv: {
        // The hour may wait elsewhere than the file named (the card was
        // read-only at its end): what the reader gives counts.
        bool snapshot = false;
        const QString readable = cArchWorker::readableHour(item.source, now, &snapshot);
        if (!QFileInfo(readable.isEmpty() ? item.source : readable).isFile()) {
            ++result->absent;
            return;
        }
        // A file stands under the source name but could not be made readable: ok stays false, and
        // the item is counted below as failed, not absent.
        if (readable.isEmpty())
            break;
        if (item.kind == Item::ArchiveHour) {
            ok = cStickFiles::copyFile(readable, item.target, more);
        } else {
            // The decoder gets the cancel flag directly, so the step hook is not called while an
            // hour is being decoded.
            ok = cStickFiles::writeWith(item.target, [this, &readable](QFileDevice* out) {
                QFile in(readable);
                cArchWorker decoder;
                return decoder.decodeFileArchive(in, out, &m_cancel);
            });
        }
        // The copy made for reading is removed whether or not the transfer succeeded.
        if (snapshot)
            QFile::remove(readable);
        break;
    }
    }
    // Success is tested first: a file completed just before a cancel counts as copied, and one
    // stopped by it is not counted as failed.
    if (ok)
        ++result->copied;
    else if (m_cancel.load())
        result->cancelled = true;
    else
        ++result->failed;
}

void cStickCopyJob::workerEnded()
{
    // Set before the signal, so receivers of finished() already see the final state.
    m_state = int(State::Finished);
    emit finished(m_result);
    if (m_autoDelete)
        deleteLater();
}
