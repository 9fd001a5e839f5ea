#include "Archive/cArchivator.h"

#include "Channels/ChannelOptions.h"
#include "Drivers/cClock.h"
#include "Archive/cArchiveCodec.h"
#include "Archive/cArchiveFileQueue.h"
#include "Archive/cArchiveFileWork.h"
#include "Archive/cArchiveSampler.h"
#include "Archive/cFreeSpace.h"
#include "Core/registry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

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
    if (tickTimer)
        tickTimer->stop();
    delete tickTimer;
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

    const QDateTime now = cClock::currentDateTime();
    QFileInfoList files = cFreeSpace::datFilesOldestFirst(currentFolder);
    if (!files.isEmpty()) {
        const QFileInfo newest = files.takeLast();
        const QString name = newest.completeBaseName();
        if (name.contains(QStringLiteral("archive_"))) {
            QFile::remove(newest.filePath());
        } else {
            const QDateTime hour = cArchiveCodec::parseHourName(name);
            if (hour.isValid() && hour.secsTo(now) > 3599)
                cArchiveFileWork::moveFile(
                    newest.filePath(), cArchiveCodec::finishedHourPath(base, name));
            else if (name == cArchiveCodec::hourName(now))
                cutPartialRecord(newest.filePath()); // the writer goes on appending to it
        }
    }
    // A file whose copy fails stays for the next start-up.
    for (const QFileInfo& file : files) {
        const QString name = file.completeBaseName();
        if (name.contains(QStringLiteral("archive_")))
            QFile::remove(file.filePath());
        else
            cArchiveFileWork::moveFile(
                file.filePath(), cArchiveCodec::finishedHourPath(base, name));
    }
    removeMatching(currentFolder + QStringLiteral("data/"), archivePattern);

    setCurrentFile(now);
    if (!tickTimer) {
        tickTimer = new QTimer();
        tickTimer->setInterval(500);
        connect(tickTimer, &QTimer::timeout, this, &cArchivator::addTickSek);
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
    const QDateTime hour = cArchiveCodec::parseHourName(hourNameOf(currentFile));
    m_hasHour = hour.isValid();
    m_currentHourMSecs = m_hasHour ? hour.toMSecsSinceEpoch() : 0;
}

void cArchivator::changeHourIfDue(qint64 nowMSecs)
{
    // The hour of the current file is kept beside its name: parsing the name
    // and converting local times every tick allocated.
    if (!m_hasHour || std::llabs((nowMSecs - m_currentHourMSecs) / 1000) <= 3599)
        return;
    const QString finished = currentFile;
    const QString name = hourNameOf(finished);
    setCurrentFile(QDateTime::fromMSecsSinceEpoch(nowMSecs));
    if (!QFileInfo::exists(finished))
        return;
    m_fileThread->finishHour(finished, name);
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
