/*
 * Checks the operator's acknowledgement of setpoint switchings from both ends. The box alone is
 * tested for its form, word wrap and OK button. Then Ustavka objects are driven across their
 * limit: each switching reaches the registered cAcknowledgeBoxes, which opens a modal box, and
 * closing that box must come back as one log line and one stateChanged. Setpoints, boxes and log
 * capture are rebuilt around each test, and the acknowledger has to be registered before a
 * setpoint switches.
 */
#include "Channels/ChannelOptions.h"
#include "Channels/Ustavka.h"
#include "Channels/cRelay.h"
#include "Core/registry.h"
#include "GUI/cAcknowledgeBoxes.h"
#include "GUI/kvitirovanie.h"
#include "support/EventTurns.h"
#include "support/LogCapture.h"
#include "support/RegistryCleanup.h"
#include "support/SetpointRig.h"
#include "support/TempRoot.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

class tst_kvitirovanie : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void form();
    void longMessageWraps();
    void okAccepts();
    void boxPerSwitchingEachLogged();
    void acknowledgementLoggedOnlyAfterOk_data();
    void acknowledgementLoggedOnlyAfterOk();
    void deletedSetpointLeavesItsBoxHarmless();

private:
    // The setpoint switches its output (on, then off, ...) once per call.
    void trip(Ustavka* u, int input);
    Ustavka* makeSetpoint(const QString& name, int input);
    static void pressOk(kvitirovanie* box);

    std::unique_ptr<TempRoot> m_root;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<cAcknowledgeBoxes> m_boxes;
    // Raw pointers owned by the test: cleanup deletes what is still listed, so a test that deletes
    // a setpoint itself must take it out first.
    QList<Ustavka*> m_setpoints;
};

void tst_kvitirovanie::init()
{
    m_root = std::make_unique<TempRoot>();
    m_log = std::make_unique<LogCapture>();
    m_boxes = std::make_unique<cAcknowledgeBoxes>();
    // The acknowledger is static in Ustavka, so this registration serves every setpoint made by a
    // test and lasts until m_boxes is destroyed in cleanup.
    Ustavka::setAcknowledger(m_boxes.get());
    SetpointRig::addRelays(1);
    SetpointRig::addInputs(2);
}

void tst_kvitirovanie::cleanup()
{
    qDeleteAll(m_setpoints);
    m_setpoints.clear();
    m_boxes.reset();
    // Nothing here takes the registration back by hand, so a null pointer proves that destroying
    // cAcknowledgeBoxes did it; otherwise a dangling pointer would remain.
    QCOMPARE(Ustavka::acknowledger(), static_cast<cAcknowledger*>(nullptr));
    deleteRegistryObjects();
    m_log.reset();
    m_root.reset();
}

Ustavka* tst_kvitirovanie::makeSetpoint(const QString& name, int input)
{
    auto* u = new Ustavka(nullptr);
    m_setpoints.append(u);
    // The limit of 50 lies between the two values trip feeds in, 0 and 100.
    u->setUstavka(name, input, TypeAnalog, Ustavka::FixAbove, 50, 2, 0);
    u->kvitir = true;
    u->messOn = name + QStringLiteral(": выше нормы");
    u->messOff = name + QStringLiteral(": норма");
    u->setEnable(true);
    return u;
}

void tst_kvitirovanie::trip(Ustavka* u, int input)
{
    // The value depends on the present state: an off setpoint gets 100, an on one gets 0. Each
    // call therefore reverses the state, and three calls from off give on, off, on.
    SetpointRig::setValue(input, u->getState() ? 0 : 100);
    u->check();
    // The delay's slot, as its timer calls it; it must come back at once.
    u->timeoutToWorkRelay();
}

