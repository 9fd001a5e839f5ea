#include "Drivers/cBacklight.h"
#include "Core/cLogCategories.h"

#include "Core/cSystemOptions.h"
#include "Drivers/cBoardProfile.h"
#include "Drivers/cPlatformPaths.h"

#include <QDebug>
#include <QFile>

namespace {

// The raw maximum of the backlight, or 100 when the file is missing, unreadable
// or holds no positive integer (a 0 there would switch the panel dark).
int readBacklightMaximum(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 100;
    bool ok = false;
    const int value = file.read(64).trimmed().toInt(&ok);
    if (!ok || value <= 0) {
        qCDebug(lcDrivers) << "Backlight maximum unusable in" << path << "- using 100";
        return 100;
    }
    return value;
}

} // namespace

void cBacklight::update(cSystemOptions& options, int percent)
{
    const int brightness = options.storeBrightness(percent);

    const QString folder = cPlatformPaths::resolve(cBoardProfile::current().backlightFolder);
    const int maximum = readBacklightMaximum(folder + QStringLiteral("max_brightness"));
    const int raw = qMax(1, static_cast<int>(brightness / 100.0 * maximum));

    QFile file(folder + QStringLiteral("brightness"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCDebug(lcDrivers) << "Backlight not writable:" << file.fileName();
        return;
    }
    file.write(QByteArray::number(raw));
}
