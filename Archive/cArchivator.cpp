#include "Archive/cArchivator.h"

#include "Archive/cArchiveCodec.h"
#include "Archive/cArchiveFileQueue.h"
#include "Archive/cArchiveFileWork.h"
#include "Archive/cArchiveSampler.h"
#include "Archive/cFreeSpace.h"
#include "Channels/ChannelOptions.h"
#include "Core/cLogger.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "Drivers/cClockTimer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>

namespace {

void removeMatching(const QString& folder, const QString& pattern)
{
    const QDir dir(folder);
    for (const QString& name : dir.entryList({ pattern }, QDir::Files))
        QFile::remove(dir.filePath(name));
}

void makeFolders(const QString& base, const QStringList& subfolders)
{
    QDir().mkpath(base);
    for (const QString& sub : subfolders)
        QDir().mkpath(base + sub);
}

// Cuts a partial record left by a power cut, so that what is appended next
// starts on a record boundary.
void cutPartialRecord(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return;
    const qint64 whole = cArchiveCodec::wholeRecordsLength(f.readAll());
    if (whole < f.size()) {
        f.resize(whole);
        cArchiveFileWork::syncToDisk(f);
    }
}

QString hourNameOf(const QString& path)
{
    return QFileInfo(path).completeBaseName();
}

} // namespace

cArchivator::cArchivator(QObject* parent)
    : QObject(parent)
    , m_epochMSecs(cArchiveCodec::epoch().toMSecsSinceEpoch())
    , m_lastValuesPath(cArchiveCodec::lastValuesPath())
{
    m_files = new cArchiveFileWork();
    // Emitted in the file thread, delivered queued.
    connect(m_files, &cArchiveFileWork::hourFinished, this, &cArchivator::hourFinished);
    m_fileThread = new cArchiveFileQueue(m_files);
    // Room for the largest record, so the tick's buffers never grow.
    for (QByteArray* buffer : { &m_payload, &m_block, &m_record })
        buffer->reserve(1024);
    reinit();
    m_fileThread->start();
}

cArchivator::~cArchivator()
{
    tickTimer.reset();
    delete m_fileThread; // does what was handed over, then joins
    delete m_files;
}

void cArchivator::reinit()
{
    const QString currentFolder = cArchiveCodec::currentFolder();
    const QString base = cArchiveCodec::baseFolder();
    const QStringList subfolders { QStringLiteral("data"), QStringLiteral("options"),
        QStringLiteral("counters"), QStringLiteral("ustavki") };
    makeFolders(base, subfolders);
    if (base != currentFolder)
        makeFolders(currentFolder, subfolders.mid(1));

    const QString archivePattern = QStringLiteral("archive_*.dat");
    removeMatching(currentFolder, archivePattern);
    removeMatching(base, archivePattern);

    // What a kill left of the last-values file's replacement and of copies
    // between "./archive/" and the base folder (the files they were to
    // replace are whole, their sources still there).
    QFile::remove(m_lastValuesPath + QLatin1String(cArchiveFileWork::lastValuesTempSuffix));
    for (const QString& folder :
        { currentFolder, currentFolder + QStringLiteral("data/"), base + QStringLiteral("data/") })
        cArchiveFileWork::removeCopyTemporaries(folder);

    const QDateTime now = cClock::currentDateTime();
    const QString nowName = cArchiveCodec::hourName(now);
    QFileInfoList files = cFreeSpace::datFilesOldestFirst(currentFolder);
    // The newest file stays when its name is no hour (as before); every other
    // hour but the current one is finished, whichever side of now it lies.
    const QString newest = files.isEmpty() ? QString() : files.last().filePath();
    // This runs before the file thread starts, so m_files is called here.
    for (const QFileInfo& file : files) {
        const QString name = file.completeBaseName();
        if (name.contains(QStringLiteral("archive_")))
            QFile::remove(file.filePath());
        else if (name == nowName)
            cutPartialRecord(file.filePath()); // the writer goes on appending to it
        else if (file.filePath() != newest && !cArchiveCodec::parseHourName(name).isValid())
            m_files->storeLogged(file.filePath(), cArchiveCodec::finishedHourPath(base, name));
    }
    removeMatching(currentFolder + QStringLiteral("data/"), archivePattern);
    // Every finished hour, oldest first, with those finished into
    // "./archive/data/" while no card was there; a file whose move fails
    // stays and is tried again at the next hour change.
    m_files->storeWaiting(nowName);

    setCurrentFile(now);
    // The current hour was finished before (the clock was set back while the
    // recorder was off): it goes on in that file.
    m_files->resumeHour(currentFile, nowName);
    if (!tickTimer) {
        tickTimer = std::make_unique<cClockTimer>();
        tickTimer->setInterval(500);
        connect(tickTimer.get(), &cClockTimer::timeout, this, &cArchivator::addTickSek);
    }
    // The steel edition's measurement files are left alone here: they are
    // measurements, and this writer never runs in that edition.
}

