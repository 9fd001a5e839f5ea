// Cost of one refresh of a full group panel: 24 tiles (numeric or bar), each
// refreshed as its 250 ms timer does, with the value changing every time but
// keeping its length (no refit) and, separately, changing its length (refit).
// The GUI thread has 250 ms per round; a round should take a small part of it.
// panelPainted does the same on the real group panel (three groups of eight,
// with the panel's shadow) and includes the painting the round causes; run it
// offscreen, with -callgrind for instruction counts.
#include "Channels/ChannelOptions.h"
#include "Channels/cParrentChannel.h"
#include "Core/registry.h"
#include "GUI/groupViewWidget.h"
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
    void panelPainted_data();
    void panelPainted();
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
        ch->setPrecision(2);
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

void bench_tiles::panelPainted_data()
{
    QTest::addColumn<int>("display");
    QTest::newRow("group panel, 24 bars") << 0;
    QTest::newRow("group panel, 24 numeric") << 4;
}

void bench_tiles::panelPainted()
{
    QFETCH(int, display);
    systemOptions.Display = display;
    QList<ChannelOptions*> inputs;
    {
        cRankedLocker locker(&mListAnalogIn);
        for (int i = 0; i < 24; ++i) {
            auto* c = new ChannelOptions();
            c->setNumber(i + 1);
            c->setName(QStringLiteral("AI%1").arg(i + 1));
            c->enabled = true;
            c->setPrecision(2);
            listAnalogIn.append(c);
            inputs << c;
        }
    }
    for (int g = 0; g < 3; ++g) {
        auto* group = new GroupChannels();
        group->enabled = true;
        group->name = QStringLiteral("Group %1").arg(g + 1);
        for (int k = 0; k < 8; ++k)
            group->channels[k] = qMakePair(TypeAnalog, g * 8 + k);
        listGroup.append(group);
    }
    {
        groupViewWidget panel;
        panel.resize(1024, 618);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.reinitViewWidget();
        QCOMPARE(panel.tiles().size(), 24);
        QTest::qWait(300);
        int round = 0;
        QBENCHMARK
        {
            ++round;
            for (int i = 0; i < 24; ++i) {
                inputs[i]->currentValue = 10.0 + (round % 80) + i * 0.01;
                QMetaObject::invokeMethod(panel.tiles()[i], "updateValue", Qt::DirectConnection);
            }
            // The repaint the round asked for, as the event loop does it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
            QCoreApplication::processEvents();
        }
    }
    qDeleteAll(listGroup);
    listGroup.clear();
    cRankedLocker locker(&mListAnalogIn);
    qDeleteAll(listAnalogIn);
    listAnalogIn.clear();
}

QTEST_MAIN(bench_tiles)
#include "bench_tiles.moc"
