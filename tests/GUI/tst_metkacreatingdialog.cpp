// The marker archive screen: its enabling table, one sequence per edit (add,
// the 300-line rollover, ID 999, change, delete, erase with its
// confirmation), edits by ID after the PC replaced the file, wrap within the
// shown rows, the period filter with both bounds, relock after a wrong
// password, and "MetkaArchiveRequestServer" after every reload.
#include "Access/cExpertAccess.h"
#include "Core/Metka.h"
#include "Core/registry.h"
#include "Core/tChangeParameterMetka.h"
#include "Drivers/cClock.h"
#include "GUI/addMetkaDialog.h"
#include "GUI/metkaCreatingDialog.h"
#include "GUI/metkaSettingsWidget.h"
#include "Grafika/wButtonStyled.h"
#include "support/AccessRegistry.h"
#include "support/TempRoot.h"
#include "support/UserFields.h"

#include <QCheckBox>
#include <QDataStream>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// rowHighlighted() compares a cell's background with this value exactly, so a screen that paints
// the current row in a slightly different shade fails each highlight check here.
const QColor highlight(14, 210, 226);
const QColor plain(255, 255, 255);

// Stands between the screen and its dialogs, keyboard and PC link. The overridden methods return
// what a test set beforehand and record what the screen passed in, so a button click runs to its
// end without a modal window waiting for a person. Set the answers before the click that needs
// them.
class TestScreen : public metkaCreatingDialog
{
public:
    using metkaCreatingDialog::metkaCreatingDialog;

    // What the entry dialog does; by default the real one, applied as shown.
    std::function<void(addMetkaDialog&)> edit;
    // When false, runEntryDialog() still records the request and runs the edit, then reports
    // Rejected without touching the apply button.
    bool entryAccepts = true;
    // Copies of the request taken as the entry dialog starts. They are kept by value because the
    // screen releases metkaData before a click returns, so a test could not read the request
    // afterwards.
    QList<tChangeParameterMetka> requests;
    bool answer = true;
    // Questions and information messages are stored as "title|text", so one string comparison
    // covers both parts and the size of the list shows how many appeared.
    QStringList questions;
    QStringList infos;
    QList<QByteArray> sent;
    QString password;
    bool periodAccepted = true;
    // pickPeriod() hands these two out even when periodAccepted is false, so a cancelled choice
    // still brings changed times and the screen has to go by the return value.
    QDateTime periodFrom;
    QDateTime periodTo;
    // The period the screen offered when it opened the choice, saved before the answer overwrites
    // it.
    QDateTime presetFrom;
    QDateTime presetTo;

protected:
    // Builds the real entry dialog on the stack but never runs its event loop: the edit callback
    // changes the widgets, then the apply button is clicked in code. The result is therefore
    // decided by the dialog's own apply handling and not by the test.
    int runEntryDialog() override
    {
        // Dereferences the shared request, so the screen must have filled metkaData before it
        // calls this. It is copied first, ahead of the dialog and the edit callback, to hold the
        // request as the screen made it.
        requests << *metkaData;
        addMetkaDialog d(this);
        if (edit)
            edit(d);
        if (!entryAccepts)
            return QDialog::Rejected;
        // click() calls the connected handler before it returns, so the result read on the next
        // line is already final.
        d.findChild<QPushButton*>("bApplyMetka")->click();
        return d.result();
    }
    bool pickPeriod(QDateTime* start, QDateTime* finish) override
    {
        // Both arguments carry a value in and a value out. The offered times have to be read
        // before the two assignments below replace them.
        presetFrom = *start;
        presetTo = *finish;
        *start = periodFrom;
        *finish = periodTo;
        return periodAccepted;
    }
    QString askPassword() override { return password; }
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
};

// One archive line without its line end, keys in alphabetical order, the order in which Qt writes
// a JSON object, so it can be compared byte for byte with the file. marker(3) gives
// {"D":"15.12.2026","F1":"x","ID":"3","T":"10:00:00"}. The replacements are chained, so an f1 text
// that itself holds "%2" or "%3" would be filled in by the later ones.
QByteArray marker(int id, const QString& time = QStringLiteral("10:00:00"),
    const QString& f1 = QStringLiteral("x"))
{
    return QStringLiteral(R"({"D":"15.12.2026","F1":"%1","ID":"%2","T":"%3"})")
        .arg(f1)
        .arg(id)
        .arg(time)
        .toUtf8();
}

// Consecutive IDs one minute apart, starting at midnight: archive(101, 300) runs from ID 101 at
// 00:00:00 to ID 400 at 04:59:00. A row's time thus tells its position. A count of 0 gives empty
// bytes, which open() writes as an empty file.
QByteArray archive(int first, int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += marker(first + i, QTime(0, 0).addSecs(60 * i).toString("hh:mm:ss")) + '\n';
    return bytes;
}

// The exact bytes expected by the PC. Streaming a C string writes a 32-bit length that counts the
// closing zero, then the characters with that zero: 4 + 26 = 30 bytes here. A QByteArray or
// QString in its place would produce different bytes.
QByteArray requestServer()
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(16);
    s << "MetkaArchiveRequestServer";
    return out;
}

