// The marker user field page: reset values, the constructor's presets, the
// list editing with its messages, the default value's limits, the apply
// sequence (right 8, the name checked before the archive is cut, the type
// question, the stored field, "./metkaoptions.txt", "MetkaSettings").
#include "Access/cExpertAccess.h"
#include "Access/cPermissionPrompt.h"
#include "Core/Metka.h"
#include "Core/registry.h"
#include "GUI/metkaSettingsWidget.h"
#include "Settings/cMetkaOptionsFile.h"
#include "support/AccessRegistry.h"
#include "support/LogCapture.h"
#include "support/TempRoot.h"
#include "support/UserFields.h"

#include <QComboBox>
#include <QDataStream>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

namespace {

// Answers the page's questions and keyboard from fields set by the test and records messages, so
// the apply button runs straight through. Stored texts have the form "title|text".
class TestPage : public metkaSettingsWidget
{
public:
    using metkaSettingsWidget::metkaSettingsWidget;
    QStringList questions;
    QStringList infos;
    QList<QByteArray> sent;
    // Yes by default, so a test that expects no question would see the archive really cut if one
    // were asked too early.
    bool answer = true;
    QString typed;
    int keyboards = 0;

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
    // Replaces the on-screen keyboard: counts the call and puts the prepared text in the field at
    // once.
    void editText(QLineEdit* field) override
    {
        ++keyboards;
        // "text" is a real property of a line edit, so setting it acts like typing, and a number
        // box takes its value from its inner line edit this way. A line edit has no "value"
        // property of its own; the second call merely attaches one.
        field->setProperty("text", typed);
        field->setProperty("value", typed);
    }
};

// Refuses to switch to another user, so an apply without the right ends there and no window opens.
class DecliningPrompt : public cPermissionPrompt
{
public:
    bool askForOtherUser() override { return false; }
    QString askPassword() override { return QString(); }
    void showError(const QString&) override { }
};

// Finds a widget by type and object name. The warning names the missing widget before the caller
// dereferences the null pointer and stops the test run.
template <typename T> T* w(QWidget* page, const char* name)
{
    T* found = page->findChild<T*>(QLatin1String(name));
    if (!found)
        qWarning() << "no widget" << name;
    return found;
}

// Uses the button's own click(), which needs no visible page and no mouse position, and does
// nothing when the button is disabled.
void click(QWidget* page, const char* name)
{
    w<QPushButton>(page, name)->click();
}

QStringList entries(QWidget* page)
{
    QStringList out;
    auto* list = w<QListWidget>(page, "listWidgetParameterList");
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// hasContent separates a message that ends after its tag from one that carries an empty content.
struct Sent
{
    QByteArray tag;
    bool hasContent = false;
    QByteArray content;
};

// Reads a message back in the order it was streamed: a C string tag, then optionally a byte array.
// The parameter is a copy because the stream needs a pointer to a non-const array.
Sent decode(QByteArray bytes)
{
    QDataStream s(&bytes, QIODevice::ReadOnly);
    s.setVersion(16);
    Sent out;
    char* tag = nullptr;
    // Reading into a char pointer makes the stream allocate the text with new[], so it belongs to
    // this function. The next line copies it before it is freed.
    s >> tag;
    out.tag = tag;
    delete[] tag;
    if (!s.atEnd()) {
        out.hasContent = true;
        s >> out.content;
    }
    return out;
}

} // namespace

// init() and cleanup() run around each test and each data row. The page edits the global
// listUserField, so the fields are rebuilt every time and one row's apply cannot reach the next.
class tst_metkasettingswidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void resetValues();
    void presetsFromField_data();
    void presetsFromField();
    void keyboardOnEveryLineEdit();
    void listEditing_data();
    void listEditing();
    void listTotalLength_data();
    void listTotalLength();
    void defaultValueKeptInLimits();
    void minimumAboveMaximumSettles();
    void applyByType_data();
    void applyByType();
    void typeChangeAndArchive_data();
    void typeChangeAndArchive();
    void emptyNameCutsNothing();
    void refusedRightChangesNothing();
    void messageWithoutReadableFile();
    void fieldOutsideList();

private:
    std::unique_ptr<TempRoot> root;
    std::unique_ptr<TestPage> page;
    // The index is a position in listUserField, counted from 0, not the field's own number.
    // Opening another page destroys the previous one and its pointer.
    TestPage* open(int index);
};

