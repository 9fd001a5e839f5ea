/*
 * Drives the display settings page through its named child widgets and checks what Apply and Back
 * do to the global systemOptions, the channels, the settings files and the message for the PC.
 * TestPage turns the page's boxes and its sending into lists, so no dialog blocks a case and
 * decode can unpack what was sent. The cases share systemOptions, the channels, the access
 * registry and a temporary root, which init prepares and cleanup clears around each case. Options
 * must be set before a page is built, because it fills its boxes from them at that moment. The
 * geometry cases need a page that is really on screen.
 */
#include "Access/cExpertAccess.h"
#include "Access/cPermissionPrompt.h"
#include "Channels/cParrentChannel.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "GUI/dMenu.h"
#include "GUI/graphSettingsWidget.h"
#include "Settings/cSystemOptionsFile.h"
#include "support/AccessRegistry.h"
#include "support/DecliningPrompt.h"
#include "support/KindChannels.h"
#include "support/LogCapture.h"
#include "support/TempRoot.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// The page with its boxes and PC messages caught.
class TestPage : public graphSettingsWidget
{
public:
    using graphSettingsWidget::graphSettingsWidget;
    // Each entry is the title and the text joined by "|", so one string comparison checks both.
    QStringList questions;
    QStringList infos;
    QList<QByteArray> sent;
    // The reply given to every question; yes unless a case sets it to false before clicking Apply.
    bool answer = true;

protected:
    bool askQuestion(const QString& title, const QString& text) override
    {
        questions << title + "|" + text;
        return answer;
    }
    void showInformation(const QString& title, const QString& text) override
    {
        infos << title + "|" + text;
    }
    void sendToPc(const QByteArray& message) override { sent << message; }

public:
    // Lets a case hand an event straight to the page's filter, past Qt's own delivery, which
    // treats disabled widgets differently.
    bool eventFilterForTest(QObject* o, QEvent* e) { return eventFilter(o, e); }
};

// The fields stand in the order they travel in the stream. The zero defaults also match what
// decode yields for an empty message, so a message that was never sent fails a comparison with a
// nonzero span.
struct GraphMessage
{
    QByteArray tag;
    qint32 xrange = 0;
    bool arrows = false;
    qint32 display = 0;
    bool autoscale = false;
    qint32 cycle = 0;
};

// Unpacks one message by reading the fields in the order and widths they were written: a
// length-prefixed string, then 32-bit integers and one-byte booleans in turn. Changing the order
// or a type here shifts every field after it.
GraphMessage decode(QByteArray bytes)
{
    GraphMessage m;
    QDataStream s(&bytes, QIODevice::ReadOnly);
    s.setVersion(16);
    char* tag = nullptr;
    // Reading into a char pointer makes QDataStream allocate the text with new[], so the caller
    // owns it. It is copied into the QByteArray first and then freed with delete[]; for an empty
    // message the pointer is null, which both steps accept.
    s >> tag;
    m.tag = tag;
    delete[] tag;
    s >> m.xrange >> m.arrows >> m.display >> m.autoscale >> m.cycle;
    return m;
}

} // namespace

class tst_graphsettingswidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pickersInOneRow();
    void fillsFromOptions_data();
    void fillsFromOptions();
    void visibility_data();
    void visibility();
    void menuHostsThePageAndBackCloses();
    void applyInRangeStoresAndSends();
    void applyYesRefitsChannels();
    void applyNoStoresNothingAndCloses();
    void applyRefusedStaysOpen();
    void backStoresNothing();
    void failedWriteIsLoggedShownAndCloses();
    void numberBoxOpensKeyboardOnRelease();
    void labelsShareTheirLeftEdge();
    void fieldsShareTheirLeftEdge();

