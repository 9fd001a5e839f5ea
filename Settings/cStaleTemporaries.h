#pragma once

#include <QStringList>

// What a kill or a power cut in the middle of a settings write leaves behind:
// a settings file's "<file>.tmp" and "<file>.backup.tmp" (cAtomicWriter) and
// the staging folder of the save as defaults. The file itself is whole (old
// or new), so these are only litter; they are removed at start, before any
// settings file is read or written. Only these names are touched, and only in
// the working directory and its "Defaults/"; no link is followed (a link of a
// temporary's name is left, the writer unlinks that name before it writes; a
// link in the staging folder's place goes itself).
class cStaleTemporaries
{
public:
    cStaleTemporaries() = delete;

    // The settings files whose temporaries are looked for.
    static QStringList settingsFiles();
    // Removes what is there; returns the paths removed.
    static QStringList remove();
};
