#include "Channels/Tablo.h"

int Tablo::countTablo = 0;

Tablo::Tablo()
    : QObject(nullptr)
    , inputIndex(countTablo++)
{
}

void Tablo::setEnable(bool on)
{
    enabled = on;
}
