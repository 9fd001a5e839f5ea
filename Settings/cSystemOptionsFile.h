#pragma once

#include <QJsonObject>
#include <QString>

class cSystemOptions;

// "./systemoptions.txt": the display, trend, format, FTP, network and Modbus
// line settings of the record (fourteen members, three of them objects).
class cSystemOptionsFile
{
public:
    cSystemOptionsFile() = delete;

    static QString path() { return QStringLiteral("./systemoptions.txt"); }
    static QString defaultsPath() { return QStringLiteral("./Defaults/systemoptions.txt"); }

    // 0 written, 1 not written.
    static int write(const QString& path, cSystemOptions* options);
    // 0; the layer's 1, 2, 4 (record untouched); 8 a key missing (every
    // present key assigned; an "ethernet0" lacking one of its keys assigns
    // none of them). Holds mSysOpt while it assigns.
    // The FTP password comes back as its verifier; a clear one in the
    // device's own file rewrites that file hashed.
    static int read(const QString& path, cSystemOptions* options);

private:
    static QJsonObject record(cSystemOptions* options);
    static int readRecord(const QString& path, cSystemOptions* options, bool* clearPassword);
};