// Sets up the first user field as text with the default "А" and leaves the rest as
// makeUserFields() made them. The entry dialog offers this default, which is why
// addToEmptyArchive() finds "А" under F1. The list must exist before its first element is touched.
void makeFields()
{
    makeUserFields();
    listUserField[0]->type = Metka::TypeText;
    listUserField[0]->name = "Бригада";
    listUserField[0]->defaultText = "А";
}

} // namespace

// Qt Test calls init() and cleanup() around each test function, and once per row where a "_data"
// function supplies rows. Tests share the process-wide login, clock, field list and system
// options, so what init() sets up there, cleanup() has to put back.
class tst_metkacreatingdialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void construction_data();
    void construction();
    void enablingTable_data();
    void enablingTable();
    void addToEmptyArchive();
    void addBeforeTheFirstLoad();
    void editsBeforeTheFirstLoad_data();
    void editsBeforeTheFirstLoad();
    void addRollsOverAt300();
    void lastId999_data();
    void lastId999();
    void addCancelled();
    void changeKeepsCurrent();
    void deleteMovesUp_data();
    void deleteMovesUp();
    void editsFollowIdAfterPcReplacedFile();
    void upDownWrap();
    void periodFilter();
    void periodWithoutMarkers();
    void wholeListEraseAsks_data();
    void wholeListEraseAsks();
    void wrongPasswordRelocks();
    void loginUnlocks();
    void pcToldAfterEveryReload();
    void exitEmptiesFields();

private:
    // The default "-" means no archive file at all. That differs from an empty array, which
    // creates a file of size 0.
    TestScreen* open(const QByteArray& content = QByteArray("-"));
    // Widgets are looked up by object name on each call, so a renamed widget yields a null pointer
    // that the callers use unchecked. A screen has to be open first.
    QTableWidget* list() const { return screen->findChild<QTableWidget*>("twListMetka"); }
    QTableWidget* detail() const { return screen->findChild<QTableWidget*>("twCurrentMetka"); }
    wButtonStyled* button(const char* name) const
    {
        return screen->findChild<wButtonStyled*>(QLatin1String(name));
    }
    QString label(const char* name) const
    {
        return screen->findChild<QLabel*>(QLatin1String(name))->text();
    }
    QStringList ids() const;
    QString detailValue(int row) const { return detail()->item(row, 0)->text(); }
    // Looks at the first cell of the row alone and stands for the whole row.
    bool rowHighlighted(int row) const
    {
        return list()->item(row, 0)->background().color() == highlight;
    }

    // The global clock holds a bare pointer to the object owned here, so it has to be detached
    // before that object is replaced.
    std::unique_ptr<TempRoot> root;
    std::unique_ptr<TestScreen> screen;
    std::unique_ptr<cManualClock> clock;
};

// Runs once, before the first init(). The two users differ in one bit of their rights: 63 is 31
// plus 32. loginUnlocks() relies on that difference, since "petrov-pass" must log in and still
// leave the editing buttons off.
void tst_metkacreatingdialog::initTestCase()
{
    cExpertAccess::BuiltInVerifiers v;
    v.factory = cExpertAccess::makeVerifier(QStringLiteral("factory-pass"));
    v.quality = cExpertAccess::makeVerifier(QStringLiteral("quality-pass"));
    v.expert = cExpertAccess::makeVerifier(QStringLiteral("expert-pass"));
    cExpertAccess::setBuiltInVerifiers(v);
    cExpertAccess::UserMap users;
    users.insert(QStringLiteral("ivanov-pass"), { QStringLiteral("ИВАНОВ"), 63 });
    users.insert(QStringLiteral("petrov-pass"), { QStringLiteral("ПЕТРОВ"), 31 });
    testAccess()->addPasswords(users);
}

// The clock is installed before a screen is built, because the constructor already shows the time.
// It stands still unless a test advances it, so a new marker gets 12:30:45 of 15.12.2026 exactly.
// The default login has rights 63, which unlock editing.
void tst_metkacreatingdialog::init()
{
    root = std::make_unique<TempRoot>();
    clock = std::make_unique<cManualClock>(QDateTime(QDate(2026, 12, 15), QTime(12, 30, 45)));
    cClock::setInstance(clock.get());
    makeFields();
    systemOptions.TypeRavelstock = 0;
    testAccess()->setPanelLogin({ QStringLiteral("ИВАНОВ"), 63 });
}

// A failed check leaves its test function at once, so shared state is put back here and not at the
// end of each test.
void tst_metkacreatingdialog::cleanup()
{
    // The screen goes first, while the clock and the user fields it works with are still there.
    screen.reset();
    // With the screen gone no request may be left over: whoever ended the edit, by reload or by
    // cancelling, must have released it.
    QVERIFY(!metkaData);
    dropUserFields();
    testAccess()->setPanelLogin({ QStringLiteral("ОБЫЧНЫЙ"), 0 });
    systemOptions.TypeRavelstock = 0;
    cClock::setInstance(nullptr);
    root.reset();
}

