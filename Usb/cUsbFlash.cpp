/*
 * Keeps a list of drive names from a one-second timer and turns a name into a mount path, a size
 * label or a presence test. The profile's usbListedByLs picks the way: without it a block device
 * folder is looked up and "sda" is added once; with it an asynchronous "ls" delivers the names and
 * takeListing replaces the whole list. The list stays empty until a scan finds something, and
 * newFlash reports its new size.
 */
#include "Usb/cUsbFlash.h"

#include "Drivers/cBoardProfile.h"
#include "Drivers/cCommandRunner.h"
#include "Drivers/cPlatformPaths.h"

#include <QFileInfo>
#include <QPointer>
#include <QStorageInfo>

namespace {
// A drive name is one plain entry of the listing, never a path.
bool isDriveName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}
} // namespace

cUsbFlash::cUsbFlash(QObject* parent)
    : cUsbFlash(cBoardProfile::current(), parent)
{
}

// The profile is kept by reference, so it must outlive this object.
cUsbFlash::cUsbFlash(const cBoardProfile& profile, QObject* parent)
    : QObject(parent)
    , m_profile(profile)
{
    connect(&m_timer, &cClockTimer::timeout, this, &cUsbFlash::scanUsbFlash);
    m_timer.start(1000);
}

cUsbFlash::~cUsbFlash()
{
    m_timer.stop();
}

QString cUsbFlash::getNameDisk(unsigned char index) const
{
    if (index >= m_drives.size())
        return QStringLiteral("NAN");
    return m_drives.at(index);
}

QString cUsbFlash::mountPoint(const cBoardProfile& profile, const QString& drive)
{
    if (profile.usbListedByLs)
        return cPlatformPaths::resolve(profile.usbRoot + drive + QLatin1Char('/'));
    return cPlatformPaths::resolve(profile.usbRoot);
}

QList<cUsbFlash::Offer> cUsbFlash::offers() const
{
    QList<Offer> list;
    for (const QString& drive : m_drives) {
        const QStorageInfo storage(mountPoint(m_profile, drive));
        if (!storage.isValid())
            continue;
        // The size is that of the file system in units of 2^30 bytes: 16000000000 bytes give
        // "14.9".
        const double gib = storage.bytesTotal() / double(1 << 30);
        list.append({ QStringLiteral("USB накопитель (") + QString::number(gib, 'f', 1)
                + QStringLiteral("Gb)"),
            drive });
    }
    return list;
}

bool cUsbFlash::isPresent(const cBoardProfile& profile, const QString& drive)
{
    // The name becomes part of a path below, so anything that could lead elsewhere is refused
    // first.
    if (!isDriveName(drive))
        return false;
    if (profile.usbListedByLs)
        return QFileInfo(mountPoint(profile, drive)).isDir();
    return QFileInfo(
        cPlatformPaths::resolve(QStringLiteral("/sys/block/") + drive + QLatin1Char('/')))
        .isDir();
}

void cUsbFlash::scanUsbFlash()
{
    if (!m_profile.usbListedByLs) {
        if (m_drives.isEmpty()
            && QFileInfo(cPlatformPaths::resolve(m_profile.usbBlockDevice)).isDir()) {
            m_drives.append(QStringLiteral("sda"));
            emit newFlash(m_drives.size());
        }
        return;
    }
    // A listing slower than the timer makes later ticks return here, so replies cannot overlap.
    if (m_listing)
        return;
    m_listing = true;
    QPointer<cUsbFlash> self(this);
    // The folder is the board's own; under the platform root the command is
    // only recorded and its canned reply read.
    QString folder = m_profile.usbRoot;
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    cCommandRunner::runAsync(
        QStringLiteral("ls"), { folder }, this, [self](const cCommandRunner::Result& result) {
            if (!self)
                return;
            // Cleared before takeListing emits newFlash, so a slot that calls scanUsbFlash can
            // start the next listing.
            self->m_listing = false;
            self->takeListing(result.output);
        });
}

void cUsbFlash::takeListing(const QByteArray& output)
{
    QStringList names;
    // "sda1\nsdb1\n" splits into "sda1", "sdb1" and an empty last part, which isDriveName drops.
    for (const QString& line : QString::fromLocal8Bit(output).split(QLatin1Char('\n'))) {
        const QString name = line.trimmed();
        if (isDriveName(name))
            names.append(name);
    }
    // Only the count is compared: going from one name to two emits newFlash(2), after the list is
    // stored, so slots read the new names.
    const bool changed = names.size() != m_drives.size();
    m_drives = names;
    if (changed)
        emit newFlash(m_drives.size());
}
