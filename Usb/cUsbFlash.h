#pragma once

#include "Drivers/cClockTimer.h"

#include <QObject>
#include <QStringList>

struct cBoardProfile;

// Watches for a USB stick and keeps the names of the drives seen. It neither
// mounts nor reads the stick: on the FIREFLY board it polls the kernel's
// "/sys/block/sda/" once a second; on the MYD board it lists "/media" with
// "ls" (started asynchronously, so the owner's thread never waits for it).
// Names are never removed: a pulled stick keeps its entry, and every user
// checks isPresent() before each file operation.
//
// cUsbFlash (owner's thread): the 1000 ms poll of the board
// profile's usbBlockDevice ("sda", listed once, never removed), or on the MYD
// board "ls /media" through cCommandRunner::runAsync (one at a time; the
// owner's thread never waits). mountPoint ("/udisk/" or "/media/<drive>/") and
// isPresent (the block device, or the MYD mount) resolve under the platform
// root.
class cUsbFlash : public QObject
{
    Q_OBJECT
public:
    explicit cUsbFlash(QObject* parent = nullptr);
    // The same for a given board (tests of the other board's form).
    cUsbFlash(const cBoardProfile& profile, QObject* parent);
    ~cUsbFlash() override;

    QStringList getDrives() const { return m_drives; }

    // A drive the pages offer: "USB накопитель (<total GiB, one decimal>Gb)"
    // and the drive's name.
    struct Offer
    {
        QString label;
        QString drive;
    };
    // The listed drives whose mount point holds a file system, in list order.
    QList<Offer> offers() const;
    // The name at index, or "NAN" past the end.
    QString getNameDisk(unsigned char index) const;
    int getNumDisk() const { return m_drives.size(); }

    // Where the drive's file system is mounted ("/udisk/" or "/media/<drive>/"),
    // as this machine sees it (under the platform root).
    static QString mountPoint(const cBoardProfile& profile, const QString& drive);
    // Whether the drive is plugged in now.
    static bool isPresent(const cBoardProfile& profile, const QString& drive);

public slots:
    void scanUsbFlash();

signals:
    void newFlash(int size);

private:
    void takeListing(const QByteArray& output);

    const cBoardProfile& m_profile;
    cClockTimer m_timer;
    QStringList m_drives;
    bool m_listing = false; // an "ls /media" is under way
};
