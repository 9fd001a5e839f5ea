/*
 * Takes registry mutexes in various sequences and checks that one breaking their rank order ends
 * the process with a "lock order" message, while one keeping it runs to the end. A violation kills
 * its process, so each sequence runs in a child. The executable plays both roles: main() runs a
 * single scenario when the environment variable names one, and starts the Qt tests otherwise. Data
 * rows refer to scenarios by their key in the table, so the two strings must match exactly. The
 * last test needs no child and checks which mutex belongs to which list.
 */
#include "Core/registry.h"
#include "support/ChildCase.h"

#include <QThread>
#include <QWaitCondition>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>
#include <type_traits>

// A registry mutex cannot be handed to QMutexLocker: such code would not be
// checked, so it must not compile.
static_assert(!std::is_constructible<QMutexLocker, decltype(&mListAnalogIn)>::value,
    "QMutexLocker must not take a ranked registry mutex");
static_assert(!std::is_convertible<cRankedMutex*, QMutex*>::value,
    "a ranked mutex must not pass for a QMutex");

namespace {

// Parent and child must agree on this name: runChild() passes it on with the scenario, and main()
// reads it back.
const char* caseVariable = "RAVELSTOCK_LOCKRANK_CASE";

// What a child process does; it returns 0 when nothing stopped it.
const std::map<QString, std::function<void()>>& scenarios()
{
    // Built on first use, so a parent run that only starts children never creates the table in its
    // own process.
    static const std::map<QString, std::function<void()>> table {
        { "relays before analog inputs",
            [] {
                cRankedLocker relays(&mListRelay);
                cRankedLocker inputs(&mListAnalogIn);
            } },
        { "channel list before setpoints",
            [] {
                cRankedLocker inputs(&mListFreq);
                cRankedLocker setpoints(&mListUstvok);
            } },
        { "system options before devices",
            [] {
                cRankedLocker options(&mSysOpt);
                cRankedLocker devices(&mListDev);
            } },
        { "computed channels twice",
            [] {
                // Equal rank counts as a violation too: the second lock on the same mutex has to
                // be reported rather than wait for itself.
                cRankedLocker first(&mListMath);
                cRankedLocker second(&mListMath);
            } },
        { "registry lock under the parser queue",
            [] {
                cRankedLocker queue(&mQTr);
                cRankedLocker markers(&mListMetka);
            } },
        { "queue held again after a wait",
            [] {
                QWaitCondition never;
                cRankedLocker queue(&mQTr);
                // Nothing signals the condition, so the wait ends after 10 ms. Waiting gives the
                // mutex up and takes it again, and the rank record must follow: the queue counts
                // as held afterwards, which makes the archive lock below a violation.
                queue.wait(never, 10);
                cRankedLocker archive(&mutex_archive);
            } },
        { "unlock of a mutex not held", [] { mListSteel.unlock(); } },
        { "the whole order",
            [] {
                // Declarators are initialised left to right, so this line spells out the full
                // ranking from mListDev, the lowest, to mQTr, the highest. A mutex added to the
                // registry belongs here at its own rank.
                cRankedLocker a(&mListDev), b(&mListUstvok), c(&mListAnalogOut), d(&mListAnalogIn),
                    e(&mListFreq), f(&mListSteel), g(&mListRelay), h(&mListMath), i(&mListModbus),
                    j(&mListMnemoChemas), k(&mSysOpt), l(&mListMetka), m(&mutex_archive), n(&mQTr);
            } },
        { "a lower rank after release",
            [] {
                cRankedLocker relays(&mListRelay);
                relays.unlock();
                cRankedLocker inputs(&mListAnalogIn);
                relays.relock(); // above mListAnalogIn again
            } },
        { "released out of order",
            [] {
                // Direct calls instead of lockers, because lockers in one scope would release in
                // reverse order. Here the lower rank goes first while the higher one is still
                // held.
                mListDev.lock();
                mListRelay.lock();
                mListDev.unlock();
                mListRelay.unlock();
                // Passes only if both releases were recorded; a leftover entry for mListRelay
                // would make this lock a violation.
                cRankedLocker devices(&mListDev);
            } },
        { "each thread its own order",
            [] {
                cRankedLocker relays(&mListRelay);
                // The second thread takes the lower rank while this one still holds mListRelay.
                // That is legal because held ranks are tracked per thread; a record shared by the
                // process would end the child here.
                std::unique_ptr<QThread> other(
                    QThread::create([] { cRankedLocker inputs(&mListAnalogIn); }));
                other->start();
                other->wait();
            } },
    };
    return table;
}

ChildCase runChild(const QString& scenario)
{
    return ChildCase::run(caseVariable, scenario);
}

} // namespace

