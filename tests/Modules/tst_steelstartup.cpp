/*
 * Starts the whole main window with the steel edition flag set and checks what startup has built.
 * One test expects the factory settings, the other writes a settings file first and expects its
 * values in the same lists. The flag, the lists and the counters are process-wide, so the flag is
 * set before the window is made and cleared at the end.
 */
#include "Channels/Tablo.h"
#include "Channels/cSteel.h"
#include "Core/registry.h"
#include "Drivers/worker.h"
#include "GUI/steelWidget.h"
#include "mainwindow.h"
#include "support/RegistryCleanup.h"
#include "support/TempRoot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <cstring>

// The steel edition builds steel inputs and display boards instead of the
// archive writer and the channels.
class tst_steelstartup : public QObject
{
    Q_OBJECT

private slots:
    void steelEditionObjects();
    void steelSettingsReadAtStartup();
};

void tst_steelstartup::steelEditionObjects()
{
    TempRoot root;
    systemOptions.TypeRavelstock = 1;
    MainWindow w;
    QTRY_VERIFY_WITH_TIMEOUT(w.isStartupDone(), 20000);
    QVERIFY(!w.archivator());
    // The steel main screen is the central view.
    QVERIFY(qobject_cast<steelWidget*>(w.centralView()));
    QCOMPARE(w.centralView()->size(), QSize(1024, 618));
    QVERIFY(listAnalogIn.isEmpty() && listFreq.isEmpty() && listAnalogOut.isEmpty());
    QCOMPARE(listSteel.size(), 12);
    QCOMPARE(listTablo.size(), 12);
    QCOMPARE(std::memcmp(steelTech, defTech, sizeof(steelTech)), 0);
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(listSteel.at(i)->numSteel, i);
        // The inputs take channels 0 and 2 by turns, two to a module: input 4 gives 0 and input 5
        // gives 2. The boards below go four to a module.
        QCOMPARE(listSteel.at(i)->moduleChannel, (i % 2) * 2);
        QCOMPARE(listSteel.at(i)->technology, &steelTech[i]);
        QCOMPARE(int(listSteel.at(i)->relays[0]), -1);
        QCOMPARE(int(listSteel.at(i)->numSmelt), 1);
        QCOMPARE(listTablo.at(i)->inputIndex, i);
        QCOMPARE(listTablo.at(i)->boardChannel, i % 4);
    }
    // Their requests go straight into the bus worker's queue.
    QVERIFY(w.busWorker());
    // Disconnecting succeeds only if the connection existed, which proves the wiring without
    // sending anything. Input 3 and board 3 stand as samples for the rest.
    QVERIFY(QObject::disconnect(
        listSteel.at(3), &cSteel::sendTransToWorker, w.busWorker(), &worker::addTransInQueue));
    QVERIFY(QObject::disconnect(
        listTablo.at(3), &Tablo::sendTransToWorker, w.busWorker(), &worker::addTransInQueue));
    systemOptions.TypeRavelstock = 0;
}

// The stored inputs and technologies replace the factory ones before the
// modules are looked for.
void tst_steelstartup::steelSettingsReadAtStartup()
{
    // Starts from empty lists and zero counters whatever ran before, so that the new objects are
    // numbered from 0 again.
    deleteRegistryObjects();
    cSteel::countSteel = 0;
    Tablo::countTablo = 0;
    TempRoot root;
    QJsonArray steels;
    for (int i = 0; i < 12; ++i) {
        // The technologies are assigned in reverse, input 0 to number 11, so a reader that ignored
        // the stored number and used the input's index would be caught.
        steels.append(QJsonObject { { "Relays", QJsonArray { i, -1, -1, 40 } },
            { "NumTech", 11 - i }, { "NumSmelt", 100 + i } });
    }
    QJsonArray techs;
    for (int i = 0; i < 12; ++i) {
        techs.append(QJsonObject { { "Name", QStringLiteral("Ковш %1").arg(i) },
            { "TermoCouple", 4 }, { "HiTemp", 2100 + i } });
    }
    const QJsonObject file { { "CountSteel", 12 }, { "Steels", steels }, { "CountTech", 12 },
        { "Technologies", techs } };
    // The file has to be in place before the window is made, since it is read during startup.
    QVERIFY(root.write("steeloptions.txt", QJsonDocument(file).toJson(QJsonDocument::Compact)));

    systemOptions.TypeRavelstock = 1;
    MainWindow w;
    QTRY_VERIFY_WITH_TIMEOUT(w.isStartupDone(), 20000);
    QCOMPARE(listSteel.size(), 12);
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(listSteel.at(i)->technology, &steelTech[11 - i]);
        QCOMPARE(int(listSteel.at(i)->relays[0]), i);
        QCOMPARE(int(listSteel.at(i)->relays[3]), 40);
        QCOMPARE(int(listSteel.at(i)->numSmelt), 100 + i);
        QCOMPARE(steelTechName(steelTech[i]), QStringLiteral("Ковш %1").arg(i));
        QCOMPARE(steelTech[i].HiTemp, float(2100 + i));
        QCOMPARE(int(steelTech[i].NumTech), i);
    }
    systemOptions.TypeRavelstock = 0;
}

QTEST_MAIN(tst_steelstartup)
#include "tst_steelstartup.moc"
