/*
 * Keeps a copy of each recorded request in a list under one mutex, so a producer's thread can
 * record while the test reads. Readers get copies and hold no lock afterwards.
 */
#include "support/TransactionSink.h"

#include "LookupTable/cRegistersMap.h"

QList<Transaction> TransactionSink::all() const
{
    QMutexLocker lock(&m_mutex);
    return m_got;
}

int TransactionSink::size() const
{
    QMutexLocker lock(&m_mutex);
    return m_got.size();
}

void TransactionSink::clear()
{
    QMutexLocker lock(&m_mutex);
    m_got.clear();
}

QList<Transaction> TransactionSink::of(const QString& registerName) const
{
    // Resolved before the lock is taken, so the mutex covers only the walk over the list.
    const unsigned short offset = cRegistersMap::getOffsetByName(registerName);
    QList<Transaction> out;
    QMutexLocker lock(&m_mutex);
    for (const Transaction& t : m_got)
        if (t.offset == offset)
            out << t;
    return out;
}

void TransactionSink::record(Transaction& t)
{
    QMutexLocker lock(&m_mutex);
    m_got << t;
}
