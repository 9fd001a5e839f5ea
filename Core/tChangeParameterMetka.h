#pragma once

#include <QString>

// One edit of the marker archive, filled by the marker screens.
struct tChangeParameterMetka
{
    enum Mode { Append = 0, Replace = 1, Delete = 2, Clear = 3 };

    int mode = Append;
    int ID = 0; // the marker's number, 1..999; replace and delete find the line by it
    int index = 0; // append: markers listed; replace, delete: the table row
    QString time; // "hh:mm:ss"
    QString date; // "dd.MM.yyyy"
    QString F1;
    QString F2;
    QString F3;
    QString F4;
};

// The edit the marker archive screen is running, read by the marker entry
// dialog; made by the screen for each add, change or delete and released by
// its next reload. Null otherwise. GUI thread only.
extern tChangeParameterMetka* metkaData;
