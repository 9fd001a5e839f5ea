#pragma once

#include <QString>

// "./metkaoptions.txt": the four user fields of the markers (listUserField) as
// "Fields", one element {"Number", "Name", "Type", "Parameter"} per field. Both
// operations hold mListMetka while they touch the fields.
class cMetkaOptionsFile
{
public:
    cMetkaOptionsFile() = delete;

    static QString path() { return QStringLiteral("./metkaoptions.txt"); }

    // 0 written, 1 not written. An empty listUserField writes an empty object.
    static int write(const QString& path);
    // 0 applied; 1, 2, 4 the layer's result (nothing applied); 8 "Fields" does
    // not hold one element per user field (nothing applied), or an element
    // lacks one of its four keys (that field unchanged, the others applied).
    static int read(const QString& path);
};