// Writes the archive, then builds the screen and waits for its first load. Problems are only
// warned about, since the Qt Test check macros contain a bare return and do not compile in a
// function that returns a value. A second call replaces the earlier screen, so a pointer returned
// before is then invalid.
TestScreen* tst_metkacreatingdialog::open(const QByteArray& content)
{
    if (content != "-")
        root->write("metkaarchive.txt", content);
    screen = std::make_unique<TestScreen>();
    // Shown empty first; the list comes with the first reload.
    if (list()->rowCount() != 0 || !screen->sent.isEmpty())
        qWarning() << "loaded before its time";
    // A reload ends with a message to the PC, so the first recorded message marks the moment the
    // list is filled.
    if (!QTest::qWaitFor([this] { return !screen->sent.isEmpty(); }, 5000))
        qWarning() << "no first load";
    return screen.get();
}

// The IDs in table order, read from the first column. Rows hidden by the period filter are
// included.
QStringList tst_metkacreatingdialog::ids() const
{
    QStringList out;
    for (int r = 0; r < list()->rowCount(); ++r)
        out << list()->item(r, 0)->text();
    return out;
}

void tst_metkacreatingdialog::construction_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("header");
    QTest::newRow("standard") << 0 << QStringLiteral("РАВЕЛСТОК\nVer. 1.184");
    QTest::newRow("steel") << 1 << QStringLiteral("РАВЕЛСТОК-\nСТАЛЬ\nVer. 1.184S");
}

// The edition and the field names are changed before open(), because the screen takes its headers
// from them while it is being built. The user fields follow the number, time and date, so the
// field at index 2 appears in list column 5.
void tst_metkacreatingdialog::construction()
{
    QFETCH(int, edition);
    QFETCH(QString, header);
    systemOptions.TypeRavelstock = edition;
    listUserField[2]->name = "Плавка";
    listUserField[3]->number = 9; // outside 1 to 4: no header changes
    listUserField[3]->name = "Лишнее";
    open(marker(3) + '\n');
    QCOMPARE(screen->windowTitle(), QStringLiteral("АРХИВ МЕТОК"));
    QCOMPARE(screen->size(), QSize(1024, 768));
    QCOMPARE(label("nameRavelstock"), header);
    QCOMPARE(label("nameSubMenu"), QStringLiteral("МЕТКИ"));
    QCOMPARE(button("bExpert")->text(), QStringLiteral("ИВАНОВ"));
    QCOMPARE(label("currentTimeData"), QStringLiteral("12:30:45\n15.12.2026"));
    const QStringList heads
        = { "№", "Время", "Дата", "Бригада", "НЕ НАСТРОЕНО", "Плавка", "Поле 4" };
    for (int c = 0; c < 7; ++c) {
        QCOMPARE(list()->horizontalHeaderItem(c)->text(), heads.at(c));
        // Every section in the list's 7 pt, so "Время" fits its 50 px.
        QCOMPARE(list()->horizontalHeaderItem(c)->font().pointSize(), 7);
    }
    // The detail table is the list turned on its side: its row 0 is the marker's number and its
    // row 3 the first user field.
    QCOMPARE(detail()->verticalHeaderItem(0)->text(), QStringLiteral("Уникальный номер метки"));
    QCOMPARE(detail()->verticalHeaderItem(3)->text(), QStringLiteral("Бригада"));
    QCOMPARE(detail()->verticalHeaderItem(6)->text(), QStringLiteral("Поле 4"));
    QCOMPARE(list()->columnWidth(0), 31);
    QCOMPARE(list()->columnWidth(2), 61);
    QCOMPARE(ids(), QStringList { "3" });
    QCOMPARE(detailValue(0), QStringLiteral("3"));
    QCOMPARE(detailValue(3), QStringLiteral("x"));
    QVERIFY(rowHighlighted(0));
}

// The letters name what must be enabled: a add, c change, d delete, w the whole-list box, n up,
// down and period together. Adding needs rights but no rows, stepping needs rows but no rights,
// and changing or deleting needs both. Whole-list mode leaves just delete and the box itself.
void tst_metkacreatingdialog::enablingTable_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("rights");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QString>("on"); // a c d w n
    QTest::newRow("empty, locked") << 0 << 31 << false << "";
    QTest::newRow("empty, unlocked") << 0 << 63 << false << "a";
    QTest::newRow("rows, locked") << 3 << 31 << false << "n";
    QTest::newRow("rows, unlocked") << 3 << 255 << false << "acdwn";
    QTest::newRow("rows, unlocked, whole list") << 3 << 127 << true << "dw";
}

