#pragma once

#include <QString>

// "./protect.dat": the users added on the panel, "Users" with "name",
// "permissions", "salt" and "hash" per user. An older file (or backup) with
// clear "pass" values is read and rewritten hashed at once, backup included.
class cProtectFile
{
public:
    cProtectFile() = delete;

    static QString path() { return QStringLiteral("./protect.dat"); }

    // Hands the stored users to the access registry; the layer's result.
    static int read();
    // 0 written, 1 not written.
    static int write();
};