void tst_kvitirovanie::pressOk(kvitirovanie* box)
{
    auto* buttons = box->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(buttons);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

void tst_kvitirovanie::form()
{
    kvitirovanie box(nullptr);
    QCOMPARE(box.objectName(), QStringLiteral("kvitirovanie"));
    QCOMPARE(box.size(), QSize(427, 224));
    QCOMPARE(box.windowTitle(), QStringLiteral("Information"));
    QVERIFY(box.isModal());
    // Masking out the window type bits leaves the hints, of which CustomizeWindowHint must be the
    // single one set.
    QCOMPARE(box.windowFlags() & ~Qt::WindowType_Mask, Qt::CustomizeWindowHint);

    auto* title = box.findChild<QLabel*>(QStringLiteral("title"));
    auto* message = box.findChild<QLabel*>(QStringLiteral("messUstavka"));
    auto* buttons = box.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(title && message && buttons);
    // Shown without showInfo.
    QCOMPARE(title->text(), QStringLiteral("Сигнал уставки"));
    QCOMPARE(message->text(), QStringLiteral("Выход за пределы"));
    QCOMPARE(title->geometry(), QRect(10, 10, 381, 31));
    QCOMPARE(message->geometry(), QRect(20, 50, 391, 111));
    // 2 px higher than drawn, bottom kept: the 17 pt "OK" needs 42.
    QCOMPARE(buttons->geometry(), QRect(320, 168, 81, 42));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    QVERIFY(ok->height() >= ok->minimumSizeHint().height());
    QVERIFY(ok->icon().isNull());
    QCOMPARE(title->font().pointSize(), 18);
    QCOMPARE(message->font().pointSize(), 12);
    QCOMPARE(buttons->font().pointSize(), 17);
    QCOMPARE(title->alignment(), Qt::AlignLeft | Qt::AlignTop);
    QCOMPARE(message->alignment(), Qt::Alignment(Qt::AlignCenter));
    QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok);

    // Message first, header second.
    box.showInfo(QStringLiteral("Давление выше нормы"), QStringLiteral("P1"));
    QCOMPARE(message->text(), QStringLiteral("Давление выше нормы"));
    QCOMPARE(title->text(), QStringLiteral("P1"));
}

void tst_kvitirovanie::longMessageWraps()
{
    kvitirovanie box(nullptr);
    // Twelve blanks, each replaced by an 11-letter word and a blank, give one text of 144
    // characters.
    box.showInfo(
        QString(12, QLatin1Char(' ')).replace(QLatin1Char(' '), QStringLiteral("температура ")),
        QStringLiteral("T"));
    box.show();
    auto* message = box.findChild<QLabel*>(QStringLiteral("messUstavka"));
    QVERIFY(message->wordWrap());
    const QFontMetrics fm(message->font());
    // On one line the text must be wider than the label, or the wrap checks below would prove
    // nothing.
    QVERIFY(fm.horizontalAdvance(message->text()) > message->width());
    // Wrapped: more than one line high, and still inside the label.
    QVERIFY(message->heightForWidth(message->width()) > fm.height());
    QVERIFY(message->heightForWidth(message->width()) <= message->height());
}

void tst_kvitirovanie::okAccepts()
{
    kvitirovanie box(nullptr);
    QSignalSpy accepted(&box, &QDialog::accepted);
    box.show();
    pressOk(&box);
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(box.result(), int(QDialog::Accepted));
    QVERIFY(!box.isVisible());
}

