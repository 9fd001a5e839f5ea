#pragma once

#include <QString>

class cSystemOptions;

// "./factoryparams.txt": edition, serial number, manufacture date ("yyyy.MM.dd")
// and RS-485 role of the record. An older file holding the role as
// "ModbusMasterEn"/"ModbusSlaveType" is rewritten in the current form when
// everything else is present.
class cFactoryParamsFile
{
public:
    cFactoryParamsFile() = delete;

    static QString path() { return QStringLiteral("./factoryparams.txt"); }
    static QString defaultsPath() { return QStringLiteral("./Defaults/factoryparams.txt"); }

    // 0 written, 1 not written.
    static int write(const QString& path, cSystemOptions* options);
    // 0; the layer's 1, 2, 4 (record untouched); 8 a key missing (every
    // present key assigned). Holds mSysOpt while it assigns.
    static int read(const QString& path, cSystemOptions* options);
};
