#pragma once

#include <QString>
#include <QTime>

// Totalising counter of one analog input. A copy takes every field.
class Counter
{
public:
    bool state = false;
    qint32 delimiter = 1; // seconds per counting unit
    float prevValue = 0;
    float value = 0;
    float totalValue = 0;
    QTime resetTime = QTime(0, 0);
    QString unit;
    QString name;
};
