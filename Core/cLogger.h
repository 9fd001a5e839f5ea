#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QTimer>

// The device's event log "./Log.txt": one compact JSON object per line with the
// keys "C" (category), "D" (date dd/MM/yy), "M" (text), "S" (kind), "T" (time).
// addMess may be called from any thread and returns at once; the queue is
// appended to the file once a second in the logger's own (GUI) thread.
//
// cLogger (myLogger): addMess formats the entry at once and queues it under the
// logger's own mutex; writeMess (1 s timer, GUI thread) appends the batch to
// ./Log.txt and starts one "sync". Past 524287 bytes the oldest tenth of the
// lines is dropped by writing a temporary file and renaming it (QSaveFile), so
// a power cut never leaves a short or empty log. An unwritable log keeps the
// queue and says so once on the debug output. The queue holds at most
// queueLimit entries: past that the oldest go and are counted, and the first
// write that works again puts one entry with that count where they are
// missing. The file is written unbuffered; a write that stops inside the batch
// keeps only the entries not wholly written, and the next write first ends the
// cut line.
//
// The time of an entry and the flush after a write come from the board layer,
// which sets both while it loads (Drivers/cClock: the clock seam, so a test's
// manual clock stamps the entries; Drivers/cCommandRunner: one "sync"); until
// then the system time and no flush.
class cLogger : public QObject
{
    Q_OBJECT
public:
    // What an entry tells ("S"); stored as the number.
    enum Kind : int {
        KindSetpoint = 1, // a setpoint tripped, returned, switched its relay or was added
        KindInfo = 2, // an operator action, a login, the outcome of a copy
        KindChannel = 3, // a channel or input changed state; an acknowledgement notice
        KindDevice = 4, // the program, a slot module, a firmware update, a steel measurement
        KindNetwork = 5, // network settings applied
        KindError = 8, // a settings or data file could not be read or written
    };
    // Who reads an entry ("C"); stored as the number.
    enum Category : int {
        CategoryFailure = 0, // failures, input diagnostics: the menu's journal, for everyone
        CategorySteel = 1, // steel measurement results: the messages window
        CategoryAlarm = 2, // setpoint events, acknowledgements: the messages window
        CategoryStructure = 3, // groups, diagrams, computed channels, resets: the messages window
        CategoryService = 4, // logins, service actions: the menu's journal, expert level up
        CategoryDevice = 5, // program, modules, USB copies: the messages window
    };

    static constexpr qint64 trimThreshold = 524287; // bytes; a larger file loses its oldest tenth
    static constexpr int backlogWarning = 100;
    // Entries kept while the file cannot be written: about a whole log's worth.
    static constexpr int queueLimit = 5000;

    // Entries waiting for the file, and entries dropped since the last
    // successful write; for diagnostics and tests.
    int queuedCount() const;
    qint64 droppedCount() const;
    // The entry that stands for the dropped ones.
    static QString droppedText(qint64 count);

    using TimeSource = QDateTime (*)();
    using Flush = void (*)(QObject* context);
    // Null restores the system time.
    static void setTimeSource(TimeSource source);
    // Runs after each write of the file, with the logger as the context of
    // anything it starts; null: no flush.
    static void setFlush(Flush hook);

    explicit cLogger(QObject* parent = nullptr);
    ~cLogger() override;

    void addMess(QString text, int kind, int category);
    // All entries of the file in file order; damaged lines are skipped.
    QJsonArray MessRead();

    // The file the log writes to (the working directory's "Log.txt").
    static QString fileName();
    // One entry as the log stores it (without the line feed).
    static QByteArray formatEntry(
        const QDateTime& when, const QString& text, int kind, int category);

public slots:
    void writeMess();

private:
    static QDateTime now();
    void flushFiles();
    void trim();
    // With the queue's mutex held: drops the oldest entries past the limit.
    void dropOverLimit();

    QTimer m_timer;
    mutable QMutex m_queueMutex; // guards the queue and the drop count; a leaf lock
    QList<QByteArray> m_queue;
    qint64 m_dropped = 0;
    bool m_reportedOpenFailure = false;
    bool m_cutLine = false; // the file ends inside an entry after a failed write
};

// The program's event log; null until the main window creates it.
extern cLogger* myLogger;
