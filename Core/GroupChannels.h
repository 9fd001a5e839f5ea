#pragma once

#include "Core/InputTypes.h"

#include <QPair>
#include <QString>
#include <QVector>

// A channel group shown together on the trend and the group tiles.
//
// serial() tells one group from another while both live: a page that keeps a
// group's position finds out with it whether the PC link deleted or replaced
// the group meanwhile (positions shift, freed addresses are reused). A copy
// carries the serial of its origin.
class GroupChannels
{
public:
    static constexpr int placeCount = 8;

    GroupChannels();

    bool enabled = false;
    QString name;
    // (kind, index) per place; (TypeNone, -1) is an empty place.
    QVector<QPair<InputTypes, int>> channels;

    quint64 serial() const { return m_serial; }

private:
    quint64 m_serial;
};
