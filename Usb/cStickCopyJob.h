#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

// A copy of files onto the USB stick on a worker thread, so that the GUI thread
// never waits for the stick: the archive export and the steel measurement
// files of the USB page.
//
// cStickCopyJob (QObject, lives in the thread that made it; the copy runs on a
// QThread the job owns): the plan is made on the worker (folder listings
// included), each item goes through cStickFiles (temporary name, fsync, rename),
// then "sync" runs through cCommandRunner, and only after the worker has ended
// does finished(result) come, in the job's own thread. cancel() from any thread
// stops between items and between the chunks of a file; the file being written
// is removed, so no short file ever stands under its real name. Jobs run one at
// a time in the process (a later one waits on its worker for an earlier one to
// end), so a new export never meets the temporary file of a cancelled one.
// With autoDelete the job deletes itself after finished(): an owner that goes
// away first only cancels it and keeps no pointer (QPointer). Deleting a
// running job, or quitting the application, cancels and waits for the worker.
class cStickCopyJob : public QObject
{
    Q_OBJECT
public:
    enum class State { Ready, Running, Cancelling, Finished };

    struct Item
    {
        enum Kind {
            Replace, // replaces a file of its name on the stick
            KeepExisting, // a file of its name already on the stick stays as it is
            ArchiveHour, // an archive hour file; the current hour is read from a copy
            ArchiveHourCsv, // the same, decoded to CSV
        };
        Kind kind = Replace;
        QString source;
        QString target;
    };
    // Runs on the worker; now is the clock's time when the job starts copying.
    using Plan = std::function<QList<Item>(const QDateTime& now)>;
    // Runs on the worker before each item (bytes -1) and after every chunk
    // copied (bytes written so far).
    using StepHook = std::function<void(const Item& item, qint64 bytes)>;

    struct Result
    {
        int total = 0; // items planned
        int copied = 0; // items written to the stick
        int kept = 0; // KeepExisting items already on the stick
        int absent = 0; // archive hours that were never recorded
        int failed = 0; // items that did not reach the stick
        bool cancelled = false;
        bool synced = false; // "sync" ran and ended well
        bool succeeded() const { return !cancelled && failed == 0 && synced; }
    };

    explicit cStickCopyJob(Plan plan, QObject* parent = nullptr);
    ~cStickCopyJob() override;

    // The archive export: the hour files of the last days (0: every file)
    // from src, raw or as CSV, into dest.
    static Plan archivePlan(const QString& src, const QString& dest, int days, bool decode);
    // The steel measurement files of base into dest: all of them when from is
    // invalid, else day by day from from up to today, newest first within a
    // pattern. A file already on the stick is kept.
    static Plan steelPlan(const QString& base, const QString& dest, const QDate& from);

    void setAutoDelete(bool on) { m_autoDelete = on; }
    void setStepHook(StepHook hook) { m_hook = std::move(hook); }

    // Starts the worker once; later calls do nothing.
    void start(QThread::Priority priority = QThread::LowestPriority);
    // Any thread.
    void cancel();
    bool isCancelled() const { return m_cancel.load(); }
    State state() const { return State(m_state.load()); }
    int done() const { return m_done.load(); }
    int total() const { return m_total.load(); }
    QThread* workerThread() const { return m_thread; }
    // The outcome, once finished() has come.
    Result result() const { return m_result; }

signals:
    // From the worker, after each item (queued to receivers in other threads).
    void progress(int done, int total);
    // In the job's thread, after the worker has ended.
    void finished(const cStickCopyJob::Result& result);

private:
    void work();
    void copyItem(const Item& item, const QDateTime& now, Result* result);
    bool goOn(const Item& item, qint64 bytes);
    void workerEnded();

    Plan m_plan;
    StepHook m_hook;
    QThread* m_thread = nullptr;
    bool m_autoDelete = false;
    std::atomic<bool> m_cancel { false };
    std::atomic<int> m_state { int(State::Ready) };
    std::atomic<int> m_done { 0 };
    std::atomic<int> m_total { 0 };
    Result m_result; // written by the worker, read after it ended
};

Q_DECLARE_METATYPE(cStickCopyJob::Result)
