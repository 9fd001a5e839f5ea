#include "Core/Metka.h"

Metka::Metka(QObject* parent)
    : QObject(parent)
{
}

Metka::~Metka() = default;
