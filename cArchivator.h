#pragma once

#include <QObject>
#include <QString>
#include <QThread>

class QTimer;
class cArchiveMover;

// The archive writer (standard edition). At start-up it prepares the archive
// folders and moves finished hours out of "./archive/"; from start() on it
// appends one record of every channel to the current hour file every 500 ms,
// sends it to a connected PC, rewrites the last counter values, and at the
// hour change hands the finished file to its file thread, which frees space
// and moves it into the base folder's "data/". It also writes the counter day
// files. Lives in the GUI thread; the tick never waits for a board command.
class cArchivator : public QObject
{
    Q_OBJECT
public:
    explicit cArchivator(QObject* parent = nullptr);
    ~cArchivator() override;

    // Start-up preparation: folders, tidy-up of "./archive/", the timer.
    void reinit();
    // Starts the tick; from then on one archive record per tick. Once only.
    void start();
    bool isStarted() const;

    QString currentFileName() const { return currentFile; }
    // Waits until the file thread has done what was handed to it.
    void waitForFileWork();

public slots:
    // One archive record.
    void addTickSek();
    // One counter value of analog input numCh (1..24) for today + date days.
    void saveCounter(int numCh, double value, int date = 0);

signals:
    // A finished hour was moved (ok) or left in place; from the file thread.
    void hourFinished(const QString& source, const QString& destination, bool ok);

private:
    void changeHourIfDue(const QDateTime& now);
    void appendRecord(const QByteArray& record);
    void writeLastValues(const QByteArray& file);

    QString currentFile;
    QTimer* tickTimer = nullptr;
    QThread m_fileThread;
    cArchiveMover* m_mover = nullptr;
};
