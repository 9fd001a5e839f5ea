#pragma once

#include "Channels/cListChanges.h"

#include <QString>

// "./appoptions.txt": the objects users create, in the registry's lists:
// computed channels, Modbus channels (only while the RS-485 role is master),
// setpoints, channel groups and mnemonic diagrams. A read empties the lists
// and fills them with new objects; the objects it replaces are stopped at
// once and deleted on a later turn of their thread's event loop, after the
// code that still holds a pointer from before has returned.
//
// Counts above the lists' limits are refused (that list stays empty, result 8).
// Each list's mutex is held only for its own section; callers hold none.
class cAppOptionsFile
{
public:
    cAppOptionsFile() = delete;

    static QString path() { return QStringLiteral("./appoptions.txt"); }

    static constexpr int maxMath = cListChanges::maxMath;
    static constexpr int maxModbus = cListChanges::maxModbus;
    static constexpr int maxUstavki = cListChanges::maxUstavki;
    static constexpr int maxGroups = cListChanges::maxGroups;
    static constexpr int maxMnemo = cListChanges::maxMnemo;

    static int write(const QString& path);
    // 0 applied; 1, 2, 4 the layer's result (no list touched); 8 a count
    // differs from its array or is beyond its limit, a record was refused, or
    // a group or diagram lacks a key (everything else is applied).
    static int read(const QString& path);
};
