/*
 * Runs one Tablo against one cSteel input on a manual clock and checks the register writes it
 * sends. setInput() changes the input in listSteel, tick() advances the clock and calls
 * slotUpdate(), and the handler connected in init() decodes each emitted Transaction into
 * m_writes, which the tests compare. Writes pile up within a test, so expected indexes count all
 * earlier ticks unless the list is cleared. The input list, the counters and the clock instance
 * are global, so init() and cleanup() reset them around each test.
 */
#include "Channels/Tablo.h"
#include "Channels/cSteel.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "LookupTable/cRegistersMap.h"

#include <QtTest>

#include <cstring>
#include <limits>
#include <memory>

namespace {

const float noValue = std::numeric_limits<float>::quiet_NaN();

// One write as the board receives it: first register, count, values.
struct Written
{
    QString first;
    int count = -1;
    float temp = -1;
    float ox = -1;
    QVector<int> rows;
};

} // namespace

class tst_tablo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void inputOffWritesOnce();
    void waitingInputRepeatsState();
    void measuringWritesLive();
    void resultBlock_data();
    void resultBlock();
    void statusElevenHolds();
    void pausedAndUnboundWriteNothing();

private:
    void tick(int n = 1);
    void setInput(
        bool on, int status, int phase, float temp = noValue, float ox = noValue, int probe = 1);

    std::unique_ptr<cManualClock> m_clock;
    std::unique_ptr<Tablo> m_board;
    QList<Written> m_writes;
};

void tst_tablo::init()
{
    cRegistersMap::initMap();
    m_clock.reset(new cManualClock(QDateTime(QDate(2024, 3, 5), QTime(10, 0))));
    cClock::setInstance(m_clock.get());
    std::memcpy(steelTech, defTech, sizeof(steelTech));
    cSteel::countSteel = 0;
    Tablo::countTablo = 0;
    {
        cRankedLocker locker(&mListSteel);
        listSteel.append(new cSteel());
    }
    m_board.reset(new Tablo());
    m_board->moduleSlot = 3;
    m_board->boardChannel = 1;
    m_writes.clear();
    connect(m_board.get(), &Tablo::sendTransToWorker, this, [this](Transaction& tr) {
        Written w;
        w.first = cRegistersMap::getNameByOffset(tr.offset);
        w.count = tr.count;
        QCOMPARE(int(tr.slot), 3);
        // Word index where the rows begin. A block of 16 starts with two floats of two words each,
        // so its rows are words 4 to 7; a block of 8 has rows only, from word 0. A write of
        // another count leaves rows empty.
        int word = 0;
        if (w.first == QLatin1String("chan1TempValue")) {
            w.temp = tr.floatAt(0);
            word = 2;
            if (tr.count == 16) {
                w.ox = tr.floatAt(2);
                word = 4;
            }
        }
        if (tr.count == 8 || tr.count == 16)
            for (int i = 0; i < 4; ++i)
                w.rows << tr.word(word + i);
        m_writes << w;
    });
    m_board->setEnable(true);
    // With the board's own timer stopped, slotUpdate() runs only when tick() calls it, so the
    // number of updates is exact.
    m_board->updateTimer.stop();
}

void tst_tablo::cleanup()
{
    // The board goes first, while its input and the clock still exist. The clock object stays in
    // m_clock until the next init() replaces it.
    m_board.reset();
    cRankedLocker locker(&mListSteel);
    qDeleteAll(listSteel);
    listSteel.clear();
    cSteel::countSteel = 0;
    Tablo::countTablo = 0;
    cClock::setInstance(nullptr);
}

void tst_tablo::tick(int n)
{
    for (int i = 0; i < n; ++i) {
        m_clock->advanceMSecs(500);
        m_board->slotUpdate();
    }
}

void tst_tablo::setInput(bool on, int status, int phase, float temp, float ox, int probe)
{
    cRankedLocker locker(&mListSteel);
    cSteel* s = listSteel.first();
    s->enabled = on;
    s->steelStatus = quint8(status);
    s->phase = phase;
    s->tempSquare = temp;
    s->oxActivity = ox;
    s->technology->SensorActivity = probe;
}

void tst_tablo::inputOffWritesOnce()
{
    setInput(false, 0, 0);
    tick(20);
    QCOMPARE(m_writes.size(), 1);
    QCOMPARE(m_writes.at(0).first, QStringLiteral("chan1Status1Row"));
    QCOMPARE(m_writes.at(0).count, 8);
    QCOMPARE(m_writes.at(0).rows, QVector<int>({ 32, 32, 32, 32 }));
    // On again: the status differs from 32, the state goes out at once.
    setInput(true, 1, 0);
    tick();
    QCOMPARE(m_writes.size(), 2);
    QCOMPARE(m_writes.at(1).rows, QVector<int>({ 2, 0, 0, 0 }));
}

void tst_tablo::waitingInputRepeatsState()
{
    setInput(true, 0, 0);
    tick(10); // 5000 ms: not more than the hold yet
    QCOMPARE(m_writes.size(), 0);
    // The eleventh tick makes 5500 ms. The hold then counts from this write, so ten silent ticks
    // and an eleventh that writes follow again. The first row is the status plus 1, here 0 + 1.
    tick();
    QCOMPARE(m_writes.size(), 1);
    QCOMPARE(m_writes.at(0).rows, QVector<int>({ 1, 0, 0, 0 }));
    tick(10);
    QCOMPARE(m_writes.size(), 1);
    tick();
    QCOMPARE(m_writes.size(), 2);
}

