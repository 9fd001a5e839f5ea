#pragma once

#include <QObject>
#include <QTimer>

// The archive writer. For now it only owns its 500 ms tick and the counter
// slot the analog inputs are wired to; the archive subsystem fills in the
// records, the hour files and the counter files.
class cArchivator : public QObject
{
    Q_OBJECT
public:
    explicit cArchivator(QObject* parent = nullptr);

    // Starts the tick; from then on one archive record per tick. Once only.
    void start();
    bool isStarted() const { return m_tick.isActive(); }

public slots:
    // One counter value of analog input numCh (1..24) for today + date days.
    void saveCounter(int numCh, double value, int date = 0);

private slots:
    void tick();

private:
    QTimer m_tick;
};
