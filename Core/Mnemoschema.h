#pragma once

#include "Core/InputTypes.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

// One mnemonic diagram: a picture with value tiles and setpoint markers on it.
// channels/types/channelsRect/widgetTypes have one entry per tile,
// ustavki/ustavkiPos one entry per marker.
//
// serial() tells one diagram from another while both live (see
// GroupChannels); a copy, such as a page's working copy, carries the serial of
// its origin.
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

    quint64 serial() const { return m_serial; }
    // Takes the name, the file name and every list of other, member by
    // member; the serial stays.
    void assignContent(const Mnemoschema& other);

private:
    quint64 m_serial;
};
