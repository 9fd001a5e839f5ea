#pragma once

#include <QString>

// What an FTP command may do before it reaches its handler: the commands
// that need a login, those refused in read-only mode, the account commands
// that need TLS, and the commands handled only with one parameter (any other
// parameter makes them unknown ones). Commands are upper-cased already.
class FtpCommandTable
{
public:
    static bool needsLogin(const QString& command);
    static bool writes(const QString& command);
    // USER and PASS: the account never travels in clear text.
    static bool needsEncryption(const QString& command);
    // False for AUTH, OPTS and PBSZ with any but their one parameter (given
    // upper-cased); true for every other command.
    static bool takesParameters(const QString& command, const QString& upperParameters);
};
