#include "Archive/cArchWorker.h"
#include "Core/cLogCategories.h"

#include "Archive/cArchiveCodec.h"
#include "Archive/cArchiveCsv.h"
#include "Archive/cArchiveHourDevice.h"
#include "Archive/cArchiveHourParts.h"
#include "Archive/cArchiveRecordReader.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <iterator>

namespace {

constexpr int maxPeriod = 31104000; // 360 days
const QString copyMark = QStringLiteral("1.");

QDateTime hourOf(const QDateTime& moment)
{
    return cArchiveCodec::parseHourName(cArchiveCodec::hourName(moment));
}

// The copy of the current hour: the file name with "1" appended, then this
// process and a serial, so that two readers never write over each other's.
QString uniqueCopyPath(const QString& path)
{
    static std::atomic<quint32> serial { 0 };
    return path + copyMark + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('.')
        + QString::number(++serial);
}

bool processGone(qint64 pid)
{
    return pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH);
}

// Copies left behind by a reader that did not finish (its process is gone),
// and copies under the single shared name of earlier versions.
void removeStaleCopies(const QString& folder)
{
    const QDir dir(folder);
    const qint64 self = QCoreApplication::applicationPid();
    for (const QString& name : dir.entryList({ QStringLiteral("*.dat1*") }, QDir::Files)) {
        const QString marker = QStringLiteral(".dat") + copyMark;
        const int mark = name.indexOf(marker);
        bool stale = name.endsWith(QStringLiteral(".dat1"));
        if (!stale && mark >= 0) {
            const QStringList parts = name.mid(mark + marker.size()).split(QLatin1Char('.'));
            bool ok = false;
            const qint64 pid = parts.value(0).toLongLong(&ok);
            stale = ok && pid != self && processGone(pid);
        }
        if (stale)
            QFile::remove(dir.filePath(name));
    }
}

// Records of the current hour file up to the last one the writer appended:
// copied under mutex_archive, which the writer holds while it appends.
// Empty when no copy could be made.
QString copyCurrentHour(const QString& path)
{
    removeStaleCopies(QFileInfo(path).path());
    const QString copy = uniqueCopyPath(path);
    QFile::remove(copy);
    bool ok;
    {
        cRankedLocker lock(&mutex_archive);
        ok = QFile::copy(path, copy);
    }
    if (!ok) {
        QFile::remove(copy);
        return QString();
    }
    return copy;
}

// The join of an hour's files (cArchiveHourDevice) in a copy named like
// that of the current hour; empty when it could not be made.
QString copyJoin(const QStringList& files, const QString& hourName)
{
    const QString joined
        = uniqueCopyPath(cArchiveCodec::currentFolder() + hourName + QStringLiteral(".dat"));
    cArchiveHourDevice in;
    QFile out(joined);
    bool ok = in.openFiles(files) && out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    while (ok && !in.atEnd()) {
        const QByteArray block = in.read(64 * 1024);
        ok = !block.isEmpty() && out.write(block) == block.size();
    }
    out.close();
    if (ok && out.error() == QFileDevice::NoError)
        return joined;
    QFile::remove(joined);
    return QString();
}

// A block that does not decompress, or a payload the codec refuses (counts
// over the capacities, shorter than its counts), is a record without values.
sTickCh decodeRecord(quint32 time, const QByteArray& block)
{
    sTickCh r;
    r.time = time;
    const QByteArray payload = cArchiveCodec::uncompress(block);
    if (!cArchiveCodec::fromPayload(payload, &r)) {
        r = sTickCh();
        r.time = time;
    }
    return r;
}

bool sameRelays(const sTickCh& a, const sTickCh& b)
{
    return a.nRelay == b.nRelay && std::memcmp(a.relayBits, b.relayBits, 6) == 0;
}

sTickCh relayState(const sTickCh& r)
{
    sTickCh c;
    c.time = r.time;
    c.nRelay = r.nRelay;
    std::memcpy(c.relayBits, r.relayBits, 6);
    return c;
}

