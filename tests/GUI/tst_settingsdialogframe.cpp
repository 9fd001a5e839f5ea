// The settings dialog frame with a kind made of recording fakes: the order
// of a save's steps, the right check, refusals, the busy close, and the
// keyboard on the fields of the kind's form.
#include "Access/cExpertAccess.h"
#include "Access/cPermissionPrompt.h"
#include "Channels/ChannelOptions.h"
#include "CommunicatePC/cPcLinkFramer.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "GUI/cSettingsDialogFrame.h"
#include "GUI/keyboard.h"
#include "Grafika/wButtonStyled.h"
#include "support/AccessRegistry.h"
#include "support/DrivenClock.h"
#include "support/RegistryCleanup.h"
#include "support/TempRoot.h"
#include "support/TextRoom.h"
#include "support/TouchKeys.h"

#include <QDataStream>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A kind form: one text field in a scroll area, beside its caption in a grid
// of the style's spacing, one outside it.
struct TestForm
{
    // The fields are plain pointers: the widgets belong to the parents given in setupUi() and die
    // with the dialog.
    QLabel* caption = nullptr;
    QLineEdit* text = nullptr;
    QLineEdit* outside = nullptr;
    // Builds the two cases the keyboard test needs: text sits inside the scroll area, outside does
    // not.
    void setupUi(QWidget* w)
    {
        w->setObjectName(QStringLiteral("testDialog"));
        auto* layout = new QVBoxLayout(w);
        auto* area = new QScrollArea(w);
        area->setObjectName(QStringLiteral("scrollArea"));
        area->setWidgetResizable(true);
        // Made without a parent, since setWidget() below hands it over to the scroll area.
        auto* inner = new QWidget;
        auto* grid = new QGridLayout(inner);
        caption = new QLabel(QStringLiteral("ВЕРХ. ПРЕДЕЛ ШКАЛЫ ИСТОЧНИКА"), inner);
        grid->addWidget(caption, 0, 0);
        text = new QLineEdit(inner);
        text->setObjectName(QStringLiteral("textField"));
        grid->addWidget(text, 0, 1);
        area->setWidget(inner);
        layout->addWidget(area);
        outside = new QLineEdit(w);
        outside->setObjectName(QStringLiteral("outside"));
        layout->addWidget(outside);
    }
};

class TestDialog : public cSettingsDialogFrame
{
    Q_OBJECT
public:
    // steps belongs to the test class and is shared with the recorded services, so calls of the
    // dialog and of the services land in one list in their true order. refuse makes kindCheck()
    // turn the save down.
    TestDialog(QStringList* steps, int index, int group, int writeResult, bool refuse,
        QWidget* parent = nullptr)
        : cSettingsDialogFrame(kindOf(steps, writeResult), index, parent, group)
        , m_steps(steps)
        , m_refuse(refuse)
    {
        // Called here and not by the base constructor, because form is a member of this class and
        // does not exist until the base is built.
        setUpForm(&form);
    }
    TestForm form;

protected:
    bool kindCheck() override
    {
        *m_steps << QStringLiteral("check");
        return !m_refuse;
    }
    // Runs after the check has passed. It changes only the units and adds a message of its own to
    // before, whose content reaches the PC ahead of the settings. number counts from 1 and the
    // recorded index from 0, hence the - 1.
    void applyForm(cParrentChannel& object, QDataStream& before) override
    {
        *m_steps << QStringLiteral("apply %1").arg(object.number - 1);
        object.setUnits(QStringLiteral("новые"));
        *m_steps << QStringLiteral("module");
        before << "ResetCounter" << qint32(object.number - 1);
    }

private:
    // Static, and given steps as a parameter, because it runs to build the base class, before
    // m_steps is set.
    static Kind kindOf(QStringList* steps, int writeResult)
    {
        Kind k;
        k.kind = TypeAnalog;
        k.titlePrefix = QStringLiteral("ВХОД #");
        k.allTitle = QStringLiteral("ВСЕ ВХОДЫ");
        k.settingsFile = QStringLiteral("./test.txt");
        // 0 means the file was written; saveOrder() passes 1 to get the error log.
        k.writeFile = [steps, writeResult](const QString& path) {
            *steps << QStringLiteral("file ") + path;
            return writeResult;
        };
        k.pack = [steps](cParrentChannel& c) {
            *steps << QStringLiteral("pack");
            return QJsonObject { { "Name", c.name }, { "Units", c.units } };
        };
        // Called for each further channel when all are saved. The record already bears the name of
        // the channel it is copied to, as in "copy 1 as К2", and only the units are taken from it.
        k.unpack = [steps](cParrentChannel& c, const QJsonObject& record) {
            *steps << QStringLiteral("copy %1 as %2")
                          .arg(c.number - 1)
                          .arg(record.value("Name").toString());
            c.setUnits(record.value("Units").toString());
            return true;
        };
        k.closeDelayMs = 2000;
        return k;
    }
    QStringList* m_steps;
    bool m_refuse;
};

} // namespace

