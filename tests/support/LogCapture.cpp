/*
 * Swaps the global logger for a private one and turns what it stored into comparable entries.
 * Nested captures must end in reverse order, since each restores the logger it found.
 */
#include "support/LogCapture.h"

#include "Core/cLogger.h"
#include "Core/registry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

LogCapture::LogCapture()
    : m_logger(std::make_unique<cLogger>())
    , m_previous(myLogger)
{
    myLogger = m_logger.get();
}

LogCapture::~LogCapture()
{
    // Restored before m_logger is destroyed, so myLogger does not point to a deleted logger.
    myLogger = m_previous;
}

QList<LogCapture::Entry> LogCapture::entries()
{
    m_logger->writeMess();
    QList<Entry> out;
    const QJsonArray all = m_logger->MessRead();
    for (const QJsonValue& v : all) {
        const QJsonObject o = v.toObject();
        // A missing key reads as empty text or 0.
        out.append({ o.value("M").toString(), o.value("S").toInt(), o.value("C").toInt() });
    }
    return out;
}

QStringList LogCapture::texts()
{
    QStringList out;
    for (const Entry& e : entries())
        out << e.text;
    return out;
}

bool LogCapture::contains(const QString& text, int kind, int category)
{
    return entries().contains(Entry { text, kind, category });
}

// QCOMPARE finds this overload by the argument's type to print entries that differ.
char* toString(const LogCapture::Entry& entry)
{
    return QTest::toString(
        QStringLiteral("(%1, %2, %3)").arg(entry.text).arg(entry.kind).arg(entry.category));
}