void tst_metkacreatingdialog::enablingTable()
{
    QFETCH(int, rows);
    QFETCH(int, rights);
    QFETCH(bool, whole);
    QFETCH(QString, on);
    // The login is set before the screen opens, so the rights apply from the first load and no
    // password is needed.
    testAccess()->setPanelLogin({ QStringLiteral("X"), uchar(rights) });
    open(archive(1, rows));
    if (whole)
        QTest::mouseClick(screen->findChild<QCheckBox*>("selectListMetka"), Qt::LeftButton);
    // A click on a disabled box does nothing, so this also catches a box that wrongly refused the
    // mode.
    QCOMPARE(screen->isWholeListMode(), whole);
    QCOMPARE(button("bAddMetka")->isEnabled(), on.contains('a'));
    QCOMPARE(button("bChangeMetka")->isEnabled(), on.contains('c'));
    QCOMPARE(button("bDeleteMetka")->isEnabled(), on.contains('d'));
    QCOMPARE(screen->findChild<QCheckBox*>("selectListMetka")->isEnabled(), on.contains('w'));
    for (const char* name : { "bUpMetka", "bDownMetka", "bPeriodMetka" })
        QCOMPARE(button(name)->isEnabled(), on.contains('n'));
    // A disabled button's text is grey.
    QCOMPARE(
        button("bChangeMetka")->styleSheet().contains("color:rgb(128,128,128)"), !on.contains('c'));
    QCOMPARE(
        button("bChangeMetka")->styleSheet().contains("color:rgb(255,255,255)"), on.contains('c'));
    // Without markers there is no first or last time to show, so the label falls back on the
    // clock.
    if (rows == 0)
        QCOMPARE(label("startTime"), QStringLiteral("12:30:45"));
}

// The first marker of an archive that has no file yet: ID 1, row 0, mode 0 for adding, while
// changeKeepsCurrent() sees mode 1. Date and time come from the stopped clock.
void tst_metkacreatingdialog::addToEmptyArchive()
{
    open();
    QTest::mouseClick(button("bAddMetka"), Qt::LeftButton);
    QCOMPARE(screen->requests.size(), 1);
    QCOMPARE(screen->requests.first().mode, 0);
    QCOMPARE(screen->requests.first().ID, 1);
    QCOMPARE(screen->requests.first().index, 0);
    QCOMPARE(screen->requests.first().time, QStringLiteral("12:30:45"));
    QCOMPARE(screen->requests.first().date, QStringLiteral("15.12.2026"));
    // The bytes are compared whole, so key order, the ID being a string and the single closing
    // line feed are all part of the check.
    QCOMPARE(root->read("metkaarchive.txt"),
        QByteArray(R"({"D":"15.12.2026","F1":"А","ID":"1","T":"12:30:45"})"
                   "\n"));
    QCOMPARE(ids(), QStringList { "1" });
    QCOMPARE(screen->currentRow(), 0);
    QCOMPARE(detailValue(3), QStringLiteral("А"));
    QVERIFY(!metkaData); // released by the reload
    // With a single marker the first and the last are the same one, and both ends of the period
    // show its time.
    QCOMPARE(label("startDate"), QStringLiteral("15.12.2026"));
    QCOMPARE(label("finishTime"), QStringLiteral("12:30:45"));
}

void tst_metkacreatingdialog::addBeforeTheFirstLoad()
{
    // Markers 1 to 6 in the archive and "ДОБАВИТЬ" touched before the list
    // is loaded (100 ms after opening), the load's time passing while the
    // entry dialog is open: the new marker is 7, after the six.
    root->write("metkaarchive.txt", archive(1, 6));
    // Timers now follow the manual clock, so the first load cannot come by itself and happens at
    // the moment the test advances the time.
    clock->driveTimers(true);
    screen = std::make_unique<TestScreen>();
    QCOMPARE(list()->rowCount(), 0);
    // 150 ms passes the 100 ms of the first load while the entry dialog is open, the point where a
    // load could release the request or shift the new marker.
    screen->edit = [this](addMetkaDialog&) { clock->advanceMSecs(150); };
    QTest::mouseClick(button("bAddMetka"), Qt::LeftButton);
    QCOMPARE(screen->requests.size(), 1);
    // The table had no rows when the button was touched, yet the marker gets ID 7 and index 6.
    // Counting the visible rows would have given ID 1 and overlapped the markers on file.
    QCOMPARE(screen->requests.first().ID, 7);
    QCOMPARE(screen->requests.first().index, 6);
    QCOMPARE(ids(), QStringList({ "1", "2", "3", "4", "5", "6", "7" }));
    QCOMPARE(screen->currentRow(), 6);
    QCOMPARE(root->read("metkaarchive.txt").count('\n'), 7);
    // The first load's time passes without a second, late load.
    const int sent = screen->sent.size();
    clock->advanceMSecs(1000);
    QCOMPARE(screen->sent.size(), sent);
}

// Adding with rights is absent from these rows because it is the one edit that does work before
// the load; addBeforeTheFirstLoad() covers it.
void tst_metkacreatingdialog::editsBeforeTheFirstLoad_data()
{
    QTest::addColumn<int>("rights");
    QTest::addColumn<QString>("touched");
    QTest::newRow("delete, unlocked") << 63 << "bDeleteMetka";
    QTest::newRow("change, unlocked") << 63 << "bChangeMetka";
    QTest::newRow("delete, locked") << 31 << "bDeleteMetka";
    QTest::newRow("add, locked") << 31 << "bAddMetka";
}

