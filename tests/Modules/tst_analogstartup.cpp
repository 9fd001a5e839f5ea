#include "Archive/cArchivator.h"
#include "Channels/ChannelOptions.h"
#include "Core/registry.h"
#include "mainwindow.h"
#include "support/TempRoot.h"

#include <QtTest>

// The standard edition creates the 24 analog inputs, numbered, placed on
// their module positions and wired to the archive writer's counter slot.
class tst_analogstartup : public QObject
{
    Q_OBJECT

private slots:
    void analogInputsCreated();
};

void tst_analogstartup::analogInputsCreated()
{
    TempRoot root;
    systemOptions.TypeRavelstock = 0;
    MainWindow w;
    QTRY_VERIFY_WITH_TIMEOUT(w.isStartupDone(), 20000);
    QVERIFY(w.archivator());
    cRankedLocker lock(&mListAnalogIn);
    QCOMPARE(listAnalogIn.size(), 24);
    for (int i = 0; i < 24; ++i) {
        ChannelOptions* input = listAnalogIn.at(i);
        QCOMPARE(input->number, i + 1);
        QCOMPARE(input->slotChannel, i % 4);
        QCOMPARE(input->slot, 0);
        QVERIFY(!input->enabled);
        QVERIFY(input->parent() == nullptr);
        // Connected to the archive writer: disconnecting it succeeds once.
        QVERIFY(QObject::disconnect(
            input, &ChannelOptions::saveCounterSignal, w.archivator(), &cArchivator::saveCounter));
    }
}

QTEST_MAIN(tst_analogstartup)
#include "tst_analogstartup.moc"
