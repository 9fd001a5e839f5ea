#include "Core/GroupChannels.h"

GroupChannels::GroupChannels()
    : name(QStringLiteral("Группа"))
    , channels(placeCount, qMakePair(TypeNone, -1))
{
}