private:
    std::unique_ptr<TestPage> page();
    // The page shown at the size, or null when its window did not come up.
    std::unique_ptr<TestPage> shown(int width, int height);
    // Finds a descendant by object name and type. A miss is written to the test output before null
    // is returned, so the log names the widget even when the caller uses the pointer at once.
    template <typename T> T* child(QWidget* w, const char* name)
    {
        T* c = w->findChild<T*>(name);
        if (!c)
            qWarning() << "missing" << name;
        return c;
    }

    std::unique_ptr<TempRoot> m_root;
    std::unique_ptr<LogCapture> m_log;
    cSystemOptions m_saved;
    int m_savedXRange = 300;
    int m_savedDisplay = 1;
    int m_savedCycle = 0;
    int m_savedRole = 0;
};

// Runs before every case and every data row. The old values are read before any option is
// overwritten, since cleanup writes them back.
void tst_graphsettingswidget::init()
{
    m_savedXRange = systemOptions.XRange;
    m_savedDisplay = systemOptions.Display;
    m_savedCycle = systemOptions.GroupChangeCycle;
    m_savedRole = systemOptions.TypeModbusRTU;
    m_root = std::make_unique<TempRoot>();
    m_log = std::make_unique<LogCapture>();
    // An empty password list and a full login let the apply cases run without a permission prompt;
    // applyRefusedStaysOpen replaces both before it expects one.
    testAccess()->addPasswords({});
    testAccess()->setPanelLogin({ QStringLiteral("factory"), 255 });
    systemOptions.XRange = 300;
    systemOptions.Display = 1;
    systemOptions.Arrows = false;
    systemOptions.Autoscale = false;
    systemOptions.GroupChangeCycle = 0;
    systemOptions.TypeModbusRTU = 0;
}

// QtTest calls this also after a failed check has left the case early, so what must not leak into
// the next case is undone here and not at the end of each case.
void tst_graphsettingswidget::cleanup()
{
    KindChannels::clear();
    // The refusal case installs a prompt that lives on its own stack and is gone by now, so the
    // registered pointer has to be dropped before anything asks again.
    cPermissionPrompt::install(nullptr);
    testAccess()->addPasswords({});
    testAccess()->setPanelLogin({ cExpertAccess::ordinaryName(), 0 });
    m_log.reset();
    m_root.reset();
    systemOptions.XRange = m_savedXRange;
    systemOptions.Display = m_savedDisplay;
    systemOptions.GroupChangeCycle = m_savedCycle;
    systemOptions.TypeModbusRTU = m_savedRole;
}

void tst_graphsettingswidget::pickersInOneRow()
{
    // The view's and the bars' pickers stand side by side at one height.
    auto p = shown(743, 585);
    QVERIFY(p);
    // Maps a picker's rectangle into page coordinates, because the two may have different parents
    // and their own positions could not be compared.
    const auto top = [&](const char* name) {
        QWidget* w = child<QComboBox>(p.get(), name);
        return QRect(w->mapTo(p.get(), QPoint()), w->size());
    };
    QCOMPARE(top("modeBar").bottom(), top("modeGraf").bottom());
}

std::unique_ptr<TestPage> tst_graphsettingswidget::page()
{
    return std::make_unique<TestPage>();
}

// Resizes before showing, then waits for the window, so that the layouts have placed the children
// when a case measures them. Null is returned on a timeout, hence the check of p in each caller.
std::unique_ptr<TestPage> tst_graphsettingswidget::shown(int width, int height)
{
    auto p = page();
    p->resize(width, height);
    p->show();
    if (!QTest::qWaitForWindowExposed(p.get()))
        p.reset();
    return p;
}