void tst_kvitirovanie::boxPerSwitchingEachLogged()
{
    Ustavka* a = makeSetpoint(QStringLiteral("A"), 0);
    Ustavka* b = makeSetpoint(QStringLiteral("B"), 1);
    QSignalSpy changed(a, &Ustavka::stateChanged);
    // Counts visible boxes only, since a closed one may still be a top-level widget until it is
    // deleted.
    auto boxCount = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += (qobject_cast<kvitirovanie*>(w) && w->isVisible()) ? 1 : 0;
        return n;
    };

    // Three switchings of A (on, off, on) open three boxes, each on top of
    // the last, each with its own message.
    for (int i = 1; i <= 3; ++i) {
        trip(a, 0);
        QCOMPARE(boxCount(), i);
    }
    const QList<kvitirovanie*> boxesA = m_boxes->boxesOf(a);
    QCOMPARE(boxesA.size(), 3);
    // The texts read on, off, on, so each box must keep the message of its own switching and not
    // follow the setpoint's present state.
    QStringList messages;
    for (kvitirovanie* box : boxesA) {
        QCOMPARE(box->windowModality(), Qt::ApplicationModal);
        QCOMPARE(box->header(), QStringLiteral("A"));
        messages << box->message();
    }
    QCOMPARE(messages, QStringList({ "A: выше нормы", "A: норма", "A: выше нормы" }));
    QCOMPARE(m_boxes->boxOf(a), boxesA.last());

    trip(b, 1);
    QCOMPARE(boxCount(), 4);
    QCOMPARE(m_boxes->boxOf(b)->message(), QStringLiteral("B: выше нормы"));

    // Every OK is one acknowledgement: logged once, reported once.
    const QString ackLine = QStringLiteral("A| получено подтверждение оператора");
    // Pending events are worked off first, so the zero counts mean that opening a box reports
    // nothing, not that a report is still queued.
    EventTurns::drain();
    QCOMPARE(m_log->texts().count(ackLine), 0);
    QCOMPARE(changed.count(), 0);
    // boxOf gives a box that is still open, so the passes close A's boxes in turn. With B's box
    // included, 4 - i stay visible: 3, 2, then 1.
    for (int i = 1; i <= 3; ++i) {
        pressOk(m_boxes->boxOf(a));
        QTRY_COMPARE(boxCount(), 4 - i);
        QCOMPARE(m_log->texts().count(ackLine), i);
        QCOMPARE(changed.count(), i);
    }
    QVERIFY(!m_boxes->boxOf(a));
    QVERIFY(m_boxes->boxOf(b));
    QCOMPARE(m_log->texts().count(QStringLiteral("B| получено подтверждение оператора")), 0);
    // The next switching opens a fresh box.
    trip(a, 0);
    // A stood at on after three switchings, so the fourth is an off; with B's box two are open.
    QCOMPARE(m_boxes->boxOf(a)->message(), QStringLiteral("A: норма"));
    QCOMPARE(boxCount(), 2);
}

void tst_kvitirovanie::acknowledgementLoggedOnlyAfterOk_data()
{
    // Both rows go through the same checks: Escape must count as an acknowledgement just as OK
    // does.
    QTest::addColumn<bool>("escape");
    QTest::newRow("OK") << false;
    QTest::newRow("Escape") << true;
}

void tst_kvitirovanie::acknowledgementLoggedOnlyAfterOk()
{
    QFETCH(bool, escape);
    Ustavka* u = makeSetpoint(QStringLiteral("T1"), 0);
    QSignalSpy changed(u, &Ustavka::stateChanged);
    trip(u, 0);
    kvitirovanie* box = m_boxes->boxOf(u);
    QVERIFY(box);
    QVERIFY(box->isVisible());
    const QString ackLine = QStringLiteral("T1| получено подтверждение оператора");
    EventTurns::drain();
    QVERIFY(!m_log->texts().contains(ackLine));
    QCOMPARE(changed.count(), 0);

    if (escape)
        QTest::keyClick(box, Qt::Key_Escape);
    else
        pressOk(box);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), true);
    const auto entries = m_log->entries();
    // The acknowledgement has to be the very last entry, with the relay switching right before it;
    // an extra line in between fails the test.
    QCOMPARE(entries.last(), (LogCapture::Entry { ackLine, 1, 2 }));
    QCOMPARE(entries.at(entries.size() - 2).text, QStringLiteral("T1 | Переключение РЕЛЕ1"));
}

void tst_kvitirovanie::deletedSetpointLeavesItsBoxHarmless()
{
    Ustavka* u = makeSetpoint(QStringLiteral("X"), 0);
    trip(u, 0);
    // QPointer turns null when the box is destroyed, so both its survival and its later deletion
    // can be seen.
    QPointer<kvitirovanie> box = m_boxes->boxOf(u);
    QVERIFY(box);
    m_setpoints.removeAll(u);
    delete u;
    QVERIFY(box);
    pressOk(box);
    // The wait allows for a deletion that comes only with later events.
    QTRY_VERIFY(!box);
    QVERIFY(!m_log->texts().contains(QStringLiteral("X| получено подтверждение оператора")));
}

QTEST_MAIN(tst_kvitirovanie)
#include "tst_kvitirovanie.moc"
