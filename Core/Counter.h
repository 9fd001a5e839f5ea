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
    // The sum of the closed periods; in double like the running value, so a
    // day file's total includes the day's value exactly as written.
    double totalValue = 0;
    QTime resetTime = QTime(0, 0);
    QString unit;
    QString name;
};