class tst_settingsdialogframe : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void saveOrder_data();
    void saveOrder();
    void rightRefused();
    void rightAskedOnlyWhileLocked();
    void kindCheckRefused();
    void busyIgnoresSecondPress();
    void keyboardOnEnabledFieldsOnly();
    void channelRemovedWhileOpen();
    void logoShownWhole();
    void logoOnTheColumnWhateverOpensIt_data();
    void logoOnTheColumnWhateverOpensIt();
    void sideCaptionHasRoom();
    void captionKeepsItsDistance();
    void clockFromTheStart();

private:
    // Replaces what the dialog asks of the rest of the program with recorders. The lambdas hold
    // this, so the dialogs, which are locals of the tests, end before what they write to.
    cSettingsDialogFrame::Services recording(bool locked, bool granted, int level)
    {
        cSettingsDialogFrame::Services s;
        s.level = [level] { return level; };
        s.settingsLocked = [locked] { return locked; };
        // Recorded before the answer is given, so a refused question leaves its trace too.
        s.permission = [this, granted](int rights) {
            steps << QStringLiteral("right %1").arg(rights);
            return granted;
        };
        // Appends, so pc keeps the bytes of every call, while steps tells how many calls there
        // were.
        s.sendToPc = [this](QByteArray& m) {
            steps << QStringLiteral("pc");
            pc += m;
        };
        s.log = [this](const QString& text, int kind, int category) {
            steps << QStringLiteral("log %1 %2 %3").arg(text).arg(kind).arg(category);
        };
        return s;
    }
    QStringList steps;
    QByteArray pc;
    std::unique_ptr<TempRoot> root;
};

void tst_settingsdialogframe::init()
{
    root = std::make_unique<TempRoot>();
    fillDateTimeFormats();
    testAccess();
    expertAccess->setPanelLogin({ QStringLiteral("ОБЫЧНЫЙ"), 0 });
    // The test object lives through all tests, so the records of the one before are cleared here.
    steps.clear();
    pc.clear();
    // Fresh channels К1 to К4 for every test and every data row, so a save that changes units does
    // not reach the next one. The list's lock is held until init() ends.
    cRankedLocker lock(&mListAnalogIn);
    for (int i = 0; i < 4; ++i) {
        auto* c = new ChannelOptions;
        c->setNumber(i + 1);
        c->setName(QStringLiteral("К%1").arg(i + 1));
        c->setEnable(true);
        listAnalogIn.append(c);
    }
}

void tst_settingsdialogframe::cleanup()
{
    deleteRegistryObjects();
    root.reset();
}

void tst_settingsdialogframe::saveOrder_data()
{
    // index is the channel counted from 0, with -2 for all channels; write is what the file write
    // returns.
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("write");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one, file written")
        << 0 << 1 << 0
        << QStringList { "right 1", "check", "apply 1", "module", "pack", "pc", "file ./test.txt" };
    // The PC gets the settings before the file is written, so a failed write does not hold them
    // back; it only adds a log entry.
    QTest::newRow("one, file not written")
        << 0 << 1 << 1
        << QStringList { "right 1", "check", "apply 1", "module", "pack", "pc", "file ./test.txt",
               "log Ошибка записи в файл настроек./test.txt 8 0" };
    // The form is applied to channel 0, and its packed record is then copied to the other three.
    // There is still one message to the PC and one file write, after the last copy.
    QTest::newRow("all, quality") << 127 << -2 << 0
                                  << QStringList { "right 1", "check", "apply 0", "module", "pack",
                                         "pc", "copy 1 as К2", "copy 2 as К3", "copy 3 as К4",
                                         "file ./test.txt" };
}

