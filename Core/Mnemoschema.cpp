#include "Core/Mnemoschema.h"

Mnemoschema::Mnemoschema()
    : name(QStringLiteral("Название мнемосхемы"))
    , fileName(QStringLiteral("fileName"))
{
}