// Rights 255 have all eight bits set, so applying passes the right check without a prompt, except
// where a test lowers the login.
void tst_metkasettingswidget::init()
{
    root = std::make_unique<TempRoot>();
    makeUserFields();
    testAccess()->setPanelLogin({ QStringLiteral("ЗАВОД"), 255 });
}

// The page is destroyed before the fields it edits.
void tst_metkasettingswidget::cleanup()
{
    page.reset();
    dropUserFields();
    // refusedRightChangesNothing() installs a prompt that lives on its own stack. It is gone by
    // now, so the global pointer to it must be cleared.
    cPermissionPrompt::install(nullptr);
    testAccess()->setPanelLogin({ QStringLiteral("ОБЫЧНЫЙ"), 0 });
    root.reset();
}

TestPage* tst_metkasettingswidget::open(int index)
{
    page = std::make_unique<TestPage>(nullptr, index);
    return page.get();
}

// Every member starts with a value other than its reset value, so one that the reset forgets shows
// up. The number is the exception: it says which field this is and must survive.
void tst_metkasettingswidget::resetValues()
{
    Metka f;
    f.number = 3;
    f.type = Metka::TypeList;
    f.name = "Марка";
    f.defaultText = "x";
    f.parameterList = QStringList { "a" };
    f.defaultValue = 5;
    f.minValue = 1;
    f.maxValue = 9;
    metkaSettingsWidget::setDefaultDataUserField(&f);
    QCOMPARE(f.number, 3);
    QCOMPARE(f.type, 0);
    QCOMPARE(f.name, QStringLiteral("НЕ НАСТРОЕНО"));
    QCOMPARE(f.defaultText, QStringLiteral("НЕ УКАЗАНО"));
    QVERIFY(f.parameterList.isEmpty());
    QCOMPARE(f.defaultValue, 0.0);
    QCOMPARE(f.minValue, 0.0);
    QCOMPARE(f.maxValue, 0.0);
}

// The type serves as the index of the combo box entry and of the page in the stacked widget, so
// one number is expected in both.
void tst_metkasettingswidget::presetsFromField_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("none") << 0;
    QTest::newRow("text") << 1;
    QTest::newRow("list") << 2;
    QTest::newRow("number") << 3;
}

// The field gets text, list and number parameters together, whatever its type. The page must load
// them all, not just those of the current type, so that changing the type in the combo box finds
// them filled.
void tst_metkasettingswidget::presetsFromField()
{
    QFETCH(int, type);
    Metka* f = listUserField[1];
    f->type = type;
    f->name = "Марка";
    f->defaultText = "Ст3";
    f->parameterList = QStringList { "09Г2С", "Ст3" };
    f->minValue = 10;
    f->maxValue = 20;
    // Chosen with a fraction to show the rounding: the box has no decimals, so 15.4 becomes 15.
    f->defaultValue = 15.4;
    TestPage* p = open(1);
    QCOMPARE(p->objectName(), QStringLiteral("metkaSettingsWidget"));
    QCOMPARE(w<QComboBox>(p, "comboTypeUserField")->currentIndex(), type);
    QCOMPARE(w<QComboBox>(p, "comboTypeUserField")->focusPolicy(), Qt::NoFocus);
    QCOMPARE(w<QStackedWidget>(p, "stackedWidgetUserField")->currentIndex(), type);
    QCOMPARE(w<QLineEdit>(p, "nameUserField")->text(), QStringLiteral("Марка"));
    QCOMPARE(w<QLineEdit>(p, "nameUserField")->maxLength(), 23);
    QCOMPARE(w<QLineEdit>(p, "nameParameterList")->maxLength(), 23);
    QCOMPARE(w<QLineEdit>(p, "defaultValueParameterText")->text(), QStringLiteral("Ст3"));
    QCOMPARE(entries(p), (QStringList { "09Г2С", "Ст3" }));
    QCOMPARE(w<QDoubleSpinBox>(p, "minValueParameterValue")->value(), 10.0);
    QCOMPARE(w<QDoubleSpinBox>(p, "maxValueParameterValue")->value(), 20.0);
    // Whole numbers only.
    QCOMPARE(w<QDoubleSpinBox>(p, "defaultValueParameterValue")->value(), 15.0);
    // A list field starts with its first entry in the parameter field.
    QCOMPARE(w<QLineEdit>(p, "nameParameterList")->text(),
        type == 2 ? QStringLiteral("09Г2С") : QStringLiteral("Параметр 1"));
    QCOMPARE(w<QComboBox>(p, "comboTypeUserField")->itemText(3), QStringLiteral("ЧИСЛО"));
}

