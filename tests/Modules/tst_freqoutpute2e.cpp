#include "Channels/analogOutput.h"
#include "Channels/cFreqChannel.h"
#include "Core/registry.h"
#include "mainwindow.h"
#include "support/CurrentInputs.h"
#include "support/SimBus.h"
#include "support/TempRoot.h"

#include <QtTest>

#include <cmath>

namespace {
template <typename F> auto withFreq(int i, F f)
{
    cRankedLocker lock(&mListFreq);
    return f(listFreq.at(i));
}

double moduleNumber(SimBus& bus, const QString& reg)
{
    const QString answer = bus.command(QStringLiteral("get ") + reg);
    return answer.startsWith(QLatin1String("ok ")) ? answer.mid(3).toDouble() : std::nan("");
}
} // namespace

// Frequency inputs and analog outputs of the started program against a
// simulated 4AI (slot 1), 6DI6RO (slot 2) and 4AO (slot 3).
class tst_freqoutpute2e : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { qunsetenv("RAVELSTOCK_BUS"); }
    void inputsAndOutputsFollowTheModules();
};

void tst_freqoutpute2e::inputsAndOutputsFollowTheModules()
{
    TempRoot root;
    SimBus bus({ QStringLiteral("1=4AI"), QStringLiteral("2=6DI6RO"), QStringLiteral("3=4AO") });
    QVERIFY2(bus.start(), qPrintable(bus.errorString()));
    qputenv("RAVELSTOCK_BUS", bus.devicePath().toLocal8Bit());
    QVERIFY(bus.send(QStringLiteral("value 1 0 12")));

    MainWindow w;
    QTRY_VERIFY_WITH_TIMEOUT(w.isStartupDone(), 30000);
    QCOMPARE(listFreq.size(), 36);
    QCOMPARE(listAnalogOut.size(), 24);
    // Settings made before the modules are found reach them on the hand-out.
    withFreq(1, [](cFreqChannel* input) {
        input->setSignalType(2);
        input->setImpulseDuration(75);
        return 0;
    });
    for (int i = 0; i < 6; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(
            withFreq(i, [](cFreqChannel* c) { return c->enabled && c->slot == 2; }), 30000);
    QVERIFY(!withFreq(6, [](cFreqChannel* c) { return c->enabled.load(); }));
    QTRY_COMPARE_WITH_TIMEOUT(
        moduleNumber(bus, QStringLiteral("2 chan1DigitSignalType")), 2.0, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(
        moduleNumber(bus, QStringLiteral("2 chan1ImpulseDuration")), 75.0, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(
        withFreq(1, [](cFreqChannel* c) { return c->moduleSignalType == 2; }), 20000);

    // A frequency input: the write's echo adopts the type; the module's
    // reading arrives through its data block.
    QVERIFY(bus.send(QStringLiteral("value 2 0 123")));
    withFreq(0, [](cFreqChannel* input) {
        input->setSignalType(1);
        input->sendFreqSettings();
        return 0;
    });
    QTRY_VERIFY_WITH_TIMEOUT(
        withFreq(0, [](cFreqChannel* c) { return c->moduleSignalType == 1; }), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(
        withFreq(0, [](cFreqChannel* c) { return c->getCurrentValue(); }), 123.0, 20000);

    // The module loses its settings: the 5-s read finds it and puts them back.
    bus.markFrames();
    QVERIFY(bus.send(QStringLiteral("forget 2 0")));
    QTRY_COMPARE_WITH_TIMEOUT(
        moduleNumber(bus, QStringLiteral("2 chan0DigitSignalType")), 1.0, 20000);
    bool corrected = false;
    for (const SimFrame& f : bus.framesSinceMark())
        corrected
            = corrected || (!f.reply && f.slave == 2 && f.function == 16 && f.address == 10006);
    QVERIFY(corrected);

    // An analog output follows analog input 1 (4-20 mA onto 0..100) into the
    // module's current register.
    CurrentInputs::configure(0, 1, CurrentInputs::Send::Always);
    {
        cRankedLocker lock(&mListAnalogOut);
        analogOutput* output = listAnalogOut.at(0);
        output->setSourceLow(0);
        output->setSourceHigh(100);
        output->setSourceSpan(100);
        output->setOutputOn(true);
    }
    // setSource looks the input up under its list's mutex: called unlocked.
    listAnalogOut.at(0)->setSource(0, TypeAnalog);
    QTRY_VERIFY_WITH_TIMEOUT(
        qAbs(moduleNumber(bus, QStringLiteral("3 chan0OutputCurrent")) - 12.0) < 1e-3, 30000);
    QVERIFY(bus.send(QStringLiteral("value 1 0 16")));
    QTRY_VERIFY_WITH_TIMEOUT(
        qAbs(moduleNumber(bus, QStringLiteral("3 chan0OutputCurrent")) - 16.0) < 1e-3, 30000);
    // The second output is on the module but not switched on: never written.
    QCOMPARE(moduleNumber(bus, QStringLiteral("3 chan1OutputCurrent")), 0.0);
}

QTEST_MAIN(tst_freqoutpute2e)
#include "tst_freqoutpute2e.moc"
