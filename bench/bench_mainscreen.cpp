// CPU time per second of the main screen (trend or polar diagram beside the
// group panel of eight bar tiles, or the group panel alone) with eight analog
// inputs of 600 samples each, at trend spans of 60 s and 300 s. The view runs
// on its own timers for a while; the inputs get one sample per period, as
// the bus would give them. Run offscreen:
//     QT_QPA_PLATFORM=offscreen bench/bench_mainscreen
#include "Channels/ChannelOptions.h"
#include "Drivers/cClock.h"
#include "GUI/graphViewWidget.h"
#include "Core/registry.h"

#include <QtTest>

#include <cmath>
#include <ctime>

namespace {

// Runs the event loop for ms, blocking between events as the program's own
// loop does (QTest::qWait polls every 10 ms, which costs more than a quiet
// screen).
void runEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

double processCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

} // namespace

class bench_mainscreen : public QObject
{
    Q_OBJECT

private slots:
    void cpuPerSecond_data();
    void cpuPerSecond();
};

void bench_mainscreen::cpuPerSecond_data()
{
    QTest::addColumn<int>("display");
    QTest::addColumn<int>("xrange");
    QTest::newRow("trend, XRange 60") << 1 << 60;
    QTest::newRow("trend, XRange 300") << 1 << 300;
    QTest::newRow("polar, XRange 60") << 2 << 60;
    QTest::newRow("polar, XRange 300") << 2 << 300;
    QTest::newRow("group panel alone") << 0 << 300;
    // Display 3 shows no tiles: the inputs' feeding and the loop alone, to
    // read the panel's own share as the difference.
    QTest::newRow("nothing shown") << 3 << 300;
}

void bench_mainscreen::cpuPerSecond()
{
    QFETCH(int, display);
    QFETCH(int, xrange);
    const int runMs = qEnvironmentVariableIntValue("BENCH_SECONDS") > 0
        ? qEnvironmentVariableIntValue("BENCH_SECONDS") * 1000
        : 10000;
    systemOptions.Display = display;
    systemOptions.XRange = xrange;
    systemOptions.Arrows = true;
    systemOptions.Autoscale = true;
    const double period = xrange / 600.0; // 600 samples over the span

    // Eight inputs with a full history ending now.
    cManualClock clock(QDateTime::currentDateTime().addMSecs(qint64(-xrange * 1000)));
    cClock::setInstance(&clock);
    QList<ChannelOptions*> inputs;
    {
        cRankedLocker locker(&mListAnalogIn);
        for (int i = 0; i < 8; ++i) {
            auto* c = new ChannelOptions();
            c->number = i + 1;
            c->name = QStringLiteral("AI%1").arg(i + 1);
            c->enabled = true;
            c->setUpdatePeriod(period);
            listAnalogIn.append(c);
            inputs << c;
        }
    }
    for (int k = 0; k < 600; ++k) {
        for (int i = 0; i < 8; ++i) {
            inputs[i]->currentValue = 50 + 40 * std::sin(k / 30.0 + i);
            inputs[i]->uploadAtBuffers();
        }
        clock.advanceMSecs(qint64(period * 1000));
    }
    cClock::setInstance(nullptr);
    QCOMPARE(inputs.first()->historySize(), 600);
    auto* group = new GroupChannels();
    group->enabled = true;
    for (int k = 0; k < 8; ++k)
        group->channels[k] = qMakePair(TypeAnalog, k);
    listGroup.append(group);

    graphViewWidget view;
    view.setVisible(true);
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    int step = 600;
    QTimer feeder;
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        ++step;
        for (int i = 0; i < 8; ++i) {
            inputs[i]->currentValue = 50 + 40 * std::sin(step / 30.0 + i);
            inputs[i]->uploadAtBuffers();
        }
    });
    feeder.start(int(period * 1000));
    runEventLoop(1000); // settle
    QElapsedTimer wall;
    const double cpu0 = processCpuMs();
    wall.start();
    runEventLoop(runMs);
    const double cpuMsPerSecond = (processCpuMs() - cpu0) / (wall.elapsed() / 1000.0);
    feeder.stop();
    qInfo("%s: %.1f ms CPU per second (%.1f %% of one core), refresh every %d ms",
        QTest::currentDataTag(), cpuMsPerSecond, cpuMsPerSecond / 10, view.refreshInterval());
    QTest::setBenchmarkResult(cpuMsPerSecond, QTest::WalltimeMilliseconds);

    view.setVisible(false);
    qDeleteAll(listGroup);
    listGroup.clear();
    cRankedLocker locker(&mListAnalogIn);
    qDeleteAll(listAnalogIn);
    listAnalogIn.clear();
}

QTEST_MAIN(bench_mainscreen)
#include "bench_mainscreen.moc"
