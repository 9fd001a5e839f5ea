/*
 * Answers questions about a command name from fixed lists, with no state of a connection. The
 * caller joins the answers with its own login, TLS and read-only state. An unknown name passes
 * each check, so it must be caught elsewhere.
 */
#include "CommunicatePC/FtpCommandTable.h"

#include <QHash>
#include <QStringList>

bool FtpCommandTable::needsLogin(const QString& command)
{
    static const QStringList needLogin { "PWD", "CWD", "TYPE", "PORT", "PASV", "LIST", "RETR",
        "REST", "NLST", "SIZE", "SYST", "PROT", "CDUP", "OPTS", "PBSZ", "NOOP", "STOR", "MKD",
        "RMD", "DELE", "RNFR", "RNTO", "APPE" };
    return needLogin.contains(command);
}

bool FtpCommandTable::writes(const QString& command)
{
    static const QStringList writing { "STOR", "MKD", "RMD", "DELE", "RNFR", "RNTO", "APPE" };
    return writing.contains(command);
}

bool FtpCommandTable::needsEncryption(const QString& command)
{
    return command == QLatin1String("USER") || command == QLatin1String("PASS");
}

bool FtpCommandTable::takesParameters(const QString& command, const QString& upperParameters)
{
    static const QHash<QString, QString> onlyWith { { QStringLiteral("AUTH"),
                                                        QStringLiteral("TLS") },
        { QStringLiteral("OPTS"), QStringLiteral("UTF8 ON") },
        { QStringLiteral("PBSZ"), QStringLiteral("0") } };
    // OPTS with UTF8 ON gives true, with UTF8 OFF false; NOOP has no entry and gives true.
    const auto it = onlyWith.constFind(command);
    return it == onlyWith.constEnd() || *it == upperParameters;
}
