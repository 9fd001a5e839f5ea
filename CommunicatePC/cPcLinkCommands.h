#pragma once

#include "CommunicatePC/cPcLinkFramer.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>

// The commands a connected PC sends, one handler per catalogue tag (see
// cPcLinkFramer::catalogue): each changes the live objects, rewrites the
// settings files it concerns through the settings layer (validated, with a
// backup, atomically) and emits what the main window redraws. Limits: 8
// computed channels, 6 Modbus channels, 80 setpoints, 10 groups, 10 mnemonic
// diagrams. Answers for the PC go out through reply(). GUI thread; board
// commands and file copies never block it.
//
// cPcLinkCommands: one handler per tag. Files go through the settings layer
// (cFileManager writers; a whole file from the PC is parsed first and written
// with writeFile; the marker archive from the PC is collected and replaced at
// once with cAtomicWriter, so a PC that goes away leaves the old one). Text
// that is no JSON object is refused. "GraphSettings" is refused outside the
// page's ranges (span 180..86400, display 0..7, cycle 0..3600). Clock: "date
// -u" with the received time converted to UTC, then "hwclock -w", through
// cCommandRunner::runAsync (never waited for); the working time is kept.
// "SetHostname" likewise. Archive and log copies run on the global thread pool
// (the running hour joined with what "data/" holds of it, under mutex_archive:
// cArchiveFileWork::copyRunningHour). Lists are changed under their mutexes
// (computed, Modbus, setpoints, diagrams, relays, steel, analog inputs for the
// counter reset); removed channels and setpoints are switched off and
// deleteLater-ed, groups deleted by a queued call. "MetkaArchiveComleted" with
// marker fields open emits metkaArchiveReplaced; the main window shows its box
// with open().
class cPcLinkCommands : public QObject
{
    Q_OBJECT
public:
    explicit cPcLinkCommands(QObject* parent = nullptr);

    // While the menu holds the settings (cSettingsHold) messages wait, in
    // order, until it lets go; at most maxHeldMessages, later ones are dropped.
    void handle(const cPcLinkMessage& message);
    static constexpr int maxHeldMessages = 1000;
    // Forget a marker archive the PC was sending (the PC went away).
    void reset();

    // Sets the board clock to a moment the PC gives ("date -u" with the time
    // in UTC, then "hwclock -w"); the working time is kept. Not waited for.
    void setClock(const QDateTime& moment);

    // The largest marker archive taken from the PC.
    static constexpr int maxMetkaArchiveBytes = 4 * 1024 * 1024;

signals:
    void reply(const QByteArray& bytes);
    void updateVisual();
    void updateChannelVisual();
    void needModbusReinit();
    // The PC replaced the marker archive while a marker page is open.
    void metkaArchiveReplaced();

private:
    using Items = QVariantList;
    // The handler of one tag, given the message's items.
    using Handler = void (*)(cPcLinkCommands&, const Items&);
    static const QHash<QByteArray, Handler>& handlers();
    void dispatch(const cPcLinkMessage& message);
    void replayHeld();
    void prepareCurrentArchiveFile();
    void prepareLogFile();
    void dateTimeIndexes(const Items& items);
    void addChannel(const Items& items);
    void deleteChannel(const Items& items);
    void importChannelOptions(const Items& items);
    void channelSettings(const Items& items);
    void steelSettings(const Items& items);
    void resetCounter(const Items& items);
    void relaySettings(const Items& items);
    void addUstavka();
    void deleteUstavka(const Items& items);
    void ustavkaSettings(const Items& items);
    void addGroup();
    void deleteGroup(const Items& items);
    void groupSettings(const Items& items);
    void graphSettings(const Items& items);
    void brightness(const Items& items);
    void extModbusSettings(const Items& items);
    void extModbusMasterSettings(const Items& items);
    void lockState(const Items& items);
    void setHostname(const Items& items);
    void addMnemo();
    void metkaSettings(const Items& items);
    void metkaArchiveServer(bool fresh);
    void metkaArchiveClient(const Items& items);
    void metkaArchiveCompleted();

    qint32 m_offset = 0;
    bool m_receivingArchive = false;
    bool m_archiveTooLarge = false; // the PC's archive passed maxMetkaArchiveBytes
    QByteArray m_archive; // the PC's marker archive until "MetkaArchiveComleted"
    QList<cPcLinkMessage> m_held;
};