void tst_settingsdialogframe::saveOrder()
{
    QFETCH(int, level);
    QFETCH(int, index);
    QFETCH(int, write);
    expertAccess->setPanelLogin({ QStringLiteral("Тест"), static_cast<unsigned char>(level) });
    // Declared before the dialog, so it outlives the dialog; the closing delay below is driven
    // through it without waiting.
    DrivenClock clock;
    TestDialog d(&steps, index, -1, write, false);
    d.setServices(recording(true, true, level));
    d.show();
    d.findChild<wButtonStyled*>("saveButton")->click();
    // The save runs inside click(), so its steps are complete at once; only the closing is left
    // for later.
    QTEST(steps, "expected");
    QVERIFY(d.isClosing());
    QVERIFY(d.findChild<QLabel*>("load")->isVisible());
    QVERIFY(!d.findChild<wButtonStyled*>("saveButton")->isEnabled());
    QVERIFY(!d.findChild<wButtonStyled*>("exitButton")->isEnabled());

    // One array: the kind's message first, then the settings.
    cPcLinkFramer framer;
    // Two messages lie in the collected bytes; each next() takes one off the front.
    framer.append(pc);
    cPcLinkMessage m;
    QCOMPARE(framer.next(cPcLinkFramer::Mode::Connected, &m), cPcLinkFramer::Complete);
    QCOMPARE(m.tag, QByteArray("ResetCounter"));
    QCOMPARE(framer.next(cPcLinkFramer::Mode::Connected, &m), cPcLinkFramer::Complete);
    QCOMPARE(m.tag, QByteArray("ChannelSettings"));
    QCOMPARE(m.items.at(0).toInt(), 1);
    // Saving all channels sends index 0, since qMax(-2, 0) is 0; a single channel sends its own.
    QCOMPARE(m.items.at(1).toInt(), qMax(index, 0));
    QVERIFY(m.items.at(2).toString().contains(QStringLiteral("\"Units\":\"новые\"")));
    // Nothing is left over, so there was no third message and no cut one.
    QCOMPARE(framer.pendingBytes(), 0);

    // A copy to all channels must leave each of them its own name.
    for (int i = 1; i < 4; ++i)
        QCOMPARE(listAnalogIn.at(i)->name, QStringLiteral("К%1").arg(i + 1));
    // Closed 2000 ms after the save, not before.
    clock.advanceMSecs(1999);
    // 1999 ms is one short of the kind's closeDelayMs; the next millisecond closes the dialog.
    QVERIFY(d.isVisible());
    clock.advanceMSecs(1);
    QVERIFY(!d.isVisible());
}

void tst_settingsdialogframe::rightRefused()
{
    // The standard prompt declines; the ordinary user holds no right.
    auto services = recording(true, false, 0);
    TestDialog d(&steps, 0, -1, 0, false);
    d.setServices(services);
    d.show();
    d.findChild<wButtonStyled*>("saveButton")->click();
    // The list ends at the question: after a refusal not even the kind's check runs.
    QCOMPARE(steps, QStringList { "right 1" });
    QVERIFY(!d.isClosing());
    QVERIFY(pc.isEmpty());
}

void tst_settingsdialogframe::rightAskedOnlyWhileLocked()
{
    TestDialog d(&steps, 0, -1, 0, false);
    // Permission is set to refuse, so if it were asked although nothing is locked, the save would
    // stop before "pc".
    d.setServices(recording(false, false, 0));
    d.findChild<wButtonStyled*>("saveButton")->click();
    QVERIFY(!steps.contains(QStringLiteral("right 1")));
    QVERIFY(steps.contains(QStringLiteral("pc")));
}

void tst_settingsdialogframe::kindCheckRefused()
{
    TestDialog d(&steps, 0, -1, 0, true);
    d.setServices(recording(true, true, 0));
    d.show();
    d.findChild<wButtonStyled*>("saveButton")->click();
    QCOMPARE(steps, (QStringList { "right 1", "check" }));
    QVERIFY(!d.isClosing());
    // Compared with a freshly made channel, to show that a refused check leaves the object as it
    // was.
    QCOMPARE(listAnalogIn.at(0)->units, ChannelOptions().units);
}

void tst_settingsdialogframe::busyIgnoresSecondPress()
{
    TestDialog d(&steps, 2, -1, 0, false);
    // The index counts from 0 and the title from 1, so channel 2 is shown as #3.
    QCOMPARE(d.findChild<QLabel*>("labelNumChannel")->text(), QStringLiteral("ВХОД #3"));
    d.setServices(recording(false, true, 0));
    d.show();
    auto* save = d.findChild<wButtonStyled*>("saveButton");
    save->click();
    const int after = steps.size();
    // The slots are called directly because click() does nothing on a disabled button; the busy
    // dialog itself has to ignore the calls.
    d.on_saveButton_clicked();
    d.on_exitButton_clicked();
    QCOMPARE(steps.size(), after);
    QVERIFY(d.isVisible());
    // No driven clock here, so the 2000 ms delay passes in real time, within the 5 s allowed.
    QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 5000);
}