void tst_metkacreatingdialog::editsBeforeTheFirstLoad()
{
    // Before the list is loaded no marker is current and the rights are
    // those of an empty list: a touch changes nothing in the archive.
    QFETCH(int, rights);
    QFETCH(QString, touched);
    testAccess()->setPanelLogin({ QStringLiteral("X"), uchar(rights) });
    const QByteArray six = archive(1, 6);
    root->write("metkaarchive.txt", six);
    clock->driveTimers(true);
    screen = std::make_unique<TestScreen>();
    QTest::mouseClick(button(qPrintable(touched)), Qt::LeftButton);
    QCOMPARE(screen->requests.size(), 0);
    // The file is compared before the load's time passes, so a change made by the early touch
    // cannot be confused with the load.
    QCOMPARE(root->read("metkaarchive.txt"), six);
    clock->advanceMSecs(150);
    QCOMPARE(ids(), QStringList({ "1", "2", "3", "4", "5", "6" }));
}

// The archive holds 300 markers, IDs 101 to 400. The new one is requested as ID 401 at index 300,
// one past the last row. Storing it drops the oldest, 101, so everything moves up by one and the
// new marker ends in row 299, which must become current.
void tst_metkacreatingdialog::addRollsOverAt300()
{
    open(archive(101, 300));
    QCOMPARE(list()->rowCount(), 300);
    QTest::mouseClick(button("bAddMetka"), Qt::LeftButton);
    QCOMPARE(screen->requests.first().ID, 401);
    QCOMPARE(screen->requests.first().index, 300);
    QCOMPARE(list()->rowCount(), 300);
    QCOMPARE(ids().first(), QStringLiteral("102"));
    QCOMPARE(ids().last(), QStringLiteral("401"));
    QCOMPARE(screen->currentRow(), 299);
    QCOMPARE(detailValue(0), QStringLiteral("401"));
    QVERIFY(rowHighlighted(299));
    QCOMPARE(root->read("metkaarchive.txt").count('\n'), 300);
}

void tst_metkacreatingdialog::lastId999_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("No") << false;
    QTest::newRow("Yes") << true;
}

// archive(997, 3) ends at ID 999, so the next number would be 1000. The screen offers to erase the
// archive instead of opening the entry dialog. "No" has to leave the file untouched and explain
// what to do; "Yes" empties it and leaves adding possible.
void tst_metkacreatingdialog::lastId999()
{
    QFETCH(bool, answer);
    const QByteArray content = archive(997, 3);
    open(content);
    screen->answer = answer;
    QTest::mouseClick(button("bAddMetka"), Qt::LeftButton);
    QVERIFY(screen->requests.isEmpty()); // the entry dialog never opens
    // One question; erasing from here asks nothing more.
    QCOMPARE(screen->questions,
        QStringList { "Внимание!|Уникальный номер метки превышает максимально возможный.\n"
                      "Желаете стереть весь архив?" });
    if (answer) {
        QVERIFY(screen->infos.isEmpty());
        QCOMPARE(root->read("metkaarchive.txt"), QByteArray());
        QCOMPARE(list()->rowCount(), 0);
        QVERIFY(!screen->isWholeListMode());
        QVERIFY(button("bAddMetka")->isEnabled());
    } else {
        QCOMPARE(screen->infos,
            QStringList { "Внимание!|Уникальный номер метки превышает максимально возможный. "
                          "Сохраните архив меток и очистите список" });
        QCOMPARE(root->read("metkaarchive.txt"), content);
        QCOMPARE(list()->rowCount(), 3);
    }
}

// The reload normally releases the request, and a cancelled entry causes none. The unchanged
// message count shows that no reload took place, so the cancelling path must release metkaData by
// itself.
void tst_metkacreatingdialog::addCancelled()
{
    const QByteArray content = archive(1, 2);
    open(content);
    screen->entryAccepts = false;
    const int loads = screen->sent.size();
    QTest::mouseClick(button("bAddMetka"), Qt::LeftButton);
    QCOMPARE(root->read("metkaarchive.txt"), content);
    QCOMPARE(screen->sent.size(), loads);
    QVERIFY(!metkaData);
}

void tst_metkacreatingdialog::changeKeepsCurrent()
{
    open(archive(1, 5));
    // visualItemRect() gives viewport coordinates, so the click goes to the viewport and not to
    // the table, whose headers would shift the position.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
        list()->visualItemRect(list()->item(2, 3)).center());
    QCOMPARE(screen->currentRow(), 2);
    screen->edit = [](addMetkaDialog& d) {
        d.findChild<QLineEdit*>("textParameterField1")->setText("исправлено");
    };
    QTest::mouseClick(button("bChangeMetka"), Qt::LeftButton);
    const tChangeParameterMetka r = screen->requests.first();
    QCOMPARE(r.mode, 1);
    QCOMPARE(r.ID, 3);
    QCOMPARE(r.index, 2);
    // Row 2 of the generated archive lies two minutes after midnight. A change hands the marker's
    // own time to the dialog, not the clock's 12:30:45.
    QCOMPARE(r.time, QStringLiteral("00:02:00"));
    QCOMPARE(r.F1, QStringLiteral("x"));
    QCOMPARE(screen->currentRow(), 2);
    QCOMPARE(detailValue(3), QStringLiteral("исправлено"));
    QCOMPARE(ids(), (QStringList { "1", "2", "3", "4", "5" }));
    QVERIFY(rowHighlighted(2));
    QVERIFY(!rowHighlighted(0));
}

