#include "Core/cLogger.h"
#include "Core/cLogCategories.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSaveFile>
#include <QTextStream>

#include <atomic>

namespace {

QDateTime systemTime()
{
    return QDateTime::currentDateTime();
}

// Constant-initialised, so a hook set while the board layer loads is never
// overwritten by the defaults.
std::atomic<cLogger::TimeSource> timeSource { &systemTime };
std::atomic<cLogger::Flush> flushHook { nullptr };

} // namespace

void cLogger::setTimeSource(TimeSource source)
{
    timeSource.store(source ? source : &systemTime);
}

void cLogger::setFlush(Flush hook)
{
    flushHook.store(hook);
}

QDateTime cLogger::now()
{
    return timeSource.load()();
}

void cLogger::flushFiles()
{
    if (const Flush hook = flushHook.load())
        hook(this);
}

cLogger::cLogger(QObject* parent)
    : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &cLogger::writeMess);
    m_timer.start(1000);
}

cLogger::~cLogger()
{
    m_timer.stop();
}

QString cLogger::fileName()
{
    return QStringLiteral("./Log.txt");
}

QByteArray cLogger::formatEntry(const QDateTime& when, const QString& text, int kind, int category)
{
    QJsonObject entry;
    entry.insert(QStringLiteral("T"), when.time().toString(QStringLiteral("hh:mm:ss")));
    entry.insert(QStringLiteral("D"), when.date().toString(QStringLiteral("dd/MM/yy")));
    entry.insert(QStringLiteral("M"), text);
    entry.insert(QStringLiteral("S"), kind);
    entry.insert(QStringLiteral("C"), category);
    return QJsonDocument(entry).toJson(QJsonDocument::Compact);
}

void cLogger::addMess(QString text, int kind, int category)
{
    const QByteArray line = formatEntry(now(), text, kind, category);
    QMutexLocker locker(&m_queueMutex);
    m_queue.append(line);
    dropOverLimit();
}

void cLogger::dropOverLimit()
{
    if (m_queue.size() <= queueLimit)
        return;
    const int over = m_queue.size() - queueLimit;
    if (m_dropped == 0)
        qCDebug(lcCore) << "Log: queue full, oldest entries dropped";
    m_queue.erase(m_queue.begin(), m_queue.begin() + over);
    m_dropped += over;
}

int cLogger::queuedCount() const
{
    QMutexLocker locker(&m_queueMutex);
    return m_queue.size();
}

qint64 cLogger::droppedCount() const
{
    QMutexLocker locker(&m_queueMutex);
    return m_dropped;
}

QString cLogger::droppedText(qint64 count)
{
    return QStringLiteral("Журнал событий не записывался, потеряно сообщений: %1").arg(count);
}

void cLogger::trim()
{
    QFile file(fileName());
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcCore) << "Log: cannot open" << file.fileName() << "for trimming";
        return;
    }
    const QList<QByteArray> pieces = file.readAll().split('\n');
    file.close();

    // The kept lines go to a temporary file that replaces the log only when
    // complete, so a power cut during trimming leaves the old log in place.
    QSaveFile out(fileName());
    if (!out.open(QIODevice::WriteOnly)) {
        qCDebug(lcCore) << "Log: cannot write the trimmed log";
        return;
    }
    const int drop = pieces.size() / 10;
    for (int i = drop; i < pieces.size(); ++i) {
        out.write(pieces.at(i));
        if (i + 1 < pieces.size())
            out.write("\n", 1);
    }
    if (!out.commit())
        qCDebug(lcCore) << "Log: trimming failed, log kept as it was";
    else
        flushFiles();
}

void cLogger::writeMess()
{
    QList<QByteArray> batch;
    qint64 dropped = 0;
    {
        QMutexLocker locker(&m_queueMutex);
        if (m_queue.isEmpty())
            return;
        batch.swap(m_queue);
        dropped = m_dropped;
    }

    if (QFileInfo(fileName()).size() > trimThreshold)
        trim();

    // Unbuffered: a short write shows in write()'s result, not only at close.
    QFile file(fileName());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        if (!m_reportedOpenFailure)
            qCDebug(lcCore) << "Log: cannot open" << file.fileName() << "- entries kept for later";
        m_reportedOpenFailure = true;
        QMutexLocker locker(&m_queueMutex);
        m_queue = batch + m_queue;
        dropOverLimit();
        return;
    }
    m_reportedOpenFailure = false;

    // The entries lost while the file could not be written are counted once,
    // in front of the oldest kept one; the count goes with the batch from here.
    if (dropped > 0) {
        batch.prepend(formatEntry(now(), droppedText(dropped), KindError, CategoryFailure));
        QMutexLocker locker(&m_queueMutex);
        m_dropped -= dropped;
    }

    if (batch.size() > backlogWarning)
        qCDebug(lcCore) << "!!! qLog > 100 !!!";

    // A line cut by an earlier failed write is closed first, so the entry
    // after it starts a line of its own.
    QByteArray bytes;
    if (m_cutLine)
        bytes += '\n';
    const int lead = bytes.size();
    for (const QByteArray& line : qAsConst(batch)) {
        bytes += line;
        bytes += '\n';
    }
    const qint64 written = file.write(bytes);
    if (written != bytes.size()) {
        // Only the entries not wholly written are kept; a cut last line is
        // skipped by readers and written again whole.
        qint64 done = qMax<qint64>(written, 0) - lead;
        m_cutLine = m_cutLine && done < 0;
        int whole = 0;
        while (done > 0 && whole < batch.size() && batch.at(whole).size() + 1 <= done) {
            done -= batch.at(whole).size() + 1;
            ++whole;
        }
        m_cutLine = m_cutLine || done > 0;
        qCDebug(lcCore) << "Log: write failed," << batch.size() - whole << "entries kept for later";
        QMutexLocker locker(&m_queueMutex);
        m_queue = batch.mid(whole) + m_queue;
        dropOverLimit();
    } else {
        m_cutLine = false;
    }
    file.close();
    flushFiles();
}

QJsonArray cLogger::MessRead()
{
    QJsonArray result;
    QFile file(fileName());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return result;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError)
            continue;
        if (doc.isObject()) {
            result.append(doc.object());
        } else if (doc.isArray()) {
            for (const QJsonValue& v : doc.array())
                result.append(v.isObject() ? v.toObject() : QJsonObject());
        }
    }
    return result;
}
