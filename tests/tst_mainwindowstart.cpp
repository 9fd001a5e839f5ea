#include "Channels/cParrentChannel.h"
#include "Core/registry.h"
#include "GUI/graphViewWidget.h"
#include "GUI/groupViewWidget.h"
#include "Grafika/BaseValueWidget.h"
#include "Modules/cModuleComplement.h"
#include "mainwindow.h"
#include "support/ScreenRig.h"
#include "support/SimBus.h"
#include "support/TempRoot.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// What the tile area shows at one look: the places the group asks for, the
// tiles shown, and those that show a value or the no-value text.
struct TileLook
{
    double secondsUp = 0;
    int places = 0;
    int tiles = 0;
    int shown = 0;
    int withText = 0;
    int withNumber = 0;
    QList<const void*> made; // the tile objects

    bool whole() const
    {
        return places > 0 && tiles == places && shown == places && withText == places;
    }
    QString text() const
    {
        return QStringLiteral("%1 s: %2 places, %3 tiles, %4 shown, %5 with a value text")
            .arg(secondsUp, 0, 'f', 1)
            .arg(places)
            .arg(tiles)
            .arg(shown)
            .arg(withText);
    }
};

int usedPlaces(int group)
{
    if (group < 0 || group >= listGroup.size() || !listGroup.at(group))
        return 0;
    int used = 0;
    for (const auto& place : listGroup.at(group)->channels)
        used += place.first != TypeNone && place.second != -1;
    return used;
}

bool valueText(const QString& text)
{
    bool number = false;
    text.toDouble(&number);
    return number || text == QStringLiteral("ОТКАЗ");
}

TileLook look(MainWindow& w, double secondsUp)
{
    TileLook l;
    l.secondsUp = secondsUp;
    auto* view = qobject_cast<graphViewWidget*>(w.centralView());
    groupViewWidget* panel = view ? view->groupPanel() : nullptr;
    if (!panel)
        return l;
    l.places = usedPlaces(panel->currentGroup());
    for (BaseValueWidget* tile : panel->tiles()) {
        ++l.tiles;
        l.made.append(tile);
        if (!tile->isVisible())
            continue;
        ++l.shown;
        auto* value = tile->findChild<QLabel*>(QStringLiteral("Value"));
        l.withText += value && valueText(value->text());
        l.withNumber
            += value && value->text() != QStringLiteral("ОТКАЗ") && valueText(value->text());
    }
    return l;
}

} // namespace

// From the first view on the tile area shows its tiles, each with a value
// or the no-value text, while the modules are found and their channels get
// their first values.
class tst_mainwindowstart : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { qunsetenv("RAVELSTOCK_BUS"); }
    void tilesShownThroughStart_data();
    void tilesShownThroughStart();
};

void tst_mainwindowstart::tilesShownThroughStart_data()
{
    QTest::addColumn<bool>("lateModule");
    QTest::newRow("six modules") << false;
    // The analog input modules miss the start-up probes and are found by
    // their watchdogs; the inputs' tiles show the no-value text until then.
    QTest::newRow("analog modules found late") << true;
}

void tst_mainwindowstart::tilesShownThroughStart()
{
    QFETCH(bool, lateModule);
    TempRoot root;
    QString error;
    QVERIFY2(ScreenRig::seed(root.path(), 0, &error), qPrintable(error));
    SimBus sim({ QStringLiteral("1=4AI"), QStringLiteral("2=8RP"), QStringLiteral("3=6DI6RO"),
                   QStringLiteral("4=4AO"), QStringLiteral("5=4AI"), QStringLiteral("6=4AI") },
        true);
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    qputenv("RAVELSTOCK_BUS", sim.devicePath().toLocal8Bit());
    const QList<int> analogSlots { 1, 5, 6 };
    if (lateModule)
        for (int slot : analogSlots)
            QVERIFY(sim.send(QStringLiteral("silent %1").arg(slot)));

    QElapsedTimer up;
    up.start();
    auto w = std::make_unique<MainWindow>();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(QTest::qWaitFor([&] { return w->isStartupDone(); }, 30000));
    const double firstView = up.elapsed() / 1000.0;

    // A look every 100 ms for ten seconds from the first view.
    QList<TileLook> looks;
    QTimer every;
    every.setInterval(100);
    connect(&every, &QTimer::timeout, [&] { looks.append(look(*w, up.elapsed() / 1000.0)); });
    looks.append(look(*w, firstView));
    every.start();
    if (lateModule) {
        // Past the start-up probes (Init has made them), well before the
        // watchdogs ask again.
        QTest::qWait(200);
        for (int slot : analogSlots)
            QVERIFY(sim.send(QStringLiteral("resume %1").arg(slot)));
    }
    QVERIFY(QTest::qWaitFor([&] { return up.elapsed() / 1000.0 > firstView + 10; }, 20000));
    every.stop();

    QStringList broken;
    for (const TileLook& l : qAsConst(looks))
        if (!l.whole())
            broken << l.text();
    QVERIFY2(broken.isEmpty(),
        qPrintable(QStringLiteral("first view at %1 s; the tile area was not whole:\n")
                       .arg(firstView, 0, 'f', 1)
            + broken.join(QLatin1Char('\n'))));
    QVERIFY(looks.size() >= 50);
    // Built once: the same tiles throughout, none made again on the way.
    for (const TileLook& l : qAsConst(looks))
        QVERIFY2(
            l.made == looks.first().made, qPrintable(l.text() + QStringLiteral(": other tiles")));
    if (lateModule)
        QVERIFY(std::any_of(looks.cbegin(), looks.cend(),
            [](const TileLook& l) { return l.withNumber < l.places; }));
    // And the values have come, the late module's too; the search is over.
    QVERIFY2(looks.last().withNumber == looks.last().places, qPrintable(looks.last().text()));
    QVERIFY(!cModuleComplement::searching());
}

QTEST_MAIN(tst_mainwindowstart)
#include "tst_mainwindowstart.moc"