// Display packs both pickers into one number, graph index plus 4 times bar index: 7 gives graph 3
// and bar 1, 4 gives graph 0 and bar 1. The span is held between 180 and 86400, so 100 shows as
// 180 and 100000 as 86400.
void tst_graphsettingswidget::fillsFromOptions_data()
{
    QTest::addColumn<int>("xrange");
    QTest::addColumn<int>("display");
    QTest::addColumn<int>("shownRange");
    QTest::addColumn<int>("graf");
    QTest::addColumn<int>("bar");
    QTest::newRow("300, trend with bars") << 300 << 1 << 300 << 1 << 0;
    QTest::newRow("XRange 100 below 180") << 100 << 0 << 180 << 0 << 0;
    QTest::newRow("XRange 100000 above 86400") << 100000 << 2 << 86400 << 2 << 0;
    QTest::newRow("Display 7") << 600 << 7 << 600 << 3 << 1;
    QTest::newRow("Display 4") << 600 << 4 << 600 << 0 << 1;
}

void tst_graphsettingswidget::fillsFromOptions()
{
    QFETCH(int, xrange);
    QFETCH(int, display);
    QFETCH(int, shownRange);
    QFETCH(int, graf);
    QFETCH(int, bar);
    systemOptions.XRange = xrange;
    systemOptions.Display = display;
    systemOptions.Arrows = true;
    systemOptions.GroupChangeCycle = 15;
    auto p = page();
    QCOMPARE(p->objectName(), QStringLiteral("graphSettingsWidget"));
    QCOMPARE(child<QSpinBox>(p.get(), "timeBox")->value(), shownRange);
    QCOMPARE(child<QComboBox>(p.get(), "modeGraf")->currentIndex(), graf);
    QCOMPARE(child<QComboBox>(p.get(), "modeBar")->currentIndex(), bar);
    QCOMPARE(child<QSpinBox>(p.get(), "changeTimeBox")->value(), 15);
    QVERIFY(child<QCheckBox>(p.get(), "arrowscheckBox")->isChecked());

    // Applying unchanged stores the clamped span and the same Display.
    p->findChild<QPushButton*>("bApply")->click();
    QCOMPARE(systemOptions.XRange, shownRange);
    QCOMPARE(systemOptions.Display, display);
    // value(0) gives an empty array if nothing was sent, so that failure shows up as a wrong span
    // of 0 and not as an out-of-range access.
    QCOMPARE(decode(p->sent.value(0)).xrange, shownRange);
}

void tst_graphsettingswidget::visibility_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("options");
    QTest::addColumn<bool>("checks");
    QTest::addColumn<bool>("bars");
    QTest::newRow("БЕЗ ГРАФИКА") << 0 << false << false << true;
    QTest::newRow("КРИВАЯ") << 1 << true << true << true;
    QTest::newRow("КРУГОВАЯ ДИАГРАММА") << 2 << true << false << true;
    QTest::newRow("МНЕМОСХЕМА") << 3 << false << false << false;
}

void tst_graphsettingswidget::visibility()
{
    QFETCH(int, index);
    QFETCH(bool, options);
    QFETCH(bool, checks);
    QFETCH(bool, bars);
    // Each row is reached in two ways: the page opens in the mode, or opens in another one and is
    // switched to it. This covers both the initial fill and the reaction to the picker.
    for (bool fromStart : { true, false }) {
        // The other starting mode must differ from index, as a combo box emits no index change
        // when set to the index it already has.
        systemOptions.Display = fromStart ? index : (index == 1 ? 2 : 1);
        auto p = page();
        if (!fromStart)
            child<QComboBox>(p.get(), "modeGraf")->setCurrentIndex(index);
        // The page is never shown here, so isVisible would be false for every child. isHidden
        // tells whether the widget itself was hidden.
        QCOMPARE(!child<QFrame>(p.get(), "frameGraphOpt")->isHidden(), options);
        QCOMPARE(!child<QCheckBox>(p.get(), "autoscalecheckbox")->isHidden(), checks);
        QCOMPARE(!child<QCheckBox>(p.get(), "arrowscheckBox")->isHidden(), checks);
        QCOMPARE(!child<QFrame>(p.get(), "frame")->isHidden(), bars);
        QVERIFY(!child<QSpinBox>(p.get(), "changeTimeBox")->isHidden());
    }
}

