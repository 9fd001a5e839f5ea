/*
 * Builds a disabled group of eight empty places under a fresh serial.
 */
#include "Core/GroupChannels.h"

#include <atomic>

namespace {
std::atomic<quint64> lastSerial { 0 };
}

GroupChannels::GroupChannels()
    : name(QStringLiteral("Группа"))
    , channels(placeCount, qMakePair(TypeNone, -1))
    , m_serial(++lastSerial)
{
}
