// Channel history cost: one append (the parser thread's share of every
// reading) and one reader copy (what a trend or polar view takes under the
// channel's mutex), at the default capacity and at the largest trend span.
// Appends must not grow with the capacity.
#include "Channels/cHistoryRing.h"
#include "Channels/cParrentChannel.h"

#include <QtTest>

class bench_history : public QObject
{
    Q_OBJECT

private slots:
    void append_data();
    void append();
    void readerCopy_data();
    void readerCopy();
    void ringAppend_data();
    void ringAppend();

private:
    static void fill(cParrentChannel& ch, int capacity);
};

void bench_history::fill(cParrentChannel& ch, int capacity)
{
    ch.setEnable(true);
    ch.setUpdatePeriod(0); // every value enters the histories
    ch.setBufferSize(capacity);
    for (int i = 0; i < capacity + 17; ++i) // full and wrapped
        ch.setCurrentValue(i);
}

void bench_history::append_data()
{
    QTest::addColumn<int>("capacity");
    QTest::newRow("600") << 600;
    QTest::newRow("36000") << 36000;
}

void bench_history::append()
{
    QFETCH(int, capacity);
    cParrentChannel ch;
    fill(ch, capacity);
    double v = 0;
    QBENCHMARK
    {
        ch.setCurrentValue(v);
        v += 1;
    }
    QCOMPARE(ch.historySize(), capacity);
}

void bench_history::readerCopy_data()
{
    append_data();
}

void bench_history::readerCopy()
{
    QFETCH(int, capacity);
    cParrentChannel ch;
    fill(ch, capacity);
    QVector<double> values;
    QVector<double> times;
    QBENCHMARK
    {
        values = ch.getValuesBuffer();
        times = ch.getTimeBuffer();
    }
    QCOMPARE(values.size(), capacity);
    QCOMPARE(times.size(), capacity);
}

void bench_history::ringAppend_data()
{
    append_data();
}

// The history container alone, without the clock read of a channel append.
void bench_history::ringAppend()
{
    QFETCH(int, capacity);
    cHistoryRing ring;
    for (int i = 0; i < capacity + 17; ++i)
        ring.append(i, capacity);
    double v = 0;
    QBENCHMARK
    {
        ring.append(v, capacity);
        v += 1;
    }
    QCOMPARE(ring.size(), capacity);
}

QTEST_GUILESS_MAIN(bench_history)
#include "bench_history.moc"