void tst_graphsettingswidget::menuHostsThePageAndBackCloses()
{
    dMenu menu;
    QVERIFY(QMetaObject::invokeMethod(&menu, "on_bModeDiagram_clicked"));
    QCOMPARE(menu.currentPage(), int(dMenu::PageHost));
    QCOMPARE(menu.title(), QStringLiteral("ОТОБРАЖЕНИЕ"));
    // QPointer turns null when the page is destroyed, which lets the end of the case check that
    // the menu disposed of it; the check retries while events run, so a deferred deletion passes
    // too.
    QPointer<QWidget> hosted = menu.hostedWidget();
    QVERIFY(hosted);
    QCOMPARE(hosted->objectName(), QStringLiteral("graphSettingsWidget"));
    hosted->findChild<QPushButton*>("bBack")->click();
    QCOMPARE(menu.currentPage(), int(dMenu::PageWork));
    QCOMPARE(menu.title(), QStringLiteral("РАБОТА"));
    QTRY_VERIFY(!hosted);
}

void tst_graphsettingswidget::applyInRangeStoresAndSends()
{
    cParrentChannel* a = KindChannels::add(TypeAnalog, 1, 1000);
    cParrentChannel* mb = KindChannels::add(TypeModbus, 1, 100); // role not master
    auto p = page();
    QSignalSpy back(p.get(), SIGNAL(back()));
    child<QSpinBox>(p.get(), "timeBox")->setValue(600);
    child<QComboBox>(p.get(), "modeGraf")->setCurrentIndex(2);
    child<QComboBox>(p.get(), "modeBar")->setCurrentIndex(1);
    child<QCheckBox>(p.get(), "autoscalecheckbox")->setChecked(true);
    child<QSpinBox>(p.get(), "changeTimeBox")->setValue(3600);
    p->findChild<QPushButton*>("bApply")->click();

    QVERIFY(p->questions.isEmpty());
    QCOMPARE(back.count(), 1);
    QCOMPARE(systemOptions.XRange, 600);
    // Graph index 2 plus 4 for bar index 1.
    QCOMPARE(systemOptions.Display, 6);
    QCOMPARE(systemOptions.Autoscale, true);
    QCOMPARE(systemOptions.Arrows, false);
    QCOMPARE(systemOptions.GroupChangeCycle, 3600);
    // Buffer points are the span over the update period: 600 s at 1000 ms is 600, and at 100 ms,
    // as for the Modbus channel below, 6000.
    QCOMPARE(a->bufferSize, 600);
    QCOMPARE(mb->bufferSize, 6000); // recomputed although not tested
    QCOMPARE(mb->updatePeriod, 100u);
    QCOMPARE(p->sent.size(), 1);
    const GraphMessage m = decode(p->sent.first());
    QCOMPARE(m.tag, QByteArray("GraphSettings"));
    QCOMPARE(m.xrange, 600);
    QCOMPARE(m.arrows, false);
    QCOMPARE(m.display, 6);
    QCOMPARE(m.autoscale, true);
    QCOMPARE(m.cycle, 3600);
    // No channel period changed, so the two channel-related files are not written; only the system
    // options are.
    QVERIFY(!QFileInfo::exists(m_root->file("options.txt")));
    QVERIFY(!QFileInfo::exists(m_root->file("appoptions.txt")));
    cSystemOptions stored;
    QCOMPARE(cSystemOptionsFile::read("./systemoptions.txt", &stored), 0);
    QCOMPARE(stored.XRange, 600);
    QCOMPARE(stored.Display, 6);
}