void takeRelays(sTickCh* p, const sTickCh& c)
{
    p->nRelay = c.nRelay;
    std::memcpy(p->relayBits, c.relayBits, 6);
}

void clearSums(sTickCh* t)
{
    std::fill(std::begin(t->analogIn), std::end(t->analogIn), 0.0f);
    std::fill(std::begin(t->freq), std::end(t->freq), 0.0f);
    std::fill(std::begin(t->analogOut), std::end(t->analogOut), 0.0f);
    std::fill(std::begin(t->mb), std::end(t->mb), 0.0f);
    std::fill(std::begin(t->math), std::end(t->math), 0.0f);
}

void accumulate(float* sums, int* samples, const float* values, int n)
{
    for (int i = 0; i < n; ++i) {
        if (!std::isnan(values[i])) {
            sums[i] += values[i];
            ++samples[i];
        }
    }
}

} // namespace

// The state of one readArchive run.
struct cArchWorker::Window
{
    quint32 step = 1;
    sTickCh r; // record being read
    sTickCh t; // tick being accumulated
    sTickCh c; // relay state of the record
    sTickCh p; // last relay state stored in changes
    bool first = true; // no tick started yet
    bool anyRecord = false;
    // Change pairs stored in the current tick, and where its second pair
    // stands: a third and later change in one tick replaces the second, so
    // the list keeps at most two pairs per tick.
    int tickPairs = 0;
    int secondPair = -1;
};

cArchWorker::cArchWorker(QObject* parent)
    : QObject(parent)
{
}

void cArchWorker::setNeedDecode(bool decode)
{
    needDecode = decode;
}

void cArchWorker::setSrcAndDest(const QString& src, const QString& dst)
{
    srcDir = src;
    destDir = dst;
}

int cArchWorker::stepFor(int period)
{
    if (period < 18000)
        return 1;
    if (period < 36000)
        return 5;
    if (period < 86400)
        return 10;
    if (period < 604800)
        return 30;
    if (period < 2592000)
        return 300;
    if (period < 7776000)
        return 600;
    return 1800;
}

void cArchWorker::compliteAvgTick(sTickCh* tick)
{
    const auto mean = [](float* sums, const int* samples, int n) {
        for (int i = 0; i < n; ++i)
            sums[i] = samples[i] > 0 ? sums[i] / float(samples[i]) : NAN;
    };
    mean(tick->analogIn, samplesAnalogIn, sTickCh::maxAnalogIn);
    mean(tick->freq, samplesFreq, sTickCh::maxFreq);
    mean(tick->analogOut, samplesAnalogOut, sTickCh::maxAnalogOut);
    mean(tick->mb, samplesMb, sTickCh::maxMb);
    mean(tick->math, samplesMath, sTickCh::maxMath);
}

void cArchWorker::clearSamples()
{
    std::fill(std::begin(samplesAnalogIn), std::end(samplesAnalogIn), 0);
    std::fill(std::begin(samplesFreq), std::end(samplesFreq), 0);
    std::fill(std::begin(samplesAnalogOut), std::end(samplesAnalogOut), 0);
    std::fill(std::begin(samplesMb), std::end(samplesMb), 0);
    std::fill(std::begin(samplesMath), std::end(samplesMath), 0);
}