void cArchivator::start()
{
    if (!tickTimer->isActive())
        tickTimer->start();
}

bool cArchivator::isStarted() const
{
    return tickTimer && tickTimer->isActive();
}

qint64 cArchivator::droppedRecords() const
{
    return m_files ? m_files->droppedRecords() : 0;
}

void cArchivator::waitForFileWork()
{
    m_fileThread->waitUntilDone();
}

void cArchivator::addTickSek()
{
    const qint64 nowMSecs = cClock::currentMSecsSinceEpoch();
    noteClockJump(nowMSecs);
    changeHourIfDue(nowMSecs);

    const qint32 time = cArchiveCodec::recordTime(nowMSecs, m_epochMSecs);
    const sTickCh tick = cArchiveSampler::sample(quint32(time));
    cArchiveCodec::writePayload(tick, &m_payload);
    m_compressor.compress(m_payload, &m_block);
    cArchiveCodec::writeRecord(time, m_block, &m_record);
    m_fileThread->appendRecord(currentFile, m_record);

    emit valuesRecorded(time, m_block);

    cArchiveCodec::writeLastValuesPayload(tick, &m_payload);
    m_compressor.compress(m_payload, &m_block);
    cArchiveCodec::writeRecord(time, m_block, &m_record);
    m_fileThread->writeLastValues(m_lastValuesPath, m_record);
}

void cArchivator::setCurrentFile(const QDateTime& now)
{
    currentFile = cArchiveCodec::currentHourPath(now);
    // The local hour of now, from now itself: a name parsed back is ambiguous
    // in the hour the clocks go back.
    const QTime t = now.time();
    m_hourStartMSecs = now.toMSecsSinceEpoch() - ((t.minute() * 60 + t.second()) * 1000 + t.msec());
    m_hourEndMSecs = m_hourStartMSecs + 3600 * 1000;
}

void cArchivator::noteClockJump(qint64 nowMSecs)
{
    const qint64 offset = nowMSecs - cClock::currentMonotonicMSecs();
    const qint64 jump = offset - m_clockOffsetMSecs;
    if (m_ticked && std::llabs(jump) > 60 * 1000 && myLogger) {
        const QString format = QStringLiteral("dd.MM.yyyy hh:mm:ss");
        myLogger->addMess(QStringLiteral("Часы переведены с %1 на %2")
                              .arg(QDateTime::fromMSecsSinceEpoch(nowMSecs - jump).toString(format),
                                  QDateTime::fromMSecsSinceEpoch(nowMSecs).toString(format)),
            cLogger::KindDevice, cLogger::CategoryDevice);
    }
    m_ticked = true;
    m_clockOffsetMSecs = offset;
}

void cArchivator::changeHourIfDue(qint64 nowMSecs)
{
    // The bounds of the current hour are kept beside its name: converting
    // local times every tick allocated.
    if (nowMSecs >= m_hourStartMSecs && nowMSecs < m_hourEndMSecs)
        return;
    const QString finished = currentFile;
    setCurrentFile(QDateTime::fromMSecsSinceEpoch(nowMSecs));
    if (currentFile == finished)
        return; // the same local hour once more: the end of summer time
    // Queued after the hour's last append; the file thread passes over a file
    // that was never written.
    m_fileThread->finishHour(finished, hourNameOf(finished), hourNameOf(currentFile));
    m_fileThread->resumeHour(currentFile, hourNameOf(currentFile));
}

void cArchivator::saveCounter(int numCh, double value, int date)
{
    if (numCh < 1 || numCh > std::min<int>(listAnalogIn.size(), sTickCh::maxAnalogIn))
        return;
    const ChannelOptions* input = listAnalogIn.at(numCh - 1);
    if (!input)
        return;
    const QDateTime now = cClock::currentDateTime();
    const QString path
        = cArchiveCodec::counterDayPath(cArchiveCodec::baseFolder(), now.date().addDays(date));
    if (date != 0) {
        QFile existing(path);
        if (existing.open(QIODevice::ReadOnly)
            && cArchiveCodec::hasCounterRow(existing.readAll(), numCh))
            return;
    }
    const Counter counter = input->getCounter();
    const QByteArray row = cArchiveCodec::counterRow(cArchiveCodec::counterRowTexts(
        now, numCh, counter.name, value, counter.totalValue, counter.unit));
    cArchiveFileWork::appendWhole(path, row);
}