// A span of 3600 s would need 7200 points at 500 ms and 36000 at 100 ms. After a yes, the channels
// named in the question get 3600 s / 600 points = 6000 ms.
void tst_graphsettingswidget::applyYesRefitsChannels()
{
    // With this role the Modbus channel is tested as well, unlike in applyInRangeStoresAndSends,
    // where the role is 0 and it is left out of the question.
    systemOptions.TypeModbusRTU = 2;
    cParrentChannel* a1 = KindChannels::add(TypeAnalog, 1, 500);
    cParrentChannel* a2 = KindChannels::add(TypeAnalog, 2, 1000);
    cParrentChannel* a3 = KindChannels::add(TypeAnalog, 3, 100);
    cParrentChannel* f = KindChannels::add(TypeFreq, 4, 200);
    cParrentChannel* off = KindChannels::add(TypeFreq, 5, 100, false);
    cParrentChannel* m = KindChannels::add(TypeMath, 1, 100);
    cParrentChannel* mb = KindChannels::add(TypeModbus, 2, 500);
    // Already at 6000 ms, so it needs just 600 points: it is missing from the question, yet its
    // buffer is still fitted.
    cParrentChannel* slow = KindChannels::add(TypeAnalogOut, 1, 6000);
    // An odd size that no recomputation here would give, so finding 11 afterwards proves that the
    // disabled channel was left alone.
    off->setBufferSize(11);
    auto p = page();
    QSignalSpy back(p.get(), SIGNAL(back()));
    child<QSpinBox>(p.get(), "timeBox")->setValue(3600);
    p->findChild<QPushButton*>("bApply")->click();

    QCOMPARE(p->questions,
        QStringList({ "Ошибка|В следующих каналах, слишком маленький период обновления. в "
                      "следующих каналах:\n"
                      "Аналоговые входы: 1, 2, 3\n"
                      "Дискретные входы: 4\n"
                      "Математические каналы: 1\n"
                      "Модбас каналы: 2\n"
                      "\n"
                      "Изменить значение периода обновления в каналах?" }));
    QCOMPARE(back.count(), 1);
    for (cParrentChannel* c : { a1, a2, a3, f, m, mb }) {
        QCOMPARE(c->updatePeriod, 6000u);
        QCOMPARE(c->bufferSize, 600);
    }
    QCOMPARE(slow->updatePeriod, 6000u);
    QCOMPARE(slow->bufferSize, 600);
    QCOMPARE(off->updatePeriod, 100u);
    QCOMPARE(off->bufferSize, 11);
    QCOMPARE(systemOptions.XRange, 3600);
    QVERIFY(QFileInfo::exists(m_root->file("options.txt")));
    QVERIFY(QFileInfo::exists(m_root->file("appoptions.txt")));
    QVERIFY(QFileInfo::exists(m_root->file("systemoptions.txt")));
    QCOMPARE(p->sent.size(), 1);
    QVERIFY(p->infos.isEmpty());
}

void tst_graphsettingswidget::applyNoStoresNothingAndCloses()
{
    cParrentChannel* a = KindChannels::add(TypeAnalog, 1, 500);
    // 600 points is what 300 s at 500 ms takes. The 310 s set below needs 620, which is enough to
    // raise the question, while 600 passes in the other cases.
    a->setBufferSize(600);
    auto p = page();
    p->answer = false;
    QSignalSpy back(p.get(), SIGNAL(back()));
    child<QSpinBox>(p.get(), "timeBox")->setValue(310);
    // A second change besides the span, to show that a no discards the whole page and not just the
    // value that raised the question.
    child<QComboBox>(p.get(), "modeGraf")->setCurrentIndex(3);
    p->findChild<QPushButton*>("bApply")->click();
    QCOMPARE(p->questions.size(), 1);
    QVERIFY(p->questions.first().contains("Аналоговые входы: 1\n"));
    QCOMPARE(p->infos, QStringList({ "Предупреждение|Настройки не были обновлены" }));
    QCOMPARE(back.count(), 1);
    QCOMPARE(systemOptions.XRange, 300);
    QCOMPARE(systemOptions.Display, 1);
    QCOMPARE(a->updatePeriod, 500u);
    QCOMPARE(a->bufferSize, 600);
    QVERIFY(p->sent.isEmpty());
    QVERIFY(!QFileInfo::exists(m_root->file("systemoptions.txt")));
    QVERIFY(!QFileInfo::exists(m_root->file("options.txt")));
}

