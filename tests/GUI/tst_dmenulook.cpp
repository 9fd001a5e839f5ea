// The menu as the operator sees it on the panel's 1024 x 768: the page title
// at its size and the login button at one height, the lists' scroll bars in
// the panel's style with their visible rows whole, the brightness page in
// the panel's colours, the hosted pages beside the same margin as the
// menu's own and the captions clear of their boxes' edges.
#include "Access/cExpertAccess.h"
#include "Channels/ChannelOptions.h"
#include "Channels/cRelay.h"
#include "Core/registry.h"
#include "GUI/dMenu.h"
#include "support/AccessRegistry.h"
#include "support/Pixels.h"
#include "support/RegistryCleanup.h"
#include "support/TempRoot.h"
#include "support/TouchSteps.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

namespace {

bool press(dMenu& menu, const QString& steps)
{
    return TouchSteps::press(&menu, steps);
}

void settle(dMenu& menu)
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    menu.layout()->activate();
}

int loginY(dMenu& menu)
{
    settle(menu);
    auto* login = menu.findChild<QWidget*>(QStringLiteral("bExpert"));
    return login->mapTo(&menu, QPoint()).y();
}

QLabel* caption(dMenu& menu)
{
    return menu.findChild<QLabel*>(QStringLiteral("nameSubMenu"));
}

// The colours down the middle of a vertical scroll bar as drawn, each run
// of one colour once ("77,77,77 179,179,179").
QString columnColours(QScrollBar* bar)
{
    const QImage image = bar->grab().toImage();
    QStringList runs;
    for (int y = 0; y < image.height(); ++y) {
        const QColor c = image.pixelColor(image.width() / 2, y);
        const QString name = QStringLiteral("%1,%2,%3").arg(c.red()).arg(c.green()).arg(c.blue());
        if (runs.isEmpty() || runs.last() != name)
            runs << name;
    }
    return runs.join(QLatin1Char(' '));
}

// Rows of a list (the contents' widgets) that its visible edge cuts.
QStringList cutRows(QAbstractScrollArea* area, QWidget* contents)
{
    QStringList cut;
    const int edge = area->viewport()->height();
    const QList<QWidget*> rows
        = contents->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* row : rows) {
        if (!row->isVisible())
            continue;
        const int top = row->mapTo(area->viewport(), QPoint()).y();
        if (top < edge && top + row->height() > edge)
            cut << QStringLiteral("%1 %2..%3 at %4")
                       .arg(row->metaObject()->className())
                       .arg(top)
                       .arg(top + row->height())
                       .arg(edge);
    }
    return cut;
}

// How far the ink of a widget's text stands from its left and right edges,
// on a ground of one colour (the colour at its left edge).
QPair<int, int> inkMargins(QWidget* w)
{
    const QImage image = w->grab().toImage();
    const QColor ground = image.pixelColor(0, image.height() / 2);
    int first = image.width();
    int last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - ground.red()) + qAbs(c.green() - ground.green())
                    + qAbs(c.blue() - ground.blue())
                > 60) {
                first = qMin(first, x);
                last = qMax(last, x);
            }
        }
    return { first, image.width() - 1 - last };
}

} // namespace

class tst_dmenulook : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void titleAtOneHeight_data();
    void titleAtOneHeight();
    void listScrollBars_data();
    void listScrollBars();
    void visibleRowsWhole_data();
    void visibleRowsWhole();
    void brightnessInPanelColours();
    void hostedPagesBesideTheMargin_data();
    void hostedPagesBesideTheMargin();
    void controllerCaptionsClearOfTheirBoxes();
    void captionsApartFromTheirFields_data();
    void captionsApartFromTheirFields();

private:
    void openMenu();
    std::unique_ptr<TempRoot> root;
    std::unique_ptr<dMenu> menu;
};

void tst_dmenulook::init()
{
    root = std::make_unique<TempRoot>();
    systemOptions.TypeRavelstock = 0;
    systemOptions.TypeModbusRTU = 2;
    systemOptions.deviceMode = 0;
    systemOptions.Brightness = 80;
    testAccess()->setPanelLogin({ QStringLiteral("ЗАВОД"), 255 });
    {
        cRankedLocker lock(&mListAnalogIn);
        for (int i = 0; i < 24; ++i) {
            auto* input = new ChannelOptions();
            input->enabled = true;
            input->setNumber(i + 1);
            listAnalogIn.append(input);
        }
    }
    cRankedLocker lock(&mListRelay);
    for (int i = 0; i < 16; ++i) {
        auto* relay = new cRelay(i, 1);
        relay->enable = true;
        listRelays.append(relay);
    }
}

