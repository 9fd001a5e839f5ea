#pragma once

#include <QByteArray>

class cSettingsDialogFrame;

// A channel settings dialog as the operator meets it: shown, with what it
// sends to the PC collected in `pc` instead of sent. save() presses
// "СОХРАНИТЬ" and waits out the close delay (a failed check is reported in
// the calling test).
namespace DialogRun {

void open(cSettingsDialogFrame& d, QByteArray* pc);
void save(cSettingsDialogFrame& d, QByteArray* pc);

} // namespace DialogRun