void tst_metkasettingswidget::keyboardOnEveryLineEdit()
{
    TestPage* p = open(0);
    p->typed = "Бригада";
    auto* name = w<QLineEdit>(p, "nameUserField");
    QTest::mouseClick(name, Qt::LeftButton);
    QCOMPARE(p->keyboards, 1);
    QCOMPARE(name->text(), QStringLiteral("Бригада"));
    // The text part of a number box too.
    auto* box = w<QDoubleSpinBox>(p, "maxValueParameterValue");
    // Page 3 holds the number boxes; it is brought to the front before its box is clicked.
    w<QStackedWidget>(p, "stackedWidgetUserField")->setCurrentIndex(3);
    p->typed = "77";
    // A click on a number box lands on the line edit inside it, which has no object name set here
    // and is found by type. The typed 77 must reach the box's value, not only its text.
    QTest::mouseClick(box->findChild<QLineEdit*>(), Qt::LeftButton);
    QCOMPARE(p->keyboards, 2);
    QCOMPARE(box->value(), 77.0);
    // A disabled field opens nothing.
    name->setEnabled(false);
    QTest::mouseClick(name, Qt::LeftButton);
    QCOMPARE(p->keyboards, 2);
}

// Each row is one button press on a list. A selection of -1 means none selected, and an empty
// message means none is expected. In the last column -2 stands for "not checked", used after a
// deletion.
void tst_metkasettingswidget::listEditing_data()
{
    QTest::addColumn<QStringList>("start");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("text"); // the parameter field after selecting
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("selectedAfter");
    const QStringList abc { "a", "b", "c" };
    const QString empty = QStringLiteral("Список пуст.");
    const QString noName = QStringLiteral("Не указано название параметра.");
    QTest::newRow("add below the selected") << abc << 0 << "new"
                                            << "bAddParameterList"
                                            << "" << QStringList { "a", "new", "b", "c" } << 1;
    QTest::newRow("add at the top when none selected")
        << abc << -1 << "new"
        << "bAddParameterList"
        << "" << QStringList { "new", "a", "b", "c" } << 0;
    QTest::newRow("add to an empty list") << QStringList() << -1 << "new"
                                          << "bAddParameterList"
                                          << "" << QStringList { "new" } << 0;
    QTest::newRow("add nothing") << abc << 0 << ""
                                 << "bAddParameterList" << noName << abc << 0;
    // Repeated entries are allowed: the second "c" goes below the selected one and becomes
    // selected.
    QTest::newRow("add a repeat") << abc << 2 << "c"
                                  << "bAddParameterList"
                                  << "" << QStringList { "a", "b", "c", "c" } << 3;
    QTest::newRow("change") << abc << 1 << "B"
                            << "bChangeParameterList"
                            << "" << QStringList { "a", "B", "c" } << 1;
    QTest::newRow("change an empty list") << QStringList() << -1 << "x"
                                          << "bChangeParameterList" << empty << QStringList() << -1;
    QTest::newRow("change to nothing") << abc << 1 << ""
                                       << "bChangeParameterList" << noName << abc << 1;
    QTest::newRow("delete") << abc << 1 << "b"
                            << "bDeleteParameterList"
                            << "" << QStringList { "a", "c" } << -2;
    QTest::newRow("delete from an empty list")
        << QStringList() << -1 << ""
        << "bDeleteParameterList" << empty << QStringList() << -1;
    QTest::newRow("up") << abc << 2 << "c"
                        << "bUpParameterList"
                        << "" << QStringList { "a", "c", "b" } << 1;
    // Moving also stores what is in the parameter field: "b" was edited to "B!", and "B!" is what
    // arrives in row 0.
    QTest::newRow("up carries the edited text") << abc << 1 << "B!"
                                                << "bUpParameterList"
                                                << "" << QStringList { "B!", "a", "c" } << 0;
    QTest::newRow("up from the first")
        << abc << 0 << "a"
        << "bUpParameterList" << QStringLiteral("Указанный параметр находится в начале списка.")
        << abc << 0;
    // With nothing selected, moving up is answered like moving up from the first entry, and the
    // selection stays empty.
    QTest::newRow("up with none selected")
        << abc << -1 << "x"
        << "bUpParameterList" << QStringLiteral("Указанный параметр находится в начале списка.")
        << abc << -1;
    QTest::newRow("up in an empty list") << QStringList() << -1 << "x"
                                         << "bUpParameterList" << empty << QStringList() << -1;
    QTest::newRow("down") << abc << 0 << "a"
                          << "bDownParameterList"
                          << "" << QStringList { "b", "a", "c" } << 1;
    QTest::newRow("down from the last")
        << abc << 2 << "c"
        << "bDownParameterList" << QStringLiteral("Указанный параметр находится в конце списка.")
        << abc << 2;
    QTest::newRow("down in an empty list") << QStringList() << -1 << "x"
                                           << "bDownParameterList" << empty << QStringList() << -1;
}