void tst_dmenulook::cleanup()
{
    menu.reset();
    for (QWidget* w : QApplication::topLevelWidgets())
        delete w;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    deleteRegistryObjects();
    testAccess()->setPanelLogin({ QStringLiteral("ОБЫЧНЫЙ"), 0 });
    systemOptions.TypeModbusRTU = 0;
    systemOptions.deviceMode = 0;
    root.reset();
}

void tst_dmenulook::openMenu()
{
    menu = std::make_unique<dMenu>();
    menu->selectPageMain();
    menu->show();
    QVERIFY(QTest::qWaitForWindowExposed(menu.get()));
    QCOMPARE(menu->size(), QSize(1024, 768));
}

void tst_dmenulook::titleAtOneHeight_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("fits");
    // Straight from page 0, where the title's frame is hidden.
    QTest::newRow("work") << "bWork"
                          << "РАБОТА" << true;
    QTest::newRow("settings") << "bSettings"
                              << "НАСТРОЙКИ" << true;
    QTest::newRow("diagnostics") << "bDiagnost"
                                 << "ДИАГНОСТИКА" << true;
    QTest::newRow("all channels") << "bAllChannelSettings"
                                  << "НАСТР. КАНАЛОВ" << true;
    QTest::newRow("two lines") << "bSettings,bOutputs,bDigitalOutputs"
                               << "ДИСКРЕТНЫЕ\nВЫХОДЫ" << true;
    QTest::newRow("modbus master") << "bSettings,bTypeConnect,bModbusMaster"
                                   << "MODBUS MASTER" << true;
    // Too wide at 14 pt: a smaller font, the button where it is.
    QTest::newRow("group settings") << "bAllChannelSettings,bOnGroupSettings"
                                    << "ГРУППОВАЯ НАСТР." << false;
}

void tst_dmenulook::titleAtOneHeight()
{
    QFETCH(QString, steps);
    QFETCH(QString, title);
    QFETCH(bool, fits);
    openMenu();
    const int onMainPage = loginY(*menu);
    QVERIFY(press(*menu, steps));
    QCOMPARE(menu->title(), title);
    settle(*menu);
    QLabel* label = caption(*menu);
    if (fits)
        QCOMPARE(label->font().pointSize(), 14);
    else
        QVERIFY(label->font().pointSize() < 14);
    for (const QString& line : title.split(QLatin1Char('\n')))
        QVERIFY2(label->fontMetrics().horizontalAdvance(line)
                <= label->contentsRect().width() - 2 * label->margin(),
            qPrintable(line));
    QCOMPARE(loginY(*menu), onMainPage);
    // And back on page 0 through the page's own back entry.
    menu->selectPageMain();
    QCOMPARE(loginY(*menu), onMainPage);
}

void tst_dmenulook::listScrollBars_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("area");
    QTest::newRow("system") << "bSettings,bSystem"
                            << "scrollArea";
    QTest::newRow("measured values") << "bDiagnost,bMeasuredValue"
                                     << "scrollAreaMeasures";
    QTest::newRow("modelling") << "bDiagnost,bModeling"
                               << "scrollAreaModeling";
    QTest::newRow("relays") << "bSettings,bOutputs,bDigitalOutputs"
                            << "scrollAreaDigitalOutputs";
    QTest::newRow("journal") << "bDiagnost,bListDiagnostics"
                             << "listWidget";
}

void tst_dmenulook::listScrollBars()
{
    // 30 px, a dark handle rgb(77, 77, 77) on a grey groove
    // rgb(179, 179, 179) and nothing else: no arrow buttons, no platform
    // gradient.
    QFETCH(QString, steps);
    QFETCH(QString, area);
    openMenu();
    QVERIFY(press(*menu, steps));
    settle(*menu);
    auto* list = menu->findChild<QAbstractScrollArea*>(area);
    QVERIFY(list);
    QScrollBar* bar = list->verticalScrollBar();
    if (!bar->isVisible())
        QSKIP("nothing to scroll");
    QCOMPARE(bar->width(), 30);
    const QString colours = columnColours(bar);
    QVERIFY2(colours == QLatin1String("77,77,77 179,179,179")
            || (bar->maximum() == 0 && colours == QLatin1String("77,77,77")),
        qPrintable(colours));
}

