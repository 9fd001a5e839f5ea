#pragma once

#include "LookupTable/Transaction.h"

#include <QObject>

// One display-board channel; board k shows steel input k. For now it holds
// what start-up and module detection set; the board writes come with the steel
// edition.
class Tablo : public QObject
{
    Q_OBJECT
public:
    Tablo();

    void setEnable(bool on);
    void pause(bool f) { paused = f; }

    static int countTablo;

    bool enabled = false;
    bool paused = false;
    int moduleSlot = 0; // 1..6, 0 none
    int inputIndex; // 0..11, from countTablo
    int boardChannel = 0; // 0..3

signals:
    void sendTransToWorker(Transaction& tr);
};