void tst_metkasettingswidget::listEditing()
{
    QFETCH(QStringList, start);
    QFETCH(int, selected);
    QFETCH(QString, text);
    QFETCH(QString, button);
    QFETCH(QString, message);
    QFETCH(QStringList, after);
    QFETCH(int, selectedAfter);
    listUserField[0]->type = Metka::TypeList;
    listUserField[0]->parameterList = start;
    TestPage* p = open(0);
    auto* list = w<QListWidget>(p, "listWidgetParameterList");
    // Selecting comes before the text is set, because selecting an entry may itself fill the
    // parameter field.
    list->setCurrentRow(selected);
    if (selected < 0)
        QCOMPARE(list->currentRow(), -1);
    w<QLineEdit>(p, "nameParameterList")->setText(text);
    click(p, button.toLatin1().constData());
    // Success must be silent and a refusal must give exactly one message, so the whole list of
    // messages is compared.
    QCOMPARE(p->infos, message.isEmpty() ? QStringList() : QStringList { "ОШИБКА!|" + message });
    QCOMPARE(entries(p), after);
    if (selectedAfter >= -1)
        QCOMPARE(list->currentRow(), selectedAfter);
    // Nothing reaches the field before apply.
    QCOMPARE(listUserField[0]->parameterList, start);
}

// Two separate limits: 200 characters for all entries together and 23 for one entry. 177 + 23 =
// 200 is still accepted, 178 + 23 = 201 is not, and 24 fails on its own length even in an empty
// list.
void tst_metkasettingswidget::listTotalLength_data()
{
    QTest::addColumn<int>("already");
    QTest::addColumn<int>("adding");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("200 in all") << 177 << 23 << true;
    QTest::newRow("201 in all") << 178 << 23 << false;
    QTest::newRow("24 characters") << 0 << 24 << false;
}

void tst_metkasettingswidget::listTotalLength()
{
    QFETCH(int, already);
    QFETCH(int, adding);
    QFETCH(bool, accepted);
    QStringList start;
    // Fills the list with entries of at most 20 characters that add up to the wanted total: 177
    // becomes eight entries of 20 and one of 17. None of them breaks the limit for a single entry.
    for (int left = already; left > 0; left -= 20)
        start << QString(qMin(20, left), QLatin1Char('x'));
    listUserField[0]->type = Metka::TypeList;
    listUserField[0]->parameterList = start;
    TestPage* p = open(0);
    auto* field = w<QLineEdit>(p, "nameParameterList");
    field->setMaxLength(32767); // as if the keyboard had written past the limit
    field->setText(QString(adding, QLatin1Char('y')));
    // This function judges the total alone. For 24 characters in an empty list it is expected to
    // be true, and the refusal below comes from the limit for one entry.
    QCOMPARE(p->calculationSizeList(), already + adding <= 200);
    click(p, "bAddParameterList");
    QCOMPARE(entries(p).size(), start.size() + (accepted ? 1 : 0));
    if (!accepted) {
        QCOMPARE(p->infos.size(), 1);
        // The message has to name the limit that was broken, so the user knows whether to shorten
        // the entry or the list.
        QVERIFY(p->infos.first().contains(adding > 23 ? "до 23-х символов" : "до 200 символов"));
    }
}