void tst_dmenulook::visibleRowsWhole_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("area");
    // 24 analog inputs, each a row of 40 to 44 px.
    QTest::newRow("measured values") << "bDiagnost,bMeasuredValue"
                                     << "scrollAreaMeasures";
    // 16 relays, rows ВЫХОД 1 to ВЫХОД 16.
    QTest::newRow("modelling") << "bDiagnost,bModeling"
                               << "scrollAreaModeling";
    QTest::newRow("system") << "bSettings,bSystem"
                            << "scrollArea";
    QTest::newRow("relays") << "bSettings,bOutputs,bDigitalOutputs"
                            << "scrollAreaDigitalOutputs";
}

void tst_dmenulook::visibleRowsWhole()
{
    QFETCH(QString, steps);
    QFETCH(QString, area);
    openMenu();
    QVERIFY(press(*menu, steps));
    auto* list = menu->findChild<QScrollArea*>(area);
    QVERIFY(list && list->widget());
    QTRY_VERIFY2((settle(*menu), cutRows(list, list->widget()).isEmpty()),
        qPrintable(cutRows(list, list->widget()).join(QLatin1String(", "))));
    // The list opens with as many rows as fit, not fewer: below the last
    // whole row there is less room than the next row takes.
    const int edge = list->viewport()->height();
    int lastBottom = 0;
    int nextHeight = edge;
    int nextTop = INT_MAX;
    for (QWidget* row :
        list->widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!row->isVisible())
            continue;
        const int top = row->mapTo(list->viewport(), QPoint()).y();
        if (top + row->height() <= edge)
            lastBottom = qMax(lastBottom, top + row->height());
        else if (top < nextTop) {
            nextTop = top;
            nextHeight = row->height();
        }
    }
    QVERIFY(lastBottom > 0 && nextTop < INT_MAX);
    QVERIFY2(edge - lastBottom < nextHeight,
        qPrintable(QStringLiteral("%1 px left below the last whole row, the next is %2 px")
                       .arg(edge - lastBottom)
                       .arg(nextHeight)));
    // Still a list that scrolls to its end.
    QVERIFY(list->verticalScrollBar()->maximum() > 0);
}

void tst_dmenulook::brightnessInPanelColours()
{
    // "-" and "+" black on rgb(230, 230, 230) as the date page's steps, the
    // value white on rgb(44, 61, 77), the bar teal rgb(21, 159, 133) on the
    // same grey; no button taking the focus (it drew as pressed).
    openMenu();
    QVERIFY(press(*menu, "bSettings,bSystem,bSetLight"));
    settle(*menu);
    const auto at = [](QWidget* w, int x, int y) { return w->grab().toImage().pixelColor(x, y); };
    for (const char* name : { "lightDown", "volLight", "lightUp" }) {
        auto* button = menu->findChild<QAbstractButton*>(QLatin1String(name));
        QVERIFY(button);
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        const QColor ground
            = qstrcmp(name, "volLight") == 0 ? QColor(44, 61, 77) : QColor(230, 230, 230);
        QCOMPARE(at(button, 6, 6), ground);
        QCOMPARE(at(button, 6, button->height() - 6), ground);
        QCOMPARE(at(button, button->width() - 6, button->height() / 2), ground);
    }
    auto* bar = menu->findChild<QProgressBar*>(QStringLiteral("progressLight"));
    QCOMPARE(bar->value(), 80);
    QCOMPARE(at(bar, 4, 4), QColor(21, 159, 133));
    QCOMPARE(at(bar, bar->width() - 4, 4), QColor(230, 230, 230));
    // A touch on "-" leaves no focus frame behind.
    QTest::mouseClick(
        menu->findChild<QAbstractButton*>(QStringLiteral("lightDown")), Qt::LeftButton);
    QVERIFY(!menu->findChild<QAbstractButton*>(QStringLiteral("lightDown"))->hasFocus());
}