void tst_graphsettingswidget::applyRefusedStaysOpen()
{
    // A fourth user: the display settings are no longer open to everybody.
    testAccess()->addPasswords({ { "4444", { "Оператор", 1 } } });
    testAccess()->setPanelLogin({ cExpertAccess::ordinaryName(), 0 });
    // Declared before the page, so it outlives it; cleanup removes the pointer once the case has
    // returned.
    DecliningPrompt prompt;
    cPermissionPrompt::install(&prompt);
    auto p = page();
    QSignalSpy back(p.get(), SIGNAL(back()));
    child<QSpinBox>(p.get(), "timeBox")->setValue(900);
    p->findChild<QPushButton*>("bApply")->click();
    QCOMPARE(prompt.asked, 1);
    QCOMPARE(back.count(), 0);
    QCOMPARE(systemOptions.XRange, 300);
    QVERIFY(p->sent.isEmpty());
    QVERIFY(!QFileInfo::exists(m_root->file("systemoptions.txt")));
}

void tst_graphsettingswidget::backStoresNothing()
{
    auto p = page();
    QSignalSpy back(p.get(), SIGNAL(back()));
    child<QSpinBox>(p.get(), "timeBox")->setValue(900);
    p->findChild<QPushButton*>("bBack")->click();
    QCOMPARE(back.count(), 1);
    QCOMPARE(systemOptions.XRange, 300);
    QVERIFY(p->sent.isEmpty());
    // Opened again, it shows the live values.
    QCOMPARE(child<QSpinBox>(page().get(), "timeBox")->value(), 300);
}

void tst_graphsettingswidget::failedWriteIsLoggedShownAndCloses()
{
    // At 3600 s this channel needs 7200 points, so the default yes changes its period and all
    // three files are attempted, not just the system options.
    KindChannels::add(TypeAnalog, 1, 500);
    // Folders in place of the files: no write can replace them.
    for (const char* f : { "systemoptions.txt", "options.txt", "appoptions.txt" })
        QVERIFY(QDir().mkpath(m_root->file(f) + "/x"));
    auto p = page();
    QSignalSpy back(p.get(), SIGNAL(back()));
    child<QSpinBox>(p.get(), "timeBox")->setValue(3600);
    p->findChild<QPushButton*>("bApply")->click();
    QCOMPARE(back.count(), 1);
    // A failed write does not roll back: the new span stays live, the PC is still told and the
    // page closes.
    QCOMPARE(systemOptions.XRange, 3600);
    QCOMPARE(p->sent.size(), 1);
    QVERIFY(m_log->contains("Ошибка записи в файл настроек./options.txt", 8, 0));
    QVERIFY(m_log->contains("Ошибка записи в файл настроек приложения", 8, 0));
    QVERIFY(m_log->contains("Ошибка записи в файл системных настроек./systemoptions.txt", 8, 0));
    QCOMPARE(p->infos.size(), 3);
    // The last box concerns the system options, which pins the order: the channel files are
    // reported first.
    QVERIFY(p->infos.last().startsWith("Ошибка!|Ошибка записи в файл системных настроек"));
}

