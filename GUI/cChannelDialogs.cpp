#include "GUI/cChannelDialogs.h"

#include "Core/InputTypes.h"
#include "GUI/analogInputSettingsDialog.h"

QDialog* cChannelDialogs::make(int kind, int index, QWidget* parent, int group)
{
    switch (kind) {
    case TypeAnalog:
    case TypeCounter:
        return new analogInputSettingsDialog(index, parent, group);
    default:
        return nullptr;
    }
}
