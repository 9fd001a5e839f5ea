#pragma once

#include "LookupTable/Transaction.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

// Stands in for the bus worker: records every request handed to it (connect a
// producer's sendToWorker signal to record() with Qt::DirectConnection).
class TransactionSink : public QObject
{
    Q_OBJECT

public:
    QList<Transaction> all() const;
    int size() const;
    void clear();
    // Requests of one register (by name), in order.
    QList<Transaction> of(const QString& registerName) const;

public slots:
    void record(Transaction& t);

private:
    mutable QMutex m_mutex;
    QList<Transaction> m_got;
};