void tst_graphsettingswidget::numberBoxOpensKeyboardOnRelease()
{
    auto p = page();
    p->show();
    auto* box = child<QSpinBox>(p.get(), "timeBox");
    // The spin box's inner editor is the widget that receives the mouse, so events go to it and
    // not to the box.
    auto* field = box->findChild<QLineEdit*>();
    QVERIFY(field);
    int opened = 0;
    QString shown;
    QString typed;
    // Answers the keyboard once it is up; stopped with the test's scope.
    QTimer closer;
    closer.setSingleShot(true);
    connect(&closer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // Counted only when a modal window is really up, so opened is the number of keyboards seen
        // and not of timer shots.
        ++opened;
        auto* text = modal->findChild<QLineEdit*>("textEdit");
        shown = text->text();
        // An empty text stands for cancel; anything else is typed in and confirmed through the
        // keyboard's own slot.
        if (typed.isEmpty()) {
            modal->close(); // cancel
            return;
        }
        text->setText(typed);
        QMetaObject::invokeMethod(modal, "on_pushButton_13_clicked");
    });
    // Has to be called before the release: the keyboard may hold the call in its own event loop,
    // and then only a timer already running can answer it.
    auto answer = [&](const QString& t) {
        typed = t;
        closer.start(100);
    };
    // The press alone opens nothing (the release is what opens it).
    QMouseEvent press(
        QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &press);
    QCOMPARE(opened, 0);
    answer("900");
    QTest::mouseRelease(field, Qt::LeftButton);
    QCOMPARE(opened, 1);
    QCOMPARE(shown, QStringLiteral("300"));
    QCOMPARE(box->value(), 900);

    // Cancel writes the old text back.
    answer(QString());
    QTest::mouseClick(field, Qt::LeftButton);
    QCOMPARE(opened, 2);
    QCOMPARE(box->value(), 900);

    // A disabled field opens no keyboard, even when the event reaches the filter.
    box->setEnabled(false);
    // The timer is armed even though no keyboard is expected: if one did open, it would be closed
    // and counted instead of hanging the case.
    answer("1200");
    QMouseEvent release(
        QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    p->eventFilterForTest(field, &release);
    QCOMPARE(opened, 2);
    QCOMPARE(box->value(), 900);
}

// The group change label lines up with the labels above it.
void tst_graphsettingswidget::labelsShareTheirLeftEdge()
{
    systemOptions.Display = 1;
    auto p = shown(1024, 618);
    QVERIFY(p);
    auto leftOf = [&](const char* name) {
        QLabel* l = child<QLabel>(p.get(), name);
        // A missing label gives -1, and two missing ones would compare equal, so label_9 is first
        // checked to be at 0 or more.
        return l ? l->mapTo(p.get(), QPoint(0, 0)).x() : -1;
    };
    QVERIFY(leftOf("label_9") >= 0);
    QCOMPARE(leftOf("label_11"), leftOf("label_9"));
    QCOMPARE(leftOf("label_10"), leftOf("label_9"));
}

void tst_graphsettingswidget::fieldsShareTheirLeftEdge()
{
    // The change time's field stands under the period's one (it has a row of
    // its own, outside the chart options that hide), its caption clear of it.
    systemOptions.Display = 1;
    auto p = shown(743, 585);
    QVERIFY(p);
    auto box = [&](const char* name) {
        QWidget* w = p->findChild<QWidget*>(name);
        // A missing widget gives an invalid rectangle, which the check on timeBox catches before
        // its edge is used as the reference.
        return w ? QRect(w->mapTo(p.get(), QPoint(0, 0)), w->size()) : QRect();
    };
    QVERIFY(box("timeBox").isValid());
    QCOMPARE(box("changeTimeBox").left(), box("timeBox").left());
    // The caption's end is taken from its size hint, because the layout may make the label wider
    // than its text.
    const int textEnd
        = box("label_11").left() + child<QLabel>(p.get(), "label_11")->sizeHint().width();
    QVERIFY2(box("changeTimeBox").left() - textEnd >= 10,
        qPrintable(QString::number(box("changeTimeBox").left() - textEnd)));
    QVERIFY(box("changeTimeBox").right() <= p->width());
}

// Supplies main with a QApplication, which the widgets need, and runs the private slots. The moc
// include below must stay, as the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(tst_graphsettingswidget)
#include "tst_graphsettingswidget.moc"