void tst_settingsdialogframe::keyboardOnEnabledFieldsOnly()
{
    TestDialog d(&steps, 0, -1, 0, false);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.form.text->setText(QStringLiteral("старое"));
    bool opened = false;
    // Queued before the mouse click, which does not return while the modal keyboard is open; the
    // timer fires in the keyboard's own event loop.
    QTimer::singleShot(0, [&] {
        auto* kb = qobject_cast<keyboard*>(QApplication::activeModalWidget());
        QVERIFY(kb);
        // A QVERIFY that fails in the lambda leaves only the lambda, so the test checks this flag
        // after the click.
        opened = true;
        kb->findChild<QLineEdit*>("textEdit")->setText(QStringLiteral("новое"));
        // This key closes the keyboard and hands its text to the field, as the comparison below
        // shows.
        TouchKeys::tap(kb->findChild<QAbstractButton*>("pushButton_13"));
    });
    QTest::mouseClick(d.form.text, Qt::LeftButton);
    QVERIFY(opened);
    QCOMPARE(d.form.text->text(), QStringLiteral("новое"));

    // Cancelled: the old text stays.
    QTimer::singleShot(0, [&] {
        auto* kb = qobject_cast<keyboard*>(QApplication::activeModalWidget());
        QVERIFY(kb);
        kb->findChild<QLineEdit*>("textEdit")->setText(QStringLiteral("брошено"));
        kb->reject();
    });
    QTest::mouseClick(d.form.text, Qt::LeftButton);
    // The first keyboard's text is what stays, since the rejected one must not reach the field.
    QCOMPARE(d.form.text->text(), QStringLiteral("новое"));

    // A disabled field, and one outside the scroll area, open nothing.
    d.form.text->setEnabled(false);
    // No timer is waiting for a keyboard now: one that opened here would keep the click from
    // returning.
    QTest::mouseClick(d.form.text, Qt::LeftButton);
    QTest::mouseClick(d.form.outside, Qt::LeftButton);
    // The dialog itself may count as the active modal window, so it is allowed besides none.
    QVERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == &d);
}

void tst_settingsdialogframe::channelRemovedWhileOpen()
{
    TestDialog d(&steps, 3, -1, 0, false);
    d.setServices(recording(false, true, 0));
    {
        // Removed and deleted under the list's lock, in a block of its own, so the lock is free
        // again when the save starts.
        cRankedLocker lock(&mListAnalogIn);
        delete listAnalogIn.takeLast();
    }
    d.findChild<wButtonStyled*>("saveButton")->click();
    // No right is asked because nothing is locked. The check passes, but the channel at index 3 is
    // gone, so nothing is applied, packed or sent and the dialog stays open.
    QCOMPARE(steps, QStringList { "check" });
    QVERIFY(!d.isClosing());
    QVERIFY(pc.isEmpty());
}

// The maker's logo (360 x 90) in the narrow side column: all of it, scaled
// down without distortion, not a middle cut-out.
void tst_settingsdialogframe::logoShownWhole()
{
    TestDialog d(&steps, 3, -1, 0, false);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    auto* logo = d.findChild<QLabel*>("label");
    QVERIFY(logo);
    QCOMPARE(logo->pixmap(Qt::ReturnByValue).size(), QSize(360, 90));
    const QRect shown = logo->contentsRect();
    const QWidget* column = d.findChild<QWidget*>("left");
    // The label's rectangle is brought into the column's coordinates: any part outside the column
    // would be cut off on screen.
    QVERIFY(column->rect().contains(QRect(logo->mapTo(column, shown.topLeft()), shown.size())));
    // Two ways are accepted. A scaling label must keep the 360 / 90 = 4.0 ratio within 0.1: 180 x
    // 46 gives 3.91 and passes, 180 x 47 gives 3.83 and does not. A label that does not scale must
    // have room for the full size.
    if (logo->hasScaledContents()) {
        QVERIFY2(qAbs(double(shown.width()) / shown.height() - 4.0) < 0.1,
            qPrintable(QString("%1 x %2").arg(shown.width()).arg(shown.height())));
    } else {
        QVERIFY(shown.width() >= 360 && shown.height() >= 90);
    }
}