void cArchWorker::processRecord(Window& w, quint32 time, const QByteArray& block)
{
    w.r = decodeRecord(time, block);
    const sTickCh c = relayState(w.r);
    // The first record always starts the first tick.
    const bool newTick = w.first || quint32(w.r.time - w.t.time) > w.step;
    if (newTick)
        w.tickPairs = 0;

    // Relay change points.
    if (!w.anyRecord) {
        changes.append(c);
        takeRelays(&w.p, c);
    } else if (!sameRelays(c, w.p)) {
        sTickCh before = w.p;
        before.time = c.time - 1;
        if (w.tickPairs < 2) {
            if (++w.tickPairs == 2)
                w.secondPair = changes.size();
            changes.append(before);
            changes.append(c);
        } else {
            changes[w.secondPair] = before;
            changes[w.secondPair + 1] = c;
        }
        takeRelays(&w.p, c);
    }
    w.c = c;
    w.anyRecord = true;

    if (newTick) {
        compliteAvgTick(&w.t);
        if (!w.first) {
            ticks.append(w.t);
            sTickCh end = w.t;
            end.time = w.r.time - 1;
            ticks.append(end);
        }
        w.t.time = w.r.time;
        clearSamples();
        clearSums(&w.t);
        w.t.nCounter = w.r.nCounter;
        std::memcpy(w.t.counter, w.r.counter, sizeof w.t.counter);
        w.first = false;
    }
    accumulate(w.t.analogIn, samplesAnalogIn, w.r.analogIn, sTickCh::maxAnalogIn);
    accumulate(w.t.freq, samplesFreq, w.r.freq, sTickCh::maxFreq);
    accumulate(w.t.analogOut, samplesAnalogOut, w.r.analogOut, sTickCh::maxAnalogOut);
    accumulate(w.t.mb, samplesMb, w.r.mb, sTickCh::maxMb);
    accumulate(w.t.math, samplesMath, w.r.math, sTickCh::maxMath);
}

void cArchWorker::readArchive()
{
    qCDebug(lcArchive) << "ArchWorker start";
    ticks.clear();
    changes.clear();
    if (period > maxPeriod) {
        qCDebug(lcArchive) << "ArchWorker error";
        emit finished();
        return;
    }

    Window w;
    w.step = quint32(stepFor(period));
    const QDateTime now = cClock::currentDateTime();
    const QDateTime end = now.addSecs(-qint64(endOffset));
    const QDateTime start = end.addSecs(-qint64(period));
    const QDateTime epoch = cArchiveCodec::epoch();
    // Record moments compared in milliseconds from the epoch, as the record
    // time is seconds from it.
    const qint64 startMs = epoch.msecsTo(start);
    const qint64 endMs = epoch.msecsTo(end);
    const QDateTime lastHour = hourOf(end);
    clearSamples();

    for (QDateTime hour = hourOf(start); hour.isValid() && hour <= lastHour;
         hour = hour.addSecs(3600)) {
        const QString hourName = cArchiveCodec::hourName(hour);
        const QString name = hourName + QStringLiteral(".dat");
        // A folder given in srcDir (an archive copied off a recorder) holds
        // every hour file itself; the recorder's own hour is read from every
        // place a part of it waits.
        QStringList files = srcDir.isEmpty() ? cArchiveHourParts::placesOf(hourName)
                                             : QStringList { srcDir + name };
        QString copy;
        if (hour.secsTo(now) < 3600 && (srcDir.isEmpty() || !QFileInfo::exists(files.last()))) {
            copy = copyCurrentHour(cArchiveCodec::currentFolder() + name);
            files.last() = copy;
        }
        qCDebug(lcArchive) << files;
        cArchiveHourDevice file;
        if (file.openFiles(files)) {
            cArchiveRecordReader reader(&file);
            quint32 time;
            QByteArray block;
            // Every record is taken by its own time: after the clock was set
            // back an hour file holds a later run of the same times.
            while (reader.next(&time, &block)) {
                const qint64 ms = qint64(time) * 1000;
                if (ms >= startMs && ms < endMs)
                    processRecord(w, time, block);
            }
            file.close();
        }
        if (!copy.isEmpty())
            QFile::remove(copy);
    }

    compliteAvgTick(&w.t);
    ticks.append(w.t);
    w.t.time = w.r.time;
    ticks.append(w.t);
    changes.append(w.c);
    emit finished();
}

QString cArchWorker::copyName(const QString& hourFile, bool decode)
{
    return QFileInfo(hourFile).baseName()
        + (decode ? QStringLiteral(".csv") : QStringLiteral(".dat"));
}

