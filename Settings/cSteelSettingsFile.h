#pragma once

#include <QString>

// "./steeloptions.txt": the records of the twelve steel inputs ("CountSteel",
// "Steels") and of the twelve technologies ("CountTech", "Technologies").
// Array element k belongs to input k and to technology k. No fallback: a
// missing or damaged file leaves inputs and technologies as they are.
class cSteelSettingsFile
{
public:
    cSteelSettingsFile() = delete;

    static QString path() { return QStringLiteral("./steeloptions.txt"); }

    // 0 written, 1 not written (the old file stays). Writes in either edition.
    static int write(const QString& path);
    // 0 when the edition is not the steel one (the file is not opened) or the
    // file was applied; 1, 2, 4 the layer's result (nothing applied); 8 a count
    // differs from its array or a record was refused: the rest is applied and
    // "Файл с настройками каналов не корректен" is logged.
    static int read(const QString& path);
};
