// CPU time per second of the main screen (trend or polar diagram beside the
// group panel of eight bar tiles, or the group panel alone) with eight analog
// inputs of 600 samples each, at trend spans of 60 s and 300 s. The view runs
// on its own timers for a while; the inputs get one sample per period, as
// the bus would give them. Run offscreen:
//     QT_QPA_PLATFORM=offscreen bench/bench_mainscreen
// refreshPainted is one refresh of the view (the new samples of every input,
// the data taken, the replot and the painting it causes) on a manual clock, so
// that -callgrind gives instruction counts that do not depend on the load.
// The row "trend, XRange 300, 10 a second" is the recorder's default screen:
// a sample every 100 ms (3000 per curve over the span, five per refresh),
// more than one per pixel column, with arrows and autoscale as every row.
// BENCH_WHOLE_IMAGE=1 draws the trend's whole curve image on every refresh,
// as after an autoscale step.
#include "Channels/ChannelOptions.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "GUI/graphViewWidget.h"
#include "GUI/polarDiagramm.h"
#include "Grafika/cTrendCurves.h"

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

// Eight enabled analog inputs updated every periodSeconds, and one group of
// them, in the registry.
QList<ChannelOptions*> addInputsAndGroup(double periodSeconds)
{
    QList<ChannelOptions*> inputs;
    {
        cRankedLocker locker(&mListAnalogIn);
        for (int i = 0; i < 8; ++i) {
            auto* c = new ChannelOptions();
            c->setNumber(i + 1);
            c->setName(QStringLiteral("AI%1").arg(i + 1));
            c->enabled = true;
            c->setUpdatePeriod(periodSeconds);
            listAnalogIn.append(c);
            inputs << c;
        }
    }
    auto* group = new GroupChannels();
    group->enabled = true;
    for (int k = 0; k < 8; ++k)
        group->channels[k] = qMakePair(TypeAnalog, k);
    listGroup.append(group);
    return inputs;
}

// One sample per input on a sine, each input a little ahead of the last.
void feedSine(const QList<ChannelOptions*>& inputs, int step)
{
    for (int i = 0; i < inputs.size(); ++i) {
        inputs[i]->currentValue = 50 + 40 * std::sin(step / 30.0 + i);
        inputs[i]->uploadAtBuffers();
    }
}

// The trend and the polar diagram at both spans.
// The trend and the polar diagram at both spans; sampleMs 0 is 600 samples
// over the span.
void addViewRows()
{
    QTest::addColumn<int>("display");
    QTest::addColumn<int>("xrange");
    QTest::addColumn<int>("sampleMs");
    QTest::newRow("trend, XRange 60") << 1 << 60 << 0;
    QTest::newRow("trend, XRange 300") << 1 << 300 << 0;
    QTest::newRow("trend, XRange 300, 10 a second") << 1 << 300 << 100;
    QTest::newRow("polar, XRange 60") << 2 << 60 << 0;
    QTest::newRow("polar, XRange 300") << 2 << 300 << 0;
}

void clearRegistry()
{
    qDeleteAll(listGroup);
    listGroup.clear();
    cRankedLocker locker(&mListAnalogIn);
    qDeleteAll(listAnalogIn);
    listAnalogIn.clear();
}

} // namespace

class bench_mainscreen : public QObject
{
    Q_OBJECT

private slots:
    void cpuPerSecond_data();
    void cpuPerSecond();
    void refreshPainted_data();
    void refreshPainted();
};

void bench_mainscreen::cpuPerSecond_data()
{
    addViewRows();
    QTest::newRow("group panel alone") << 0 << 300 << 0;
    // Display 3 shows no tiles: the inputs' feeding and the loop alone, to
    // read the panel's own share as the difference.
    QTest::newRow("nothing shown") << 3 << 300 << 0;
}

void bench_mainscreen::cpuPerSecond()
{
    QFETCH(int, display);
    QFETCH(int, xrange);
    QFETCH(int, sampleMs);
    const int runMs = qEnvironmentVariableIntValue("BENCH_SECONDS") > 0
        ? qEnvironmentVariableIntValue("BENCH_SECONDS") * 1000
        : 10000;
    systemOptions.Display = display;
    systemOptions.XRange = xrange;
    systemOptions.Arrows = true;
    systemOptions.Autoscale = true;
    const double period = sampleMs > 0 ? sampleMs / 1000.0 : xrange / 600.0;
    const int samples = int(std::lround(xrange / period));

    // Eight inputs with a full history ending now.
    cManualClock clock(QDateTime::currentDateTime().addMSecs(qint64(-xrange * 1000)));
    cClock::setInstance(&clock);
    const QList<ChannelOptions*> inputs = addInputsAndGroup(period);
    for (int k = 0; k < samples; ++k) {
        feedSine(inputs, k);
        clock.advanceMSecs(qint64(period * 1000));
    }
    cClock::setInstance(nullptr);
    QCOMPARE(inputs.first()->historySize(), samples);

    graphViewWidget view;
    view.setVisible(true);
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    int step = samples;
    QTimer feeder;
    QObject::connect(&feeder, &QTimer::timeout, [&] { feedSine(inputs, ++step); });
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
    clearRegistry();
}

void bench_mainscreen::refreshPainted_data()
{
    addViewRows();
}

void bench_mainscreen::refreshPainted()
{
    QFETCH(int, display);
    QFETCH(int, xrange);
    QFETCH(int, sampleMs);
    systemOptions.Display = display;
    systemOptions.XRange = xrange;
    systemOptions.Arrows = true;
    systemOptions.Autoscale = true;
    const qint64 refreshMs = xrange * 1000 / 600;
    const qint64 periodMs = sampleMs > 0 ? sampleMs : refreshMs;
    cManualClock clock(QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC));
    cClock::setInstance(&clock);
    const QList<ChannelOptions*> inputs = addInputsAndGroup(periodMs / 1000.0);
    int step = 0;
    // The samples of one refresh period.
    const auto feed = [&] {
        for (qint64 t = 0; t < refreshMs; t += periodMs) {
            feedSine(inputs, step++);
            clock.advanceMSecs(periodMs);
        }
    };
    for (int k = 0; k < 600; ++k)
        feed();
    {
        graphViewWidget view;
        view.setVisible(true);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.updateGraph();
        QCoreApplication::sendPostedEvents();
        const bool wholeImage = qEnvironmentVariableIsSet("BENCH_WHOLE_IMAGE");
        QBENCHMARK
        {
            feed();
            // What a refresh costs when the value range moved (autoscale)
            // and the whole curve image is drawn again.
            if (wholeImage && view.curves())
                view.curves()->invalidate();
            if (polarDiagramm* p = view.polar())
                p->updatePolar(); // its 50 ms turn, once per refresh here
            view.updateGraph();
            // The replot and the painting it asked for, as the event loop
            // does them.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents();
        }
        view.setVisible(false);
    }
    cClock::setInstance(nullptr);
    clearRegistry();
}

QTEST_MAIN(bench_mainscreen)
#include "bench_mainscreen.moc"
