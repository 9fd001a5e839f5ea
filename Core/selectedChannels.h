#pragma once

#include "Core/InputTypes.h"

#include <QPair>
#include <QString>
#include <QVector>

// The channels and relays one archive graph shows. A plain value owned by
// the screen that draws the graph; the channel picker edits it in place.
// Eight channel places (kind, index), (TypeNone, -1) for none; the pickers
// offer the first four, the readers walk all eight. Relay places hold the
// 0-based index into the 48 relays, -1 for none. The flag and the name are
// carried along as in a channel group; nothing here reads them.
struct selectedChannels
{
    static constexpr int placeCount = 8;
    static constexpr int relayCount = 8;

    selectedChannels()
        : channels(placeCount, qMakePair(TypeNone, -1))
    {
        for (int& r : relays)
            r = -1;
    }

    bool enabled = false;
    QString name = QStringLiteral("Группа");
    QVector<QPair<InputTypes, int>> channels;
    int relays[relayCount];
};
