#pragma once

#include "Core/InputTypes.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

// One mnemonic diagram: a picture with value tiles and setpoint markers on it.
// channels/types/channelsRect/widgetTypes have one entry per tile,
// ustavki/ustavkiPos one entry per marker.
class Mnemoschema
{
public:
    Mnemoschema();

    QString name;
    QString fileName;
    QList<int> channels;
    QList<InputTypes> types;
    QList<QRect> channelsRect;
    QList<WidgetTypes> widgetTypes;
    QList<int> ustavki;
    QList<QPoint> ustavkiPos;
};