// The two data-driven tests mirror each other: one expects the child to die, the other expects
// exit code 0 and no report.
class tst_lockrank : public QObject
{
    Q_OBJECT

private slots:
    void outOfOrderEndsTheProgram_data();
    void outOfOrderEndsTheProgram();
    void orderKeptRuns_data();
    void orderKeptRuns();
    void pairsEachListWithItsMutex();
};

// Each row gives a scenario key and the mutex names the report must contain: the one being taken
// and, where a different one is in the way, the one already held.
void tst_lockrank::outOfOrderEndsTheProgram_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("relays, analog inputs")
        << "relays before analog inputs" << QStringList { "mListAnalogIn", "mListRelay" };
    QTest::newRow("frequency inputs, setpoints")
        << "channel list before setpoints" << QStringList { "mListUstvok", "mListFreq" };
    QTest::newRow("system options, devices")
        << "system options before devices" << QStringList { "mListDev", "mSysOpt" };
    QTest::newRow("same mutex twice") << "computed channels twice" << QStringList { "mListMath" };
    QTest::newRow("leaf first") << "registry lock under the parser queue"
                                << QStringList { "mListMetka", "mQTr" };
    QTest::newRow("after a wait") << "queue held again after a wait"
                                  << QStringList { "mutex_archive", "mQTr" };
    QTest::newRow("unlock not held")
        << "unlock of a mutex not held" << QStringList { "mListSteel" };
}

void tst_lockrank::outOfOrderEndsTheProgram()
{
    // Without the check nothing stops these scenarios, and taking the same mutex twice could hang
    // the child. orderKeptRuns() needs no such guard, as its sequences are valid either way.
    if (!cRankedMutex::checked())
        QSKIP("built without RAVELSTOCK_LOCK_RANKS");
    QFETCH(QString, scenario);
    QFETCH(QStringList, names);
    const ChildCase r = runChild(scenario);
    QVERIFY2(r.crashed, qPrintable(r.errors));
    // A crash alone proves little, since a child may die for another reason. The message text and
    // the names tie it to the rank check.
    QVERIFY2(r.errors.contains(QLatin1String("lock order")), qPrintable(r.errors));
    for (const QString& name : names)
        QVERIFY2(r.errors.contains(name), qPrintable(r.errors));
}

void tst_lockrank::orderKeptRuns_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::newRow("every registry mutex in order") << "the whole order";
    QTest::newRow("lower rank after release") << "a lower rank after release";
    QTest::newRow("released out of order") << "released out of order";
    QTest::newRow("another thread") << "each thread its own order";
}

void tst_lockrank::orderKeptRuns()
{
    QFETCH(QString, scenario);
    const ChildCase r = runChild(scenario);
    QVERIFY2(!r.crashed, qPrintable(r.errors));
    QCOMPARE(r.exitCode, 0);
    // Exit code 0 does not rule out a violation that was only printed, so the output is searched
    // as well.
    QVERIFY2(!r.errors.contains(QLatin1String("lock order")), qPrintable(r.errors));
}

void tst_lockrank::pairsEachListWithItsMutex()
{
    QCOMPARE(&mutexOf(listDevice), &mListDev);
    QCOMPARE(&mutexOf(listRelays), &mListRelay);
    QCOMPARE(&mutexOf(listAnalogIn), &mListAnalogIn);
    QCOMPARE(&mutexOf(listFreq), &mListFreq);
    QCOMPARE(&mutexOf(listAnalogOut), &mListAnalogOut);
    QCOMPARE(&mutexOf(listMath), &mListMath);
    QCOMPARE(&mutexOf(listMbChannels), &mListModbus);
    QCOMPARE(&mutexOf(listUstavok), &mListUstvok);
    QCOMPARE(&mutexOf(listMnemoChemas), &mListMnemoChemas);
    QCOMPARE(&mutexOf(listSteel), &mListSteel);
    // listTablo has no mutex of its own and shares the one of listSteel. Code that needs both
    // lists must lock once, as a second lock would be a violation.
    QCOMPARE(&mutexOf(listTablo), &mListSteel);
    QCOMPARE(channelListMutex(ChannelListKind::AnalogIn), &mListAnalogIn);
    QCOMPARE(channelListMutex(ChannelListKind::Tablo), &mListSteel);
    // A kind without a list yields a null pointer, so callers have to test the result before
    // locking.
    QCOMPARE(channelListMutex(ChannelListKind::None), nullptr);
    QCOMPARE(QByteArray(mListUstvok.name()), QByteArray("mListUstvok"));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Read before any test object exists: a child must run its scenario only, never the test
    // suite, or it would start children of its own.
    const QString scenario = qEnvironmentVariable(caseVariable);
    if (!scenario.isEmpty()) {
        const auto found = scenarios().find(scenario);
        // A mistyped key ends with 3 instead of 0, so orderKeptRuns() fails on it rather than
        // passing with nothing run.
        if (found == scenarios().end())
            return 3;
        found->second();
        return 0;
    }
    tst_lockrank test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lockrank.moc"