QString cArchWorker::destinationFor(const QString& hourFile) const
{
    return destDir + copyName(hourFile, needDecode);
}

QString cArchWorker::readableHour(const QString& hourFile, const QDateTime& now, bool* copied)
{
    *copied = false;
    const QDateTime hour = cArchiveCodec::parseHourName(QFileInfo(hourFile).baseName());
    // A name that does not parse, or an hour in the future, counts as the
    // current hour too: the writer may be appending to it.
    const bool running = !hour.isValid() || hour.secsTo(now) <= 3599;
    const QString hourName = cArchiveHourParts::hourOfPlace(hourFile);
    if (hourName.isEmpty()) {
        if (!running)
            return hourFile;
        const QString copy = copyCurrentHour(hourFile);
        *copied = !copy.isEmpty();
        return copy;
    }
    // The recorder's own hour: every place a part of it waits.
    QStringList files = cArchiveHourParts::placesOf(hourName);
    QString snapshot;
    if (running) {
        snapshot = copyCurrentHour(files.last());
        files.last() = snapshot;
    }
    QStringList present;
    for (const QString& file : qAsConst(files)) {
        if (!file.isEmpty() && QFileInfo(file).isFile())
            present << file;
    }
    if (present.size() <= 1) {
        const QString only = present.value(0, running ? QString() : hourFile);
        *copied = !snapshot.isEmpty() && only == snapshot;
        if (!snapshot.isEmpty() && !*copied)
            QFile::remove(snapshot);
        return only;
    }
    // Parts in more than one place: their join in a copy of its own.
    const QString joined = copyJoin(files, hourName);
    if (!snapshot.isEmpty())
        QFile::remove(snapshot);
    *copied = !joined.isEmpty();
    return joined;
}

void cArchWorker::copyHourFile(const QString& hourFile, const QDateTime& now)
{
    const QString dest = destinationFor(hourFile);
    bool copy = false;
    const QString source = readableHour(hourFile, now, &copy);
    QFile::remove(dest);
    bool ok = true;
    if (!source.isEmpty() && QFileInfo(source).isFile()) {
        if (needDecode) {
            QFile file(source);
            ok = decodeFileArchive(file, dest);
        } else {
            ok = QFile::copy(source, dest);
        }
    } else if (source.isEmpty() && QFileInfo(hourFile).isFile()) {
        ok = false; // the running hour could not be taken
    }
    if (!ok)
        ++failures;
    if (copy)
        QFile::remove(source);
    ++progress;
}

QStringList cArchWorker::copySources(const QString& src, int days, const QDateTime& now)
{
    QStringList sources;
    const QString current = cArchiveCodec::currentFolder();
    if (days > 0) {
        const QDateTime h = hourOf(now);
        for (QDateTime t0 = hourOf(now.addDays(-qint64(days)));
             t0.isValid() && t0.secsTo(h) >= 3600; t0 = t0.addSecs(3600))
            sources << src + cArchiveCodec::hourName(t0) + QStringLiteral(".dat");
        sources << current + cArchiveCodec::hourName(h) + QStringLiteral(".dat");
    } else {
        for (const QString& folder : { src, current }) {
            const QFileInfoList files
                = QDir(folder).entryInfoList({ QStringLiteral("*.dat") }, QDir::Files, QDir::Time);
            for (const QFileInfo& file : files)
                sources << file.filePath();
        }
        // Hours finished while no card was there, waiting for it.
        if (cArchiveHourParts::isFinishedFolder(src)) {
            for (const QString& file : cArchiveHourParts::waitingFiles(QString())) {
                if (!sources.contains(file))
                    sources << file;
            }
        }
    }
    return sources;
}

void cArchWorker::copyArchive()
{
    progress = 0;
    failures = 0;
    const QDateTime now = cClock::currentDateTime();
    for (const QString& source : copySources(srcDir, period, now))
        copyHourFile(source, now);
    emit finished();
}