// The row above the deleted one becomes current: 2 goes to 1. Row 0 has none above it, so 0 stays
// and shows the marker that moved up.
void tst_metkacreatingdialog::deleteMovesUp_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("currentAfter");
    QTest::addColumn<QStringList>("idsAfter");
    QTest::newRow("row 0") << 0 << 0 << QStringList { "2", "3" };
    QTest::newRow("row 2") << 2 << 1 << QStringList { "1", "2" };
}

void tst_metkacreatingdialog::deleteMovesUp()
{
    QFETCH(int, row);
    QFETCH(int, currentAfter);
    QFETCH(QStringList, idsAfter);
    open(archive(1, 3));
    screen->jumpToNewLine(row);
    QTest::mouseClick(button("bDeleteMetka"), Qt::LeftButton);
    QVERIFY(screen->questions.isEmpty()); // one marker: no question
    QCOMPARE(ids(), idsAfter);
    QCOMPARE(screen->currentRow(), currentAfter);
    QCOMPARE(detailValue(0), idsAfter.at(currentAfter));
}

void tst_metkacreatingdialog::editsFollowIdAfterPcReplacedFile()
{
    open(archive(1, 3));
    screen->jumpToNewLine(1); // marker 2
    // The PC sends a new archive while the screen shows the old one: two
    // markers now stand before marker 2.
    QVERIFY(root->write("metkaarchive.txt", marker(50) + '\n' + marker(51) + '\n' + archive(1, 3)));
    // Row 1 of the new file holds marker 51. Deleting by row number would remove that one; going
    // by the shown ID removes 2.
    QTest::mouseClick(button("bDeleteMetka"), Qt::LeftButton);
    QCOMPARE(ids(), (QStringList { "50", "51", "1", "3" }));
    // A change goes to the marker shown as well.
    screen->jumpToNewLine(3); // marker 3
    QVERIFY(root->write("metkaarchive.txt", marker(3) + '\n' + marker(50) + '\n'));
    screen->edit = [](addMetkaDialog& d) {
        d.findChild<QLineEdit*>("textParameterField1")->setText("новое");
    };
    QTest::mouseClick(button("bChangeMetka"), Qt::LeftButton);
    // The file's own line for marker 3 said 10:00:00, but 00:02:00 is expected: the line is
    // written from the marker on the screen, found by ID, and not merged with what the PC sent.
    QCOMPARE(root->read("metkaarchive.txt"),
        QByteArray(R"({"D":"15.12.2026","F1":"новое","ID":"3","T":"00:02:00"})"
                   "\n")
            + marker(50) + '\n');
    // Shown row beyond the reloaded list: the last row becomes current.
    QCOMPARE(screen->currentRow(), 1);
}

// With four rows, up from 0 goes to 3 and down from 3 goes back to 0. Stepping moves the highlight
// and the detail table along with the current row.
void tst_metkacreatingdialog::upDownWrap()
{
    open(archive(1, 4));
    QCOMPARE(screen->currentRow(), 0);
    QTest::mouseClick(button("bUpMetka"), Qt::LeftButton);
    QCOMPARE(screen->currentRow(), 3);
    QVERIFY(rowHighlighted(3));
    QVERIFY(!rowHighlighted(0));
    QTest::mouseClick(button("bDownMetka"), Qt::LeftButton);
    QCOMPARE(screen->currentRow(), 0);
    QTest::mouseClick(button("bDownMetka"), Qt::LeftButton);
    QCOMPARE(screen->currentRow(), 1);
    QCOMPARE(detailValue(1), QStringLiteral("00:01:00"));
    // The archive is never reordered.
    QCOMPARE(ids(), (QStringList { "1", "2", "3", "4" }));

    // A single row wraps onto itself in both directions.
    open(archive(7, 1));
    QTest::mouseClick(button("bUpMetka"), Qt::LeftButton);
    QCOMPARE(screen->currentRow(), 0);
    QTest::mouseClick(button("bDownMetka"), Qt::LeftButton);
    QCOMPARE(screen->currentRow(), 0);
}