void tst_tablo::measuringWritesLive()
{
    setInput(true, 1, 0);
    tick();
    m_writes.clear();
    setInput(true, 2, 1, 1450.5f, 12.0f);
    tick();
    QCOMPARE(m_writes.size(), 1);
    QCOMPARE(m_writes.at(0).count, 16);
    QCOMPARE(m_writes.at(0).temp, 1450.5f);
    QCOMPARE(m_writes.at(0).ox, 0.0f);
    QCOMPARE(m_writes.at(0).rows, QVector<int>({ 3, 48, 0, 0 }));
    tick(3);
    // One full block and three live writes. The last of them carries the temperature alone, with
    // count 0.
    QCOMPARE(m_writes.size(), 4);
    QCOMPARE(m_writes.at(3).count, 0);
    QCOMPARE(m_writes.at(3).first, QStringLiteral("chan1TempValue"));
    QCOMPARE(m_writes.at(3).temp, 1450.5f);
    setInput(true, 2, 1, noValue);
    tick();
    QCOMPARE(m_writes.last().temp, 0.0f); // NaN goes out as 0.0
}

void tst_tablo::resultBlock_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<float>("temp");
    QTest::addColumn<float>("ox");
    QTest::addColumn<int>("probe");
    QTest::addColumn<QVector<int>>("first");
    QTest::addColumn<QVector<int>>("next");
    // The third row is 14 in the first write and 0 in the third. The second is 48 with a
    // temperature and 0 without, except for status 3, where it is 0 even at 1600. The fourth
    // depends on oxidation, probe and status: for status 6 it is 6 with a probe and 0 without.
    QTest::newRow("8, probe") << 8 << 1600.0f << 25.0f << 1 << QVector<int> { 9, 48, 14, 64 }
                              << QVector<int> { 9, 48, 0, 64 };
    QTest::newRow("8, no temperature")
        << 8 << noValue << 25.0f << 1 << QVector<int> { 9, 0, 14, 64 }
        << QVector<int> { 9, 0, 0, 64 };
    QTest::newRow("8, no oxidation")
        << 8 << 1600.0f << noValue << 1 << QVector<int> { 9, 48, 14, 0 }
        << QVector<int> { 9, 48, 0, 0 };
    QTest::newRow("6, probe") << 6 << 1600.0f << 25.0f << 1 << QVector<int> { 7, 48, 14, 6 }
                              << QVector<int> { 7, 48, 0, 6 };
    QTest::newRow("6, no probe") << 6 << 1600.0f << 25.0f << 0 << QVector<int> { 7, 48, 14, 0 }
                                 << QVector<int> { 7, 48, 0, 0 };
    QTest::newRow("3, probe") << 3 << 1600.0f << 25.0f << 1 << QVector<int> { 4, 0, 14, 64 }
                              << QVector<int> { 4, 0, 0, 64 };
}

void tst_tablo::resultBlock()
{
    QFETCH(int, status);
    QFETCH(float, temp);
    QFETCH(float, ox);
    QFETCH(int, probe);
    QFETCH(QVector<int>, first);
    QFETCH(QVector<int>, next);
    setInput(true, status, 2, temp, ox, probe);
    tick(3);
    QCOMPARE(m_writes.size(), 3); // every tick
    QCOMPARE(m_writes.at(0).count, 16);
    QCOMPARE(m_writes.at(0).rows, first);
    QCOMPARE(m_writes.at(2).rows, next);
    QCOMPARE(m_writes.at(2).temp, std::isnan(temp) ? 0.0f : temp);
}

void tst_tablo::statusElevenHolds()
{
    setInput(true, 11, 0, 1900.0f, noValue);
    // Unlike the result statuses, 11 writes once and then waits out the hold: ten silent ticks,
    // then a repeat on the eleventh, with the 14 now gone.
    tick();
    QCOMPARE(m_writes.size(), 1);
    QCOMPARE(m_writes.at(0).rows, QVector<int>({ 12, 0, 14, 0 }));
    tick(10);
    QCOMPARE(m_writes.size(), 1);
    tick();
    QCOMPARE(m_writes.size(), 2);
    QCOMPARE(m_writes.at(1).rows, QVector<int>({ 12, 0, 0, 0 }));
}

void tst_tablo::pausedAndUnboundWriteNothing()
{
    setInput(false, 0, 0);
    // The off state is still owed after the pause: nothing leaves during 20 ticks, and the first
    // tick after resuming sends it.
    m_board->pause(true);
    tick(20);
    QCOMPARE(m_writes.size(), 0);
    m_board->pause(false);
    tick();
    QCOMPARE(m_writes.size(), 1);
    // Status 1 would go out at once on a bound, enabled board, so the unchanged count shows that
    // slot 0, and then the disabled board, hold it back.
    setInput(true, 1, 0);
    m_board->moduleSlot = 0;
    tick(20);
    QCOMPARE(m_writes.size(), 1);
    m_board->moduleSlot = 3;
    m_board->setEnable(false);
    tick(20);
    QCOMPARE(m_writes.size(), 1);
}

QTEST_MAIN(tst_tablo)
#include "tst_tablo.moc"