void cArchWorker::copyArchivePeriod()
{
    progress = 0;
    failures = 0;
    const QDateTime now = cClock::currentDateTime();
    const QDateTime current = hourOf(now);
    const QDateTime last = hourOf(periodEnd < now ? periodEnd : now);
    for (QDateTime t0 = hourOf(periodStart); t0.isValid() && t0 <= last; t0 = t0.addSecs(3600)) {
        const QString name = cArchiveCodec::hourName(t0) + QStringLiteral(".dat");
        const bool inSource = QFileInfo::exists(srcDir + name);
        copyHourFile(
            (t0 == current && !inSource ? cArchiveCodec::currentFolder() : srcDir) + name, now);
    }
    emit finished();
}

bool cArchWorker::decodeFileArchive(QFile& file, const QString& dest)
{
    if (file.isOpen() || !file.open(QIODevice::ReadOnly))
        return false;
    file.close();
    QFile out(dest);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool ok = decodeFileArchive(file, &out, nullptr);
    out.close();
    return ok && out.error() == QFileDevice::NoError;
}

bool cArchWorker::decodeFileArchive(QFile& file, QIODevice* out, const std::atomic<bool>* cancel)
{
    if (file.isOpen() || !file.open(QIODevice::ReadOnly))
        return false;
    const auto cancelled = [cancel] { return cancel && cancel->load(); };
    // Two passes, so that only one record is in memory at a time: the widths
    // of the header first, then the lines.
    cArchiveCsv::Columns columns;
    {
        cArchiveRecordReader reader(&file);
        quint32 time;
        QByteArray block;
        while (!cancelled() && reader.next(&time, &block))
            columns.widen(decodeRecord(time, block));
    }
    bool ok = !cancelled() && file.seek(0);
    const cArchiveCsv csv;
    QByteArray lines = ok ? csv.header(columns) : QByteArray();
    cArchiveRecordReader reader(&file);
    quint32 time;
    QByteArray block;
    while (ok && reader.next(&time, &block)) {
        csv.appendLine(&lines, decodeRecord(time, block), columns);
        if (lines.size() >= 64 * 1024) {
            ok = out->write(lines) == lines.size() && !cancelled();
            lines.clear();
        }
    }
    ok = ok && out->write(lines) == lines.size();
    file.close();
    return ok;
}

void cArchWorker::fixArchive()
{
    const QString data = cArchiveCodec::baseFolder() + QStringLiteral("data/");
    const QFileInfoList files = QDir(data).entryInfoList(
        { QStringLiteral("*.dat") }, QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo& info : files)
        fixHourFile(info.filePath());
    emit finished();
}

bool cArchWorker::fixHourFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    cArchiveRecordReader reader(&file);
    quint32 time;
    QByteArray block;
    if (!reader.next(&time, &block))
        return false; // no records
    QByteArray payload = cArchiveCodec::uncompress(block);
    if (payload.size() == cArchiveCodec::requiredPayloadSize(payload))
        return false; // the current layout

    // Written beside the file and renamed over it once complete, so a power
    // cut leaves the old file whole.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    bool ok = true;
    bool firstRecord = true;
    do {
        if (!firstRecord)
            payload = cArchiveCodec::uncompress(block);
        firstRecord = false;
        sTickCh r;
        r.time = time;
        QByteArray record;
        if (payload.size() == cArchiveCodec::requiredPayloadSize(payload)
            && cArchiveCodec::fromPayload(payload, &r))
            record = cArchiveCodec::hourRecord(r);
        else if (cArchiveCodec::fromOlderPayload(payload, &r))
            record = cArchiveCodec::hourRecord(r);
        else // neither layout fits: kept as it was
            record = cArchiveCodec::record(qint32(time), block);
        ok = out.write(record) == record.size();
    } while (ok && reader.next(&time, &block));
    // Bytes after the last whole record stay as they were.
    if (ok && reader.truncated()) {
        file.seek(reader.position());
        const QByteArray tail = file.readAll();
        ok = out.write(tail) == tail.size();
    }
    file.close();
    if (!ok) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}
