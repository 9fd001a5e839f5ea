// Cost of one refresh of a full group panel: 24 tiles (numeric or bar), each
// refreshed as its 250 ms timer does, with the value changing every time but
// keeping its length (no refit) and, separately, changing its length (refit).
// The GUI thread has 250 ms per round; a round should take a small part of it.
#include "Channels/cParrentChannel.h"
#include "Grafika/wValue.h"
#include "Grafika/wValueBar.h"

#include <QtTest>

#include <memory>
#include <vector>

class bench_tiles : public QObject
{
    Q_OBJECT

private slots:
    void panelRound_data();
    void panelRound();
};

void bench_tiles::panelRound_data()
{
    QTest::addColumn<bool>("bars");
    QTest::addColumn<bool>("lengthChanges");
    QTest::newRow("24 numeric, same length") << false << false;
    QTest::newRow("24 numeric, length changes") << false << true;
    QTest::newRow("24 bars, same length") << true << false;
    QTest::newRow("24 bars, length changes") << true << true;
}

void bench_tiles::panelRound()
{
    QFETCH(bool, bars);
    QFETCH(bool, lengthChanges);
    QWidget panel;
    panel.resize(1024, 618);
    std::vector<std::unique_ptr<cParrentChannel>> channels;
    QList<BaseValueWidget*> tiles;
    for (int i = 0; i < 24; ++i) {
        channels.emplace_back(new cParrentChannel);
        cParrentChannel* ch = channels.back().get();
        ch->enabled = true;
        ch->precision = 2;
        BaseValueWidget* tile = bars ? static_cast<BaseValueWidget*>(new wValueBar(&panel))
                                     : static_cast<BaseValueWidget*>(new wValue(&panel));
        tile->setGeometry((i % 8) * 120, (i / 8) * 200, bars ? 110 : 228, bars ? 190 : 40);
        tile->setChanType(TypeAnalog);
        tile->setChannel(ch);
        tiles << tile;
    }
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    int round = 0;
    QBENCHMARK
    {
        ++round;
        for (int i = 0; i < 24; ++i) {
            channels[i]->currentValue
                = lengthChanges ? (round % 2 ? 5.0 : 50.0) + i : 10.0 + (round % 80) + i * 0.01;
            QMetaObject::invokeMethod(tiles[i], "updateValue", Qt::DirectConnection);
        }
    }
}

QTEST_MAIN(bench_tiles)
#include "bench_tiles.moc"
