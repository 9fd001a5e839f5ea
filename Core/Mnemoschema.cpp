/*
 * Numbers each newly constructed diagram and copies content between diagrams without renumbering
 * the target.
 */
#include "Core/Mnemoschema.h"

#include <atomic>

namespace {
std::atomic<quint64> lastSerial { 0 };
}

Mnemoschema::Mnemoschema()
    : name(QStringLiteral("Название мнемосхемы"))
    , fileName(QStringLiteral("fileName"))
    , m_serial(++lastSerial)
{
}

// Plain assignment would also copy m_serial, making the target pass for the source wherever
// serials are compared.
void Mnemoschema::assignContent(const Mnemoschema& other)
{
    name = other.name;
    fileName = other.fileName;
    channels = other.channels;
    types = other.types;
    channelsRect = other.channelsRect;
    widgetTypes = other.widgetTypes;
    ustavki = other.ustavki;
    ustavkiPos = other.ustavkiPos;
}
