#pragma once

#include "Drivers/cClockTimer.h"
#include "LookupTable/Transaction.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

// One display board on a channel of a TABLO module; board k shows steel input
// k of listSteel. Every 500 ms an enabled, unpaused board on a module decides
// from the input's status and phase whether its board needs a write (the
// input-off rows, the result block, the state rows, the live temperature) and
// sends at most one register write. The input is read under mListSteel; the
// hold time runs on cClock, so tests can move it.
class Tablo : public QObject
{
    Q_OBJECT
public:
    Tablo();
    ~Tablo() override;

    // Called by module detection with mListSteel held; takes no lock.
    void setEnable(bool on);
    void pause(bool f) { paused = f; }

    static int countTablo;
    static constexpr quint8 offStatus = 32;

    bool enabled = false;
    bool paused = false;
    int moduleSlot = 0; // 1..6, 0 none
    int inputIndex; // 0..11, from countTablo
    int boardChannel = 0; // 0..3
    quint8 lastStatus = 0; // last status written, 32 after the input-off rows
    cClockTimer updateTimer;
    QDateTime holdClock; // switched on, or the last state or result write
    QStringList registerNames;

public slots:
    void slotUpdate();

signals:
    void sendTransToWorker(Transaction& tr);

private:
    // Writes values from register `first` on; floats take two registers.
    void write(int first, int last, const float* temp, const float* ox, const quint16* rows);
    qint64 held() const;
    void restartHold();
};