// With limits 10 and 20, entering 3 gives 10 and entering 25 gives 20. The page does this itself
// when the value changes: the box's own maximum stays at 1e21, so Qt's range would let 25 through.
void tst_metkasettingswidget::defaultValueKeptInLimits()
{
    Metka* f = listUserField[0];
    f->type = Metka::TypeNumber;
    f->minValue = 10;
    f->maxValue = 20;
    f->defaultValue = 15;
    TestPage* p = open(0);
    auto* def = w<QDoubleSpinBox>(p, "defaultValueParameterValue");
    def->setValue(3);
    QCOMPARE(def->value(), 10.0);
    def->setValue(25);
    QCOMPARE(def->value(), 20.0);
    // Moving a limit leaves the default where it is.
    w<QDoubleSpinBox>(p, "minValueParameterValue")->setValue(18);
    QCOMPARE(def->value(), 20.0);
    QCOMPARE(def->maximum(), 1e21);
    QCOMPARE(def->decimals(), 0);
}

// Limits of 50 and 5 contradict each other: 1 is raised to 50, which in turn lies above 5.
// Correcting again on each change would swing between the two for ever.
void tst_metkasettingswidget::minimumAboveMaximumSettles()
{
    Metka* f = listUserField[0];
    f->type = Metka::TypeNumber;
    f->minValue = 50;
    f->maxValue = 5;
    f->defaultValue = 20;
    TestPage* p = open(0);
    auto* def = w<QDoubleSpinBox>(p, "defaultValueParameterValue");
    QSignalSpy changes(def, qOverload<double>(&QDoubleSpinBox::valueChanged));
    def->setValue(1);
    // One correction, no endless back and forth.
    QCOMPARE(def->value(), 50.0);
    // The value changes twice, to 1 and then to 50, yet one signal is expected. The correction
    // therefore has to be made without announcing it, which is what stops the loop.
    QCOMPARE(changes.count(), 1);
}

// The shape of "Parameter" depends on the type: the text "IsEmpty" for none, a string for text, an
// array of strings for a list, and default, minimum, maximum in that order for a number. 1234567
// has to be written in full digits and not in exponent form.
void tst_metkasettingswidget::applyByType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("none keeps the reset name")
        << 0 << QByteArray(R"({"Name":"НЕ НАСТРОЕНО","Number":2,"Parameter":"IsEmpty","Type":0})");
    QTest::newRow("text") << 1
                          << QByteArray(R"({"Name":"Бригада","Number":2,"Parameter":"","Type":1})");
    QTest::newRow("list") << 2
                          << QByteArray(
                                 R"({"Name":"Бригада","Number":2,"Parameter":["А","Б"],"Type":2})");
    QTest::newRow("number")
        << 3 << QByteArray(R"({"Name":"Бригада","Number":2,"Parameter":[7,1,1234567],"Type":3})");
}

