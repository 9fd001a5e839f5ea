#include "Channels/ChannelOptions.h"
#include "Core/registry.h"
#include "LookupTable/cRegistersMap.h"
#include "mainwindow.h"
#include "support/CurrentInputs.h"
#include "support/SimBus.h"
#include "support/TempRoot.h"

#include <QtTest>

#include <cmath>

namespace {
bool assigned(int index)
{
    cRankedLocker lock(&mListAnalogIn);
    const ChannelOptions* input = listAnalogIn.at(index);
    return input->enabled && input->slot == 1;
}
} // namespace

// The whole road of an analog value: a simulated 4AI in slot 1, the bus
// worker, the parser, the slot module object and the four inputs of the
// started program.
class tst_analoge2e : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { qunsetenv("RAVELSTOCK_BUS"); }
    void fourInputsFollowTheModule();
};

void tst_analoge2e::fourInputsFollowTheModule()
{
    TempRoot root;
    SimBus bus({ QStringLiteral("1=4AI") });
    QVERIFY2(bus.start(), qPrintable(bus.errorString()));
    qputenv("RAVELSTOCK_BUS", bus.devicePath().toLocal8Bit());
    // Fixed signals for inputs 1 to 3, the waveform for input 4.
    QVERIFY(bus.send(QStringLiteral("value 1 0 12")));
    QVERIFY(bus.send(QStringLiteral("value 1 1 3.98")));
    QVERIFY(bus.send(QStringLiteral("value 1 2 20.01")));

    MainWindow w;
    QTRY_VERIFY_WITH_TIMEOUT(w.isStartupDone(), 30000);
    // 4-20 mA mapped onto 0..100: the inputs are set before or after the
    // module complement assigns them; either way the module gets it.
    CurrentInputs::configure(0, 4);
    for (int i = 0; i < 4; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(assigned(i), 30000);
    QVERIFY(!assigned(4));
    CurrentInputs::sendSettings(0, 4);
    QTRY_COMPARE_WITH_TIMEOUT(
        bus.command(QStringLiteral("get 1 chan3SignalType")), QStringLiteral("ok 1"), 20000);

    QTRY_VERIFY_WITH_TIMEOUT(qAbs(CurrentInputs::value(0) - 50.0) < 1e-3, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(std::isnan(CurrentInputs::value(1)), 20000); // beyond the hysteresis
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(CurrentInputs::value(2) - 100.0) < 1e-3, 20000); // clamped

    // The waveform: the input follows what the module reports, mapped 4..20 -> 0..100.
    auto convertedModuleValue = [&bus] {
        const QString answer = bus.command(QStringLiteral("get 1 chan3Data"));
        const double mA = answer.mid(3).toDouble();
        if (mA < 4 - 0.016 || mA > 20 + 0.016)
            return std::nan("");
        return (qBound(4.0, mA, 20.0) - 4) / 16 * 100;
    };
    QTRY_VERIFY_WITH_TIMEOUT(std::isfinite(CurrentInputs::value(3)), 20000);
    QSet<int> seen;
    for (int i = 0; i < 20; ++i) {
        const double before = convertedModuleValue();
        QTest::qWait(300); // samples spread over the waveform
        const double now = CurrentInputs::value(3);
        const double after = convertedModuleValue();
        QVERIFY2(std::isfinite(now), qPrintable(QString::number(now)));
        // The value lies between what the module held around the read, give or
        // take one data period of the waveform.
        const double low = qMin(before, after), high = qMax(before, after);
        const double slack = 2 + (high - low);
        QVERIFY2(now >= low - slack && now <= high + slack,
            qPrintable(QStringLiteral("%1 not in [%2, %3]").arg(now).arg(low).arg(high)));
        seen.insert(int(std::lround(now)));
    }
    QVERIFY2(seen.size() > 1, "the waveform should move the value");

    // The module loses the settings of input 1: the next state read finds it
    // and writes the signal type back once.
    bus.markFrames();
    QVERIFY(bus.send(QStringLiteral("forget 1 0")));
    auto typeWriteBacks = [&bus] {
        int n = 0;
        for (const SimFrame& f : bus.framesSinceMark())
            if (!f.reply && f.slave == 1 && f.function == 16 && f.address == 1011 && f.count == 1)
                ++n;
        return n;
    };
    QTRY_COMPARE_WITH_TIMEOUT(typeWriteBacks(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(
        bus.command(QStringLiteral("get 1 chan0SignalType")), QStringLiteral("ok 1"), 20000);
    // The next state read of input 1 that holds its signal type (1011) finds
    // nothing to write back. Its reply is parsed a moment after it leaves the
    // module: a write-back would follow within a second of bus traffic.
    qint64 writeBackUs = -1;
    for (const SimFrame& f : bus.framesSinceMark())
        if (!f.reply && f.slave == 1 && f.function == 16 && f.address == 1011)
            writeBackUs = f.timeUs;
    const int stateAddress = cRegistersMap::getOffsetByName(QStringLiteral("chan0DataFlags"));
    qint64 stateReplyUs = -1;
    auto stateReadAnswered = [&] {
        for (const SimFrame& f : bus.framesSinceMark())
            if (f.reply && f.slave == 1 && f.address == stateAddress && f.address + f.count > 1011
                && f.timeUs > writeBackUs) {
                stateReplyUs = f.timeUs;
                return true;
            }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(stateReadAnswered(), 30000);
    auto trafficAfter = [&bus](qint64 us) {
        const QList<SimFrame> log = bus.framesSinceMark();
        return !log.isEmpty() && log.last().timeUs > us;
    };
    QTRY_VERIFY_WITH_TIMEOUT(trafficAfter(stateReplyUs + 1000000), 30000);
    QCOMPARE(typeWriteBacks(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(CurrentInputs::value(0) - 50.0) < 1e-3, 20000);

    // A module that falls silent is declared off; its inputs read NaN.
    QVERIFY(bus.send(QStringLiteral("silent 1")));
    for (int i = 0; i < 4; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(std::isnan(CurrentInputs::value(i)), 40000);
}

QTEST_MAIN(tst_analoge2e)
#include "tst_analoge2e.moc"
