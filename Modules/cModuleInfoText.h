#pragma once

#include <QString>
#include <QStringList>

// The texts a slot module's information page shows for the values its module
// object holds.
class cModuleInfoText
{
public:
    cModuleInfoText() = delete;

    // "4AI" ... "TABLO" for 1..7, empty for 0, "НЕИЗВВЕСТНО" for any other code.
    static QString typeName(int code);
    // Names of the set bits of devErrors, bit 0 first.
    static QStringList errorNames(quint16 errors);
    // The four bytes of a version word, most significant first: "1.2.3.4".
    static QString versionText(quint32 word);
    // Seconds since 1970-01-01 00:00 UTC as the local date "dd.MM.yyyy".
    static QString releaseDate(quint32 seconds);
};