// Five markers lie around the period 10:00:00 to 11:00:00, two exactly on its bounds and two a
// second outside. Rows 1 to 3 stay visible, so both bounds belong to the period.
void tst_metkacreatingdialog::periodFilter()
{
    QByteArray content;
    int id = 1;
    for (const char* t : { "09:59:59", "10:00:00", "10:30:00", "11:00:00", "11:00:01" })
        content += marker(id++, QLatin1String(t)) + '\n';
    open(content);
    QCOMPARE(label("startTime"), QStringLiteral("09:59:59"));
    QCOMPARE(label("finishTime"), QStringLiteral("11:00:01"));
    const QDate day(2026, 12, 15);
    screen->periodFrom = QDateTime(day, QTime(10, 0));
    screen->periodTo = QDateTime(day, QTime(11, 0));
    // Row 4 is about to be hidden. Starting there shows that the current row moves to the first
    // visible one, row 1.
    screen->jumpToNewLine(4);
    QTest::mouseClick(button("bPeriodMetka"), Qt::LeftButton);
    // The period choice opens with the times of the first and last marker, not with the clock's
    // time.
    QCOMPARE(screen->presetFrom, QDateTime(day, QTime(9, 59, 59)));
    QCOMPARE(screen->presetTo, QDateTime(day, QTime(11, 0, 1)));
    QList<bool> hidden;
    for (int r = 0; r < 5; ++r)
        hidden << list()->isRowHidden(r);
    QCOMPARE(hidden, (QList<bool> { true, false, false, false, true }));
    QCOMPARE(screen->currentRow(), 1);
    QCOMPARE(label("startTime"), QStringLiteral("10:00:00"));
    QCOMPARE(label("finishTime"), QStringLiteral("11:00:00"));
    // Up and down wrap within the shown rows.
    QTest::mouseClick(button("bUpMetka"), Qt::LeftButton);
    QCOMPARE(screen->currentRow(), 3);
    QTest::mouseClick(button("bDownMetka"), Qt::LeftButton);
    QCOMPARE(screen->currentRow(), 1);
    // Cancelled: every row again, the labels back to the first and last marker.
    screen->periodAccepted = false;
    screen->jumpToNewLine(2);
    QTest::mouseClick(button("bPeriodMetka"), Qt::LeftButton);
    for (int r = 0; r < 5; ++r)
        QVERIFY(!list()->isRowHidden(r));
    QCOMPARE(screen->currentRow(), 2);
    QCOMPARE(label("startTime"), QStringLiteral("09:59:59"));
    QCOMPARE(label("finishTime"), QStringLiteral("11:00:01"));
    // From row 2, up reaches row 1 as in the full list, now that the cancelled choice has removed
    // the filter.
    QTest::mouseClick(button("bUpMetka"), Qt::LeftButton);
    QCOMPARE(screen->currentRow(), 1);
    // A reload shows the whole range again.
    screen->periodAccepted = true;
    QTest::mouseClick(button("bPeriodMetka"), Qt::LeftButton);
    screen->changeListMetka();
    QVERIFY(!list()->isRowHidden(0));
    QCOMPARE(label("startTime"), QStringLiteral("09:59:59"));
}

// The period lies on the day after the markers, so all three rows are hidden. Stepping must then
// come to an end although no visible row exists to stop at.
void tst_metkacreatingdialog::periodWithoutMarkers()
{
    open(archive(1, 3));
    screen->jumpToNewLine(1);
    const QDate day(2026, 12, 16);
    screen->periodFrom = QDateTime(day, QTime(10, 0));
    screen->periodTo = QDateTime(day, QTime(11, 0));
    QTest::mouseClick(button("bPeriodMetka"), Qt::LeftButton);
    for (int r = 0; r < 3; ++r)
        QVERIFY(list()->isRowHidden(r));
    // The current marker stays; stepping finds no other row.
    QCOMPARE(screen->currentRow(), 1);
    QCOMPARE(detailValue(0), QStringLiteral("2"));
    QTest::mouseClick(button("bDownMetka"), Qt::LeftButton);
    QCOMPARE(screen->currentRow(), 1);
    // No marker is left to take a date from, so the label shows the chosen period itself.
    QCOMPARE(label("startDate"), QStringLiteral("16.12.2026"));
}

void tst_metkacreatingdialog::wholeListEraseAsks_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("No") << false;
    QTest::newRow("Yes") << true;
}

// In whole-list mode the delete button stands for the entire archive, so it asks first, unlike
// deleting one marker. "No" keeps both the file and the mode; "Yes" empties the file and leaves
// the mode, with the box unchecked and the detail table blank.
void tst_metkacreatingdialog::wholeListEraseAsks()
{
    QFETCH(bool, answer);
    const QByteArray content = archive(1, 4);
    open(content);
    screen->jumpToNewLine(1);
    auto* box = screen->findChild<QCheckBox*>("selectListMetka");
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(screen->isWholeListMode());
    for (int r = 0; r < 4; ++r)
        QVERIFY(rowHighlighted(r));
    // Touches on the list change nothing.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
        list()->visualItemRect(list()->item(3, 3)).center());
    // Row 3 was touched, but the current row chosen before the mode began is kept for when the
    // mode ends.
    QCOMPARE(screen->currentRow(), 1);
    screen->answer = answer;
    QTest::mouseClick(button("bDeleteMetka"), Qt::LeftButton);
    QCOMPARE(screen->questions.size(), 1);
    QVERIFY(screen->questions.first().startsWith("Внимание!|"));
    if (answer) {
        // QFileInfo gives size 0 for a missing file too, so this checks that no content is left,
        // not that the file exists.
        QCOMPARE(QFileInfo(root->file("metkaarchive.txt")).size(), 0);
        QCOMPARE(list()->rowCount(), 0);
        QVERIFY(!screen->isWholeListMode());
        QVERIFY(!box->isChecked());
        QCOMPARE(detailValue(0), QString());
    } else {
        QCOMPARE(root->read("metkaarchive.txt"), content);
        QVERIFY(screen->isWholeListMode());
        QCOMPARE(list()->rowCount(), 4);
    }
}

