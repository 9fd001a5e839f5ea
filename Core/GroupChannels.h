#pragma once

#include "Core/InputTypes.h"

#include <QPair>
#include <QString>
#include <QVector>

// A channel group shown together on the trend and the group tiles.
class GroupChannels
{
public:
    static constexpr int placeCount = 8;

    GroupChannels();

    bool enabled = false;
    QString name;
    // (kind, index) per place; (TypeNone, -1) is an empty place.
    QVector<QPair<InputTypes, int>> channels;
};