// Fills in the inputs of all types and then picks one, so any value from another type that slips
// into the file or the field is noticed.
void tst_metkasettingswidget::applyByType()
{
    QFETCH(int, type);
    QFETCH(QByteArray, stored);
    TestPage* p = open(1);
    w<QLineEdit>(p, "nameUserField")->setText("Бригада");
    w<QLineEdit>(p, "defaultValueParameterText")->setText(QString());
    w<QListWidget>(p, "listWidgetParameterList")->addItems({ "А", "Б" });
    // The limits go in before the default. Entered first, the 7 would be checked against limits
    // not yet set and could be changed.
    w<QDoubleSpinBox>(p, "minValueParameterValue")->setValue(1);
    w<QDoubleSpinBox>(p, "maxValueParameterValue")->setValue(1234567);
    w<QDoubleSpinBox>(p, "defaultValueParameterValue")->setValue(7);
    w<QComboBox>(p, "comboTypeUserField")->setCurrentIndex(type);
    QCOMPARE(w<QStackedWidget>(p, "stackedWidgetUserField")->currentIndex(), type);
    click(p, "bApplyMetkaSettings");
    QVERIFY(p->infos.isEmpty());
    QVERIFY(p->questions.isEmpty()); // no archive, no question
    const QByteArray file = root->read("metkaoptions.txt");
    // The file holds more than this field, so the stored object is looked for inside it.
    QVERIFY2(file.contains(stored), file.constData());
    QCOMPARE(listUserField[1]->type, type);
    // Only the type's own parameter is kept.
    QCOMPARE(listUserField[1]->parameterList.isEmpty(), type != 2);
    QCOMPARE(listUserField[1]->defaultText, type == 1 ? QString() : QStringLiteral("НЕ УКАЗАНО"));
    QCOMPARE(listUserField[1]->maxValue, type == 3 ? 1234567.0 : 0.0);
    QCOMPARE(p->sent.size(), 1);
    const Sent m = decode(p->sent.first());
    QCOMPARE(m.tag, QByteArray("MetkaSettings"));
    QVERIFY(m.hasContent);
    // The PC receives the bytes of the settings file as they stand, not a separately built copy.
    QCOMPARE(m.content, file);
    // The page stays; applying again compares with the type it opened with.
    QVERIFY(root->write("metkaarchive.txt", "{\"ID\":\"1\"}\n"));
    click(p, "bApplyMetkaSettings");
    // The page opened with type 0. Applying 0 again is no change and asks nothing. Types 1 to 3
    // still differ from 0, although they were stored by the first apply, so with a marker now in
    // the archive they ask once.
    QCOMPARE(p->questions.size(), type == 0 ? 0 : 1);
}

// The question belongs to one case alone: the type changes and the archive has markers. A missing
// or empty archive has nothing to lose, and a new name with the same type leaves the markers
// valid.
void tst_metkasettingswidget::typeChangeAndArchive_data()
{
    QTest::addColumn<QByteArray>("archive"); // "-" no file
    QTest::addColumn<bool>("changeType");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QByteArray>("archiveAfter");
    const QByteArray markers("{\"ID\":\"1\"}\n{\"ID\":\"2\"}\n");
    QTest::newRow("no archive file")
        << QByteArray("-") << true << true << false << true << QByteArray("-");
    QTest::newRow("empty archive") << QByteArray() << true << true << false << true << QByteArray();
    QTest::newRow("markers, same type") << markers << false << true << false << true << markers;
    QTest::newRow("markers, answer No") << markers << true << false << true << false << markers;
    QTest::newRow("markers, answer Yes") << markers << true << true << true << true << QByteArray();
}

void tst_metkasettingswidget::typeChangeAndArchive()
{
    QFETCH(QByteArray, archive);
    QFETCH(bool, changeType);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(bool, applied);
    QFETCH(QByteArray, archiveAfter);
    if (archive != "-")
        QVERIFY(root->write("metkaarchive.txt", archive));
    listUserField[0]->type = Metka::TypeList;
    listUserField[0]->name = "Марка";
    listUserField[0]->parameterList = QStringList { "a" };
    TestPage* p = open(0);
    p->answer = answer;
    w<QLineEdit>(p, "nameUserField")->setText("Новое");
    if (changeType)
        w<QComboBox>(p, "comboTypeUserField")->setCurrentIndex(1);
    click(p, "bApplyMetkaSettings");
    QCOMPARE(p->questions,
        asked ? QStringList { "Внимание!|Изменение типа поля приведет к удалению всего "
                              "архива.\nЖелаете изменить тип поля?" }
              : QStringList());
    // "Yes" empties the archive but leaves the file in place, and a file that did not exist must
    // not be created.
    QCOMPARE(QFileInfo::exists(root->file("metkaarchive.txt")), archiveAfter != "-");
    if (archiveAfter != "-")
        QCOMPARE(root->read("metkaarchive.txt"), archiveAfter);
    // "No" rejects the whole apply: the new name is not stored either, no settings file is written
    // and the PC hears nothing.
    QCOMPARE(listUserField[0]->name, applied ? QStringLiteral("Новое") : QStringLiteral("Марка"));
    QCOMPARE(QFileInfo::exists(root->file("metkaoptions.txt")), applied);
    QCOMPARE(p->sent.size(), applied ? 1 : 0);
}