// A failed login also takes away the rights held before it. Whole-list mode cannot outlive them:
// the box is cleared and disabled, and the highlight shrinks from all rows back to row 2, which
// was current when the mode began. Stepping and the period stay usable, as they need no rights.
void tst_metkacreatingdialog::wrongPasswordRelocks()
{
    open(archive(1, 3));
    screen->jumpToNewLine(2);
    QTest::mouseClick(screen->findChild<QCheckBox*>("selectListMetka"), Qt::LeftButton);
    QVERIFY(screen->isWholeListMode());
    screen->password = "wrong";
    QTest::mouseClick(button("bExpert"), Qt::LeftButton);
    QVERIFY(!screen->isExpertMode());
    QCOMPARE(button("bExpert")->text(), QStringLiteral("ОБЫЧНЫЙ"));
    // The drop is stored in the shared panel login, not just on this screen.
    QCOMPARE(testAccess()->panelLogin().second, uchar(0));
    QVERIFY(!screen->isWholeListMode());
    QVERIFY(!screen->findChild<QCheckBox*>("selectListMetka")->isChecked());
    QVERIFY(!rowHighlighted(0));
    QVERIFY(!rowHighlighted(1));
    QVERIFY(rowHighlighted(2));
    for (const char* name : { "bAddMetka", "bChangeMetka", "bDeleteMetka" })
        QVERIFY2(!button(name)->isEnabled(), name);
    for (const char* name : { "bUpMetka", "bDownMetka", "bPeriodMetka" })
        QVERIFY2(button(name)->isEnabled(), name);
    QVERIFY(!screen->findChild<QCheckBox*>("selectListMetka")->isEnabled());
}

void tst_metkacreatingdialog::loginUnlocks()
{
    testAccess()->setPanelLogin({ QStringLiteral("ОБЫЧНЫЙ"), 0 });
    open(archive(1, 2));
    QVERIFY(!button("bAddMetka")->isEnabled());
    // Rights without protection do not unlock.
    screen->password = "petrov-pass";
    QTest::mouseClick(button("bExpert"), Qt::LeftButton);
    // The name on the button follows the login even when its rights do not unlock editing.
    QCOMPARE(button("bExpert")->text(), QStringLiteral("ПЕТРОВ"));
    QVERIFY(!button("bAddMetka")->isEnabled());
    screen->password = "ivanov-pass";
    QTest::mouseClick(button("bExpert"), Qt::LeftButton);
    QVERIFY(screen->isExpertMode());
    QVERIFY(button("bAddMetka")->isEnabled());
    QVERIFY(button("bDeleteMetka")->isEnabled());
    // A cancelled keyboard is an empty password.
    screen->password.clear();
    QTest::mouseClick(button("bExpert"), Qt::LeftButton);
    QVERIFY(!screen->isExpertMode());
}

// Counts one message per reload: 1 for opening, then one each for add, change, delete and erase.
// Checking the whole-list box only changes the mode and adds none, so 5 is the total.
void tst_metkacreatingdialog::pcToldAfterEveryReload()
{
    open(archive(1, 3));
    QCOMPARE(screen->sent, QList<QByteArray> { requestServer() });
    QTest::mouseClick(button("bAddMetka"), Qt::LeftButton); // reload 2
    QTest::mouseClick(button("bChangeMetka"), Qt::LeftButton); // 3
    QTest::mouseClick(button("bDeleteMetka"), Qt::LeftButton); // 4
    QTest::mouseClick(screen->findChild<QCheckBox*>("selectListMetka"), Qt::LeftButton);
    QTest::mouseClick(button("bDeleteMetka"), Qt::LeftButton); // 5, erase
    QCOMPARE(screen->sent.size(), 5);
    for (const QByteArray& m : qAsConst(screen->sent))
        QCOMPARE(m, requestServer());
}

// Leaving through the exit button empties the shared field list as well as the tables, so code
// that runs after the screen closes cannot count on listUserField having elements. The result 1 is
// QDialog::Accepted.
void tst_metkacreatingdialog::exitEmptiesFields()
{
    open(archive(1, 2));
    QTest::mouseClick(button("bExitMetkaCreat"), Qt::LeftButton);
    QCOMPARE(screen->result(), 1);
    QVERIFY(listUserField.isEmpty());
    QCOMPARE(list()->rowCount(), 0);
    QCOMPARE(detailValue(0), QString());
}

// Generates main() with an application object. The moc include below is needed because the test
// class, with its Q_OBJECT, is defined in a source file.
QTEST_MAIN(tst_metkacreatingdialog)
#include "tst_metkacreatingdialog.moc"
