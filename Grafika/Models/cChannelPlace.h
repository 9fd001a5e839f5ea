#pragma once

#include "Core/InputTypes.h"

#include <QColor>
#include <QPair>
#include <QString>

// One place of a channel group or one element of a mnemonic diagram, chosen
// in the flat channel list (cSystemOptions numbering): an analog input whose
// counter is switched on may stand for its counter instead (kind 6, same
// index). The pickers offer that choice only for such an input and store the
// counter only when it is chosen.
class cChannelPlace
{
public:
    cChannelPlace() = delete;

    // The counter "State" of analog input index (read under its list mutex);
    // false for an input that does not exist.
    static bool counterOn(int analogIndex);
    // Whether the picker offers the counter for a decoded row.
    static bool offersCounter(const QPair<InputTypes, int>& decoded);
    // The place stored for a decoded row: an analog input with the counter
    // chosen becomes its counter; every other row stays as decoded.
    static QPair<InputTypes, int> stored(const QPair<InputTypes, int>& decoded, bool counterChosen);

    // The combo box sheet of a place drawn in colour c:
    // "QComboBox {background-color: rgb(r,g,b);color: rgb(255, 255, 255);border-radius: 0px;}".
    static QString colourSheet(const QColor& c);
};