// A type change with a marker on file would normally ask, and the prepared answer is yes. If the
// name were checked later, the archive would be cut for an apply that then fails.
void tst_metkasettingswidget::emptyNameCutsNothing()
{
    const QByteArray markers("{\"ID\":\"1\"}\n");
    QVERIFY(root->write("metkaarchive.txt", markers));
    TestPage* p = open(0);
    w<QLineEdit>(p, "nameUserField")->setText(QString());
    w<QComboBox>(p, "comboTypeUserField")->setCurrentIndex(3);
    click(p, "bApplyMetkaSettings");
    QCOMPARE(p->infos, QStringList { "ОШИБКА!|Не указано название поля." });
    // The name is checked before the question: the archive stays whole.
    QVERIFY(p->questions.isEmpty());
    QCOMPARE(root->read("metkaarchive.txt"), markers);
    QCOMPARE(listUserField[0]->type, 0);
    QVERIFY(p->sent.isEmpty());
    QVERIFY(!QFileInfo::exists(root->file("metkaoptions.txt")));
}

// The new type and the marker in the archive would lead to a question. Its absence shows that the
// right is checked before anything else is asked or changed.
void tst_metkasettingswidget::refusedRightChangesNothing()
{
    DecliningPrompt prompt;
    cPermissionPrompt::install(&prompt);
    testAccess()->setPanelLogin({ QStringLiteral("ОБЫЧНЫЙ"), 0 });
    QVERIFY(root->write("metkaarchive.txt", "{\"ID\":\"1\"}\n"));
    TestPage* p = open(0);
    w<QLineEdit>(p, "nameUserField")->setText("Новое");
    w<QComboBox>(p, "comboTypeUserField")->setCurrentIndex(1);
    click(p, "bApplyMetkaSettings");
    QVERIFY(p->questions.isEmpty());
    QCOMPARE(listUserField[0]->name, QStringLiteral("НЕ НАСТРОЕНО"));
    QVERIFY(!QFileInfo::exists(root->file("metkaoptions.txt")));
    QVERIFY(p->sent.isEmpty());
    // Back stores nothing either.
    QSignalSpy back(p, &metkaSettingsWidget::back);
    click(p, "bBackMetkaSettings");
    QCOMPARE(back.count(), 1);
    QCOMPARE(listUserField[0]->name, QStringLiteral("НЕ НАСТРОЕНО"));
}

void tst_metkasettingswidget::messageWithoutReadableFile()
{
    LogCapture log;
    // A folder where the settings file should be: nothing written, nothing
    // to read back; the field changes and the PC gets the tag alone.
    QVERIFY(QDir(root->path()).mkdir("metkaoptions.txt"));
    TestPage* p = open(2);
    w<QLineEdit>(p, "nameUserField")->setText("Вес");
    w<QComboBox>(p, "comboTypeUserField")->setCurrentIndex(1);
    click(p, "bApplyMetkaSettings");
    // A failed write does not undo the edit: the field in memory keeps the new name, and the
    // failure is left to the log.
    QCOMPARE(listUserField[2]->name, QStringLiteral("Вес"));
    QCOMPARE(p->sent.size(), 1);
    const Sent m = decode(p->sent.first());
    QCOMPARE(m.tag, QByteArray("MetkaSettings"));
    QVERIFY(!m.hasContent);
    QVERIFY(log.contains(QStringLiteral("Ошибка записи в файл настроек приложения"), 8, 0));
}

// Index 7 lies past the end of the field list. The page still opens, but there is no field to
// store into, so applying is switched off.
void tst_metkasettingswidget::fieldOutsideList()
{
    TestPage* p = open(7);
    QVERIFY(!w<QPushButton>(p, "bApplyMetkaSettings")->isEnabled());
    // A settings file's odd number does not send the edit to another field.
    listUserField[3]->number = 1;
    // Field 3 now claims number 1, the number of the first field. The page must go by its position
    // in the list, or this edit would land in field 0. Opening this page destroys p, which must
    // not be used from here on.
    TestPage* q = open(3);
    w<QLineEdit>(q, "nameUserField")->setText("Четвертое");
    w<QComboBox>(q, "comboTypeUserField")->setCurrentIndex(1);
    click(q, "bApplyMetkaSettings");
    QCOMPARE(listUserField[3]->name, QStringLiteral("Четвертое"));
    QCOMPARE(listUserField[0]->name, QStringLiteral("НЕ НАСТРОЕНО"));
}

QTEST_MAIN(tst_metkasettingswidget)
#include "tst_metkasettingswidget.moc"
