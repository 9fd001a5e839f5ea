#pragma once

class QDialog;
class QWidget;

// Makes the settings dialog of one channel: kind and index as in a group
// place (kind 6, a counter, opens its analog input), group -1 or a position
// in listGroup. Null for a kind without a dialog yet. The caller runs it
// with exec() (0 at once when nothing could be bound) and deletes it. The
// main screen registers it for its value tiles (cMainScreenDialogs).
class cChannelDialogs
{
public:
    cChannelDialogs() = delete;

    static QDialog* make(int kind, int index, QWidget* parent, int group = -1);
    // Setpoint index in listUstavok; null until that dialog exists.
    static QDialog* makeSetpoint(int index, QWidget* parent);
    // Steel input index in listSteel; null until that dialog exists.
    static QDialog* makeSteel(int index, QWidget* parent);
};