// The logo stands bare on the turquoise column, as in the menu, whatever
// sheet the window that opens the dialog carries.
void tst_settingsdialogframe::logoOnTheColumnWhateverOpensIt_data()
{
    QTest::addColumn<QString>("openerSheet");
    // An empty sheet stands for no opener: the dialog is then made without a parent.
    QTest::newRow("no opener") << QString();
    QTest::newRow("the main window") << QStringLiteral("background-color: rgb(255, 255, 255);");
    QTest::newRow("the menu") << QStringLiteral(
        "QFrame#left, QFrame#left QWidget {background-color: rgb(14, 210, 226);}");
}

void tst_settingsdialogframe::logoOnTheColumnWhateverOpensIt()
{
    QFETCH(QString, openerSheet);
    QWidget opener;
    opener.setStyleSheet(openerSheet);
    // A parent's style sheet also applies to its child dialogs, which is how an opener could
    // repaint the column.
    TestDialog d(&steps, 0, -1, 0, false, openerSheet.isEmpty() ? nullptr : &opener);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // The check is on drawn pixels, because a style sheet's effect cannot be read from the
    // widget's own properties. Widget positions serve as pixel positions, which holds at a device
    // pixel ratio of 1.
    const QImage shot = d.grab().toImage();
    const QColor column(14, 210, 226);
    for (const char* name : { "placeLogo", "label" }) {
        auto* w = d.findChild<QWidget*>(name);
        QVERIFY(w);
        // One pixel in from the corner of the logo's place and of the label: both must show the
        // column's colour there.
        const QPoint corner = w->mapTo(&d, QPoint(1, 1));
        QCOMPARE(QColor(shot.pixel(corner)), column);
    }
}

// The side caption is a title on its own white box: its lines keep clear of
// the box's edges, not 4-7 px from them.
void tst_settingsdialogframe::sideCaptionHasRoom()
{
    TestDialog d(&steps, 0, -1, 0, false);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    auto* caption = d.findChild<QLabel*>("nameSubMenu");
    QVERIFY(caption);
    QCOMPARE(caption->text(), QStringLiteral("НАСТРОЙКИ\nКАНАЛА"));
    // Measured on the laid-out widget, so the dialog has to be exposed first; a failure prints the
    // room found.
    const int room = TextRoom::of(caption);
    QVERIFY2(room >= 8, qPrintable(QString::number(room)));
}

// A long caption beside its field in a grid of the style's spacing: its
// last letter stays well clear of the field (it stood 6-7 px from it).
void tst_settingsdialogframe::captionKeepsItsDistance()
{
    TestDialog d(&steps, 0, -1, 0, false);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QLabel* caption = d.form.caption;
    // The end of the text is computed from the font and not taken from the label's right edge,
    // because the label may be wider than its text. This counts on the text starting at the left
    // of the label.
    const int textEnd = caption->mapTo(&d, caption->contentsRect().topLeft()).x()
        + caption->fontMetrics().horizontalAdvance(caption->text());
    const int field = d.form.text->mapTo(&d, QPoint(0, 0)).x();
    QVERIFY2(field - textEnd >= 12, qPrintable(QString::number(field - textEnd)));
}

void tst_settingsdialogframe::clockFromTheStart()
{
    // Made before the dialog, so that the text set on construction can be compared with a known
    // time.
    DrivenClock time;
    const QDateTime start = time.now();
    TestDialog d(&steps, 0, -1, 0, false);
    auto* clock = d.findChild<QLabel*>("date_time");
    QVERIFY(clock);
    // Right after construction, before any tick: the label must not wait a second for its first
    // text.
    QCOMPARE(clock->text(), clockText(start));
    // Then once a second, on the second.
    time.set(start.addSecs(65));
    // The jump of 65 s does not change the label by itself, and neither do 999 ms more. The tick
    // at the full second reads the clock anew, so the text becomes start + 65 + 1 = 66 s and not
    // start + 1.
    time.advanceMSecs(999);
    QCOMPARE(clock->text(), clockText(start));
    time.advanceMSecs(1);
    QCOMPARE(clock->text(), clockText(start.addSecs(66)));
}

// The .moc file included below covers both Q_OBJECT classes defined here, the fake dialog and the
// test class.
QTEST_MAIN(tst_settingsdialogframe)
#include "tst_settingsdialogframe.moc"
