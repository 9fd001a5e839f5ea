/*
 * Maps a channel kind to a newly allocated settings dialog of the matching class. The factories
 * keep no state and do not run what they make, so showing and deleting the dialog stay with the
 * caller.
 */
#include "GUI/cChannelDialogs.h"

#include "Core/InputTypes.h"
#include "GUI/analogInputSettingsDialog.h"
#include "GUI/analogOutputSettingsDialog.h"
#include "GUI/freqSettingsDialog.h"
#include "GUI/mathChannelSettingsDialog.h"
#include "GUI/modbusChannelSettingsDialog.h"
#include "GUI/steelSettingsDialog.h"
#include "GUI/ustavkaSettingsDialog.h"

#include <QtGlobal>

QDialog* cChannelDialogs::make(int kind, int index, QWidget* parent, int group)
{
    switch (kind) {
    // A counter shares the dialog of the analog input at the same index.
    case TypeAnalog:
    case TypeCounter:
        return new analogInputSettingsDialog(index, parent, group);
    case TypeAnalogOut:
        return new analogOutputSettingsDialog(index, parent, group);
    case TypeFreq:
        return new freqSettingsDialog(index, parent, group);
    case TypeMath:
        // The math and Modbus dialogs take no group, so one passed for them is dropped here.
        return new mathChannelSettingsDialog(index, parent);
    case TypeModbus:
        return new modbusChannelSettingsDialog(index, parent);
    default:
        return nullptr;
    }
}

QDialog* cChannelDialogs::makeSetpoint(int index, QWidget* parent)
{
    return new ustavkaSettingsDialog(index, parent);
}

QDialog* cChannelDialogs::makeSteel(int index, QWidget* parent)
{
    return new steelSettingsDialog(index, parent);
}
