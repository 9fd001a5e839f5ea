/*
 * Stateless conversions of raw module numbers into display text, with type names taken from the
 * moduleKinds table and error names from a local one.
 */
#include "Modules/cModuleInfoText.h"

#include "Core/ModuleKind.h"

#include <QDateTime>

QString cModuleInfoText::typeName(int code)
{
    // Codes that are neither empty nor a module never reach info().
    if (code == ModuleNone || moduleKinds::isModule(code))
        return QString::fromLatin1(moduleKinds::info(code).name);
    return QStringLiteral("НЕИЗВВЕСТНО");
}

QStringList cModuleInfoText::errorNames(quint16 errors)
{
    static const char* const names[] = { "MODEL", "SERIAL", "FACTORY", "CRC32", "MODE", "ADDRESS",
        "SPEED", "MODEL_CHECK", "REZERV" };
    QStringList out;
    for (int bit = 0; bit < 16; ++bit) {
        if (!(errors & (1u << bit)))
            continue;
        // The table ends at bit 8, so 0x0201 gives MODEL, RESERVE.
        out.append(bit < 9 ? QString::fromLatin1(names[bit]) : QStringLiteral("RESERVE"));
    }
    return out;
}

QString cModuleInfoText::versionText(quint32 word)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(word >> 24)
        .arg((word >> 16) & 0xFF)
        .arg((word >> 8) & 0xFF)
        .arg(word & 0xFF);
}

QString cModuleInfoText::releaseDate(quint32 seconds)
{
    // Local time can move the day: 22:00 UTC is already the next date at UTC+3.
    return QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC)
        .toLocalTime()
        .toString(QStringLiteral("dd.MM.yyyy"));
}