void tst_dmenulook::hostedPagesBesideTheMargin_data()
{
    QTest::addColumn<QString>("steps");
    QTest::newRow("date and time") << "bSettings,bSystem,bEditDataTime";
    QTest::newRow("counters") << "bWork,countersButton";
    QTest::newRow("modbus master") << "bSettings,bTypeConnect,bModbusMaster";
    QTest::newRow("display") << "bWork,bModeDiagram";
    QTest::newRow("drives") << "bSettings,bSystem,bExtMemory";
    QTest::newRow("factory") << "bSettings,bSystem,bOptions";
}

void tst_dmenulook::hostedPagesBesideTheMargin()
{
    // The menu's own pages start at x 215, 20 px right of the 195 px column.
    QFETCH(QString, steps);
    openMenu();
    QVERIFY(press(*menu, "bSettings"));
    settle(*menu);
    auto* own = menu->findChild<QWidget*>(QStringLiteral("bSystem"));
    QCOMPARE(own->mapTo(menu.get(), QPoint()).x(), 215);
    menu->selectPageMain();
    QVERIFY(press(*menu, steps));
    settle(*menu);
    QCOMPARE(menu->currentPage(), int(dMenu::PageHost));
    QWidget* page = menu->hostedWidget();
    QVERIFY(page);
    QCOMPARE(page->mapTo(menu.get(), QPoint()).x(), 215);
    QVERIFY(page->mapTo(menu.get(), QPoint()).y() >= 20);
    // Its contents start there too, not behind a margin of their own.
    int left = menu->width();
    for (QWidget* child : page->findChildren<QWidget*>())
        if (child->isVisibleTo(page) && !child->size().isEmpty())
            left = qMin(left, child->mapTo(menu.get(), QPoint()).x());
    QCOMPARE(left, 215);
}

void tst_dmenulook::controllerCaptionsClearOfTheirBoxes()
{
    // Each caption and value of the controller page stands on its own box;
    // the longest, "ЧИСЛО ОШИБОЧНЫХ ТРАНЗАКЦИЙ В СЕТИ", touched its edge.
    openMenu();
    QVERIFY(press(*menu, "bDiagnost,bDevices,bDevicesMain"));
    settle(*menu);
    QStringList crowded;
    for (const char* frame : { "frameDeviceInfo1_2", "frameDeviceInfo2_2", "frameDeviceInfo2_3" }) {
        auto* box = menu->findChild<QWidget*>(QLatin1String(frame));
        QVERIFY(box);
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text().isEmpty())
                continue;
            const QPair<int, int> margins = inkMargins(label);
            if (margins.first < 4 || margins.second < 4)
                crowded << QStringLiteral("%1 %2|%3")
                               .arg(label->text())
                               .arg(margins.first)
                               .arg(margins.second);
        }
    }
    QVERIFY2(crowded.isEmpty(), qPrintable(crowded.join(QLatin1String(", "))));
}

void tst_dmenulook::captionsApartFromTheirFields_data()
{
    QTest::addColumn<QString>("steps");
    QTest::newRow("display") << "bWork,bModeDiagram";
    QTest::newRow("drives") << "bSettings,bSystem,bExtMemory";
    QTest::newRow("modbus slave") << "bSettings,bTypeConnect,bModbusSlave";
    QTest::newRow("modbus master") << "bSettings,bTypeConnect,bModbusMaster";
    QTest::newRow("date and time") << "bSettings,bSystem,bEditDataTime";
    QTest::newRow("factory") << "bSettings,bSystem,bOptions";
}

// A hosted page's captions end 16 px before their fields ("СМЕНА
// ОТОБРАЖАЕМОЙ ГРУППЫ, сек" stood 7 px from its number box).
void tst_dmenulook::captionsApartFromTheirFields()
{
    QFETCH(QString, steps);
    openMenu();
    QVERIFY(press(*menu, steps));
    settle(*menu);
    QWidget* page = menu->hostedWidget();
    QVERIFY(page);
    const QStringList near = Pixels::captionsNearerThan(page, 16);
    QVERIFY2(near.isEmpty(), qPrintable(near.join(QLatin1String(", "))));
}

QTEST_MAIN(tst_dmenulook)
#include "tst_dmenulook.moc"
