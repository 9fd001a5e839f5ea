#include "Channels/Ustavka.h"
#include "Channels/cRelay.h"
#include "Core/registry.h"
#include "GUI/cAcknowledgeBoxes.h"
#include "GUI/kvitirovanie.h"
#include "mainwindow.h"
#include "support/CurrentInputs.h"
#include "support/LogCapture.h"
#include "support/SimBus.h"
#include "support/TempRoot.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

int relayBits(SimBus& bus)
{
    const QString answer = bus.command(QStringLiteral("get 2 RelayControl"));
    if (!answer.startsWith(QLatin1String("ok ")))
        return -1;
    return answer.mid(3).trimmed().toInt(nullptr, 0);
}

bool relayConfirmed(int index, bool on)
{
    const cRelay* relay = listRelays.at(index);
    return relay->stateConfirmed && relay->confirmedState == on;
}

} // namespace

// A setpoint of the started program on a simulated 4AI in slot 1 switches
// relay 1 of a simulated 8RP in slot 2 after its delay, and releases it.
class tst_setpointe2e : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { qunsetenv("RAVELSTOCK_BUS"); }
    void analogInputSwitchesRelay();
};

void tst_setpointe2e::analogInputSwitchesRelay()
{
    TempRoot root;
    LogCapture log;
    SimBus bus({ QStringLiteral("1=4AI"), QStringLiteral("2=8RP") });
    QVERIFY2(bus.start(), qPrintable(bus.errorString()));
    qputenv("RAVELSTOCK_BUS", bus.devicePath().toLocal8Bit());
    QVERIFY(bus.send(QStringLiteral("value 1 0 12"))); // 50 %

    MainWindow w;
    QTRY_VERIFY_WITH_TIMEOUT(w.isStartupDone(), 30000);
    CurrentInputs::configure(0, 1);
    QTRY_VERIFY_WITH_TIMEOUT(listRelays.at(0)->enable && listRelays.at(0)->slot == 2, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(CurrentInputs::value(0) - 50.0) < 1e-3, 30000);
    CurrentInputs::sendSettings(0, 1);

    const int delayMs = 3000;
    auto* u = new Ustavka(nullptr);
    u->setUstavka(QStringLiteral("T1 выше 50"), 0, TypeAnalog, Ustavka::FixAbove, 50, 2, 0);
    u->setTimeUpdate(delayMs);
    u->kvitir = true;
    u->messOn = QStringLiteral("Температура выше 50");
    u->messOff = QStringLiteral("Температура в норме");
    {
        cRankedLocker lock(&mListUstvok);
        listUstavok.append(u);
    }
    u->setEnable(true);
    // Inside the band nothing trips: two checks (every 500 ms) have run by now.
    QTest::qWait(1200);
    QVERIFY(!u->getFixState());
    QCOMPARE(relayBits(bus), 0);

    // 16 mA: 75 %, above 52.
    QVERIFY(bus.send(QStringLiteral("value 1 0 16")));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(CurrentInputs::value(0) - 75.0) < 1e-3, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(u->getFixState(), 5000);
    QElapsedTimer sinceTrip;
    sinceTrip.start();
    // The delay holds the relay off; the module sees nothing yet.
    while (sinceTrip.elapsed() < delayMs - 1000) {
        QCOMPARE(relayBits(bus) & 1, 0);
        QTest::qWait(200);
    }
    QTRY_COMPARE_WITH_TIMEOUT(relayBits(bus) & 1, 1, 20000);
    QVERIFY(sinceTrip.elapsed() >= delayMs - 600);
    QTRY_VERIFY_WITH_TIMEOUT(relayConfirmed(0, true), 10000);
    QVERIFY(u->getState());

    // The started program shows the operator one box for the switching.
    QCOMPARE(Ustavka::acknowledger(), static_cast<cAcknowledger*>(w.acknowledgeBoxes()));
    kvitirovanie* box = w.acknowledgeBoxes()->boxOf(u);
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QCOMPARE(box->header(), QStringLiteral("T1 выше 50"));
    QCOMPARE(box->message(), QStringLiteral("Температура выше 50"));
    QSignalSpy changed(u, &Ustavka::stateChanged);
    box->accept();
    QCOMPARE(changed.count(), 1);

    // 49 %: inside the band, the condition holds and the relay stays on.
    QVERIFY(bus.send(QStringLiteral("value 1 0 11.84")));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(CurrentInputs::value(0) - 49.0) < 1e-3, 20000);
    // Nothing to wait for: the relay must stay on for longer than the delay
    // that would release it.
    QTest::qWait(delayMs + 1000);
    QVERIFY(u->getFixState());
    QCOMPARE(relayBits(bus) & 1, 1);

    // 4 mA: 0 %, below 48: released after the delay.
    QVERIFY(bus.send(QStringLiteral("value 1 0 4")));
    QTRY_VERIFY_WITH_TIMEOUT(!u->getFixState(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(relayBits(bus) & 1, 0, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(relayConfirmed(0, false), 10000);
    QVERIFY(!u->getState());

    // The event lines, in "./Log.txt".
    QTRY_VERIFY_WITH_TIMEOUT(
        log.texts().contains(QStringLiteral("T1 выше 50 | Переключение РЕЛЕ1")), 5000);
    QStringList lines;
    for (const LogCapture::Entry& e : log.entries()) {
        if (e.text.startsWith(QStringLiteral("T1 выше 50"))) {
            QCOMPARE(e.kind, 1);
            QCOMPARE(e.category, 2);
            lines << e.text;
        }
    }
    QCOMPARE(lines.first(), QStringLiteral("T1 выше 50 | Включение уставки."));
    QCOMPARE(lines.at(1), QStringLiteral("T1 выше 50 | Сработка | 75.00"));
    QCOMPARE(lines.at(2), QStringLiteral("T1 выше 50 | Переключение РЕЛЕ1"));
    QCOMPARE(lines.at(3), QStringLiteral("T1 выше 50| получено подтверждение оператора"));
    QCOMPARE(lines.count(QStringLiteral("T1 выше 50 | Переключение РЕЛЕ1")), 2);
    QVERIFY(lines.contains(QStringLiteral("T1 выше 50 | Нормализация | 0.00")));
    QCOMPARE(lines.last(), QStringLiteral("T1 выше 50 | Переключение РЕЛЕ1"));
    QVERIFY(QFile::exists(root.file(QStringLiteral("Log.txt"))));

    {
        cRankedLocker lock(&mListUstvok);
        listUstavok.removeAll(u);
    }
    delete u;
}

QTEST_MAIN(tst_setpointe2e)
#include "tst_setpointe2e.moc"
