#pragma once

#include "GUI/cSettingsDialogFrame.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

// What the tests of the settings dialogs share: the panel user's level and
// services that record what a save sends and logs instead of reaching the PC
// link and the logger.
namespace SettingsDialogRig {
void setPanelLevel(int level);
// PC messages appended to *pc, log lines as "text|kind|category" to *logged,
// the rights asked to *rights (when given), each answered with `allow`.
cSettingsDialogFrame::Services recording(
    QByteArray* pc, QStringList* logged, QList<int>* rights = nullptr, bool allow = true);
} // namespace SettingsDialogRig
