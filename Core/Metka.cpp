/*
 * Constructs a marker field and puts its settings back in place, so pointers to the object stay
 * valid.
 */
#include "Core/Metka.h"

Metka::Metka(QObject* parent)
    : QObject(parent)
{
}

Metka::~Metka() = default;

void Metka::resetToDefaults()
{
    type = TypeNone;
    name = QStringLiteral("НЕ НАСТРОЕНО");
    defaultText = QStringLiteral("НЕ УКАЗАНО");
    parameterList.clear();
    defaultValue = 0;
    minValue = 0;
    maxValue = 0;
}
