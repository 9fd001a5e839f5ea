// The marker entry dialog through its widgets: presets by field type and
// mode, the marker line it writes (sorted keys, "ID" as a string), the text
// and number limits of the keyboard, cancel, and a failed write.
#include "Core/Metka.h"
#include "Core/registry.h"
#include "Core/tChangeParameterMetka.h"
#include "GUI/addMetkaDialog.h"
#include "GUI/metkaSettingsWidget.h"
#include "Grafika/MyComboBox.h"
#include "support/LogCapture.h"
#include "support/Pixels.h"
#include "support/TempRoot.h"
#include "support/UserFields.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleOptionSpinBox>
#include <QtTest>

#include <memory>

namespace {

// Stands in for the on-screen keyboard: the override of typeText() returns a prepared answer at
// once, so a click on a field completes without anyone typing.
class TestDialog : public addMetkaDialog
{
public:
    using addMetkaDialog::addMetkaDialog;
    // The answer for each call of typeText(). It has to be set before the click, since the dialog
    // asks for it during the click.
    QString typed;
    // Gains one entry per call, so its size also tells how often the keyboard was opened.
    QStringList shownToKeyboard;

protected:
    QString typeText(const QString& old) override
    {
        shownToKeyboard << old;
        return typed;
    }
};

// Field 1 text, 2 list, 3 number, 4 none.
void makeFields()
{
    // Has to run first, because the lines below index entries of listUserField that it creates.
    // Field 4 is not touched here and keeps the state it was given.
    makeUserFields();
    listUserField[0]->type = Metka::TypeText;
    listUserField[0]->name = "Бригада";
    listUserField[0]->defaultText = "Смена А";
    listUserField[1]->type = Metka::TypeList;
    listUserField[1]->name = "Марка";
    listUserField[1]->parameterList = QStringList { "Ст3", "09Г2С", "12Х18Н10Т" };
    listUserField[2]->type = Metka::TypeNumber;
    listUserField[2]->name = "Плавка";
    listUserField[2]->minValue = -5;
    listUserField[2]->maxValue = 99999999;
    listUserField[2]->defaultValue = 12;
}

// Finds a child by type and object name. A miss returns null, and the warning printed before that
// names the lookup that failed.
template <typename T> T* w(QWidget* d, const QString& name)
{
    T* found = d->findChild<T*>(name);
    if (!found)
        qWarning() << "no widget" << name;
    return found;
}

} // namespace

class tst_addmetkadialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void addPresets();
    void replacePresets();
    void replaceWithStaleValues();
    void applyLine_data();
    void applyLine();
    void emptyTextStoresDefault();
    void keyboardText();
    void keyboardNumber_data();
    void keyboardNumber();
    void typeNoneEverywhere();
    void emptyListStoresEmptyText();
    void cancelWritesNothing();
    void failedWriteIsLogged();
    void rowsAsTallAsTheirSteps();

private:
    void request(int mode, int id, int index = 0);
    std::unique_ptr<TempRoot> root;
    tChangeParameterMetka m_request;
};

void tst_addmetkadialog::init()
{
    root = std::make_unique<TempRoot>();
    makeFields();
    // The default for each test is to add marker 17. Tests that need something else call request()
    // again before they create the dialog.
    request(0, 17, 0);
}

void tst_addmetkadialog::cleanup()
{
    // metkaData is a global that points into this test object, so it is cleared after every test
    // and no stale request carries over to the next.
    metkaData = nullptr;
    dropUserFields();
    root.reset();
}

void tst_addmetkadialog::request(int mode, int id, int index)
{
    // Starting from a fresh structure drops F1 to F3 of an earlier request. metkaData refers to
    // the member itself, so values a test assigns to m_request after this call are seen by a
    // dialog created later.
    m_request = tChangeParameterMetka();
    m_request.mode = mode;
    m_request.ID = id;
    m_request.index = index;
    m_request.time = "10:11:12";
    m_request.date = "15.12.2026";
    metkaData = &m_request;
}

void tst_addmetkadialog::addPresets()
{
    TestDialog d;
    QCOMPARE(d.windowTitle(), QStringLiteral("НАСТРОЙКА МЕТКИ"));
    QCOMPARE(d.size(), QSize(710, 402));
    QCOMPARE(w<QLabel>(&d, "labelNameDialog")->text(), QStringLiteral("НАСТРОЙКА МЕТКИ № 17"));
    QCOMPARE(w<QPushButton>(&d, "bApplyMetka")->text(), QStringLiteral("ДОБАВИТЬ"));
    QCOMPARE(w<QPushButton>(&d, "bCancelMetka")->text(), QStringLiteral("ОТМЕНИТЬ"));
    QCOMPARE(w<QLineEdit>(&d, "currentTimeMetka")->text(), QStringLiteral("10:11:12"));
    QCOMPARE(w<QLineEdit>(&d, "currentDataMetka")->text(), QStringLiteral("15.12.2026"));
    QVERIFY(!w<QLineEdit>(&d, "currentTimeMetka")->isEnabled());
    QVERIFY(!w<QLineEdit>(&d, "currentDataMetka")->isEnabled());
    for (int n = 1; n <= 4; ++n) {
        const QString k = QString::number(n);
        QCOMPARE(w<QLabel>(&d, "labelNameField" + k)->text(), listUserField[n - 1]->name);
        // The page number equals the field's type: n % 4 gives 1, 2 and 3 for text, list and
        // number, and 0 for field 4, which has none.
        QCOMPARE(w<QStackedWidget>(&d, "stackedWidgetField" + k)->currentIndex(), n % 4);
    }
    QCOMPARE(w<QLineEdit>(&d, "textParameterField1")->text(), QStringLiteral("Смена А"));
    QCOMPARE(w<QLineEdit>(&d, "textParameterField1")->maxLength(), 23);
    QCOMPARE(w<MyComboBox>(&d, "listParameterField2")->count(), 3);
    QCOMPARE(w<MyComboBox>(&d, "listParameterField2")->currentText(), QStringLiteral("Ст3"));
    auto* number = w<QDoubleSpinBox>(&d, "valueParameterField3");
    QCOMPARE(number->value(), 12.0);
    QCOMPARE(number->minimum(), -5.0);
    QCOMPARE(number->maximum(), 99999999.0);
    QCOMPARE(number->decimals(), 0);
    // The dialog only reads the request.
    QCOMPARE(metkaData, &m_request);
}

void tst_addmetkadialog::replacePresets()
{
    // Mode 1 replaces an existing marker, so the presets have to come from the request's F values
    // and not from the field defaults.
    request(1, 5, 4);
    m_request.F1 = "Смена Б";
    m_request.F2 = "09Г2С";
    m_request.F3 = "1234567";
    TestDialog d;
    QCOMPARE(w<QPushButton>(&d, "bApplyMetka")->text(), QStringLiteral("ИЗМЕНИТЬ"));
    QCOMPARE(w<QLineEdit>(&d, "textParameterField1")->text(), QStringLiteral("Смена Б"));
    QCOMPARE(w<MyComboBox>(&d, "listParameterField2")->currentText(), QStringLiteral("09Г2С"));
    QCOMPARE(w<QDoubleSpinBox>(&d, "valueParameterField3")->value(), 1234567.0);
    // Applied unchanged, the same line goes back in place of marker 5.
    QVERIFY(root->write("metkaarchive.txt",
        "{\"ID\":\"4\"}\n{\"D\":\"15.12.2026\",\"F1\":\"Смена Б\",\"F2\":\"09Г2С\",\"F3\":"
        "\"1234567\",\"ID\":\"5\",\"T\":\"10:11:12\"}\n"));
    const QByteArray before = root->read("metkaarchive.txt");
    QTest::mouseClick(w<QPushButton>(&d, "bApplyMetka"), Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(root->read("metkaarchive.txt"), before);
}

void tst_addmetkadialog::replaceWithStaleValues()
{
    request(1, 5, 0);
    m_request.F2 = "удалённый пункт";
    m_request.F3 = "не число";
    // A minimum above zero makes the fallback visible: the unreadable text counts as 0, which the
    // limits then raise to 3.
    listUserField[2]->minValue = 3;
    TestDialog d;
    // Not among the items: the first item; no number: 0 within the limits.
    QCOMPARE(w<MyComboBox>(&d, "listParameterField2")->currentText(), QStringLiteral("Ст3"));
    QCOMPARE(w<QDoubleSpinBox>(&d, "valueParameterField3")->value(), 3.0);
}

void tst_addmetkadialog::applyLine_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray line
        = R"({"D":"15.12.2026","F1":"Смена А","F2":"Ст3","F3":"12","ID":"17","T":"10:11:12"})";
    // The "-" is a marker for no archive file at all, which an empty byte array could not tell
    // apart from an empty file.
    QTest::newRow("add to a missing archive") << 0 << QByteArray("-") << line + '\n';
    // The expected text has a line break after marker 16, so the new marker does not run on into
    // the unfinished line.
    QTest::newRow("add after a line without its LF")
        << 0 << QByteArray("{\"ID\":\"16\"}") << "{\"ID\":\"16\"}\n" + line + '\n';
    // The marker replaced is the middle one, which shows that the lines on both sides keep their
    // content and place.
    QTest::newRow("replace marker 17")
        << 1 << QByteArray("{\"ID\":\"16\"}\n{\"ID\":\"17\"}\n{\"ID\":\"18\"}\n")
        << "{\"ID\":\"16\"}\n" + line + "\n{\"ID\":\"18\"}\n";
}

void tst_addmetkadialog::applyLine()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, archive);
    QFETCH(QByteArray, expected);
    if (archive != "-")
        QVERIFY(root->write("metkaarchive.txt", archive));
    // The F values set next equal the presets of an added marker: the default text, the first list
    // item and 12. That is why one expected line serves both modes.
    request(mode, 17, 1);
    m_request.F1 = "Смена А";
    m_request.F2 = "Ст3";
    m_request.F3 = "12";
    TestDialog d;
    QTest::mouseClick(w<QPushButton>(&d, "bApplyMetka"), Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(root->read("metkaarchive.txt"), expected);
}

void tst_addmetkadialog::emptyTextStoresDefault()
{
    TestDialog d;
    w<QLineEdit>(&d, "textParameterField1")->clear();
    // The default text is read again when the marker is applied.
    listUserField[0]->defaultText = "Новая смена";
    QTest::mouseClick(w<QPushButton>(&d, "bApplyMetka"), Qt::LeftButton);
    QVERIFY2(d.lastLine().contains(R"("F1":"Новая смена")"), qPrintable(d.lastLine()));
    // Not trimmed otherwise.
    TestDialog e;
    // Two spaces are not an empty text, so the default does not replace them.
    w<QLineEdit>(&e, "textParameterField1")->setText("  ");
    QTest::mouseClick(w<QPushButton>(&e, "bApplyMetka"), Qt::LeftButton);
    QVERIFY(e.lastLine().contains(R"("F1":"  ")"));
}

void tst_addmetkadialog::keyboardText()
{
    TestDialog d;
    // Thirty letters against a limit of 23. The limit counts characters and not bytes: the 23 that
    // remain take 46 bytes in UTF-8.
    d.typed = QString(30, QChar(0x0436));
    auto* text = w<QLineEdit>(&d, "textParameterField1");
    QTest::mouseClick(text, Qt::LeftButton);
    QCOMPARE(d.shownToKeyboard, QStringList { "Смена А" });
    QCOMPARE(text->text(), QString(23, QChar(0x0436)));
    // The time and date lines never open it.
    QTest::mouseClick(w<QLineEdit>(&d, "currentTimeMetka"), Qt::LeftButton);
    QTest::mouseClick(w<QLineEdit>(&d, "currentDataMetka"), Qt::LeftButton);
    // Still the single opening from the text field, so the two clicks above added none.
    QCOMPARE(d.shownToKeyboard.size(), 1);
}

void tst_addmetkadialog::keyboardNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("value");
    QTest::newRow("whole number in the limits") << "4500" << 4500.0;
    QTest::newRow("seven digits") << "1234567" << 1234567.0;
    QTest::newRow("negative in the limits") << "-5" << -5.0;
    // A number outside the limits is dropped, not moved to the nearest limit: -6 leaves the old 12
    // and does not become -5.
    QTest::newRow("below the minimum") << "-6" << 12.0;
    QTest::newRow("above the maximum") << "100000000" << 12.0;
    // Fractions are refused as well, not rounded: 7.5 leaves 12, where rounding would have given
    // 8.
    QTest::newRow("fraction") << "7.5" << 12.0;
    QTest::newRow("no number") << "abc" << 12.0;
    // Cancelling hands back the old text, so it is handled like typing the same number again.
    QTest::newRow("cancelled: the old text") << "12" << 12.0;
}

void tst_addmetkadialog::keyboardNumber()
{
    QFETCH(QString, typed);
    QFETCH(double, value);
    TestDialog d;
    d.typed = typed;
    auto* box = w<QDoubleSpinBox>(&d, "valueParameterField3");
    // The click goes to the line edit inside the spin box, because that child receives mouse
    // presses on the number, not the box around it.
    QTest::mouseClick(box->findChild<QLineEdit*>(), Qt::LeftButton);
    QCOMPARE(d.shownToKeyboard.size(), 1);
    QCOMPARE(box->value(), value);
    // Applied even when the typed text was refused, so that the stored line is checked against the
    // value shown in the box.
    QTest::mouseClick(w<QPushButton>(&d, "bApplyMetka"), Qt::LeftButton);
    // Stored in full, never rounded to six digits.
    QVERIFY2(d.lastLine().contains(QStringLiteral("\"F3\":\"%1\"").arg(qint64(value))),
        qPrintable(d.lastLine()));
}

void tst_addmetkadialog::typeNoneEverywhere()
{
    for (Metka* f : qAsConst(listUserField))
        f->type = Metka::TypeNone;
    listUserField[1]->type = 7; // no such type: shown as none, no key
    TestDialog d;
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(
            w<QStackedWidget>(&d, "stackedWidgetField" + QString::number(n))->currentIndex(), 0);
    // Fields without a usable type add no key, so the line is left with only the date, the ID and
    // the time.
    QTest::mouseClick(w<QPushButton>(&d, "bApplyMetka"), Qt::LeftButton);
    QCOMPARE(d.lastLine(), QStringLiteral(R"({"D":"15.12.2026","ID":"17","T":"10:11:12"})"));
}

void tst_addmetkadialog::emptyListStoresEmptyText()
{
    // The field keeps its list type but has nothing to choose from. Unlike a field of type none,
    // it still writes its key, with an empty value.
    listUserField[1]->parameterList.clear();
    TestDialog d;
    QTest::mouseClick(w<QPushButton>(&d, "bApplyMetka"), Qt::LeftButton);
    QVERIFY(d.lastLine().contains(R"("F2":"")"));
}

void tst_addmetkadialog::cancelWritesNothing()
{
    QVERIFY(root->write("metkaarchive.txt", "{\"ID\":\"16\"}\n"));
    TestDialog d;
    QTest::mouseClick(w<QPushButton>(&d, "bCancelMetka"), Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(root->read("metkaarchive.txt"), QByteArray("{\"ID\":\"16\"}\n"));
}

void tst_addmetkadialog::failedWriteIsLogged()
{
    // Created before the dialog so that it is already capturing when the failed write is reported.
    LogCapture log;
    // Replace of a marker the archive does not hold: nothing written.
    QVERIFY(root->write("metkaarchive.txt", "{\"ID\":\"16\"}\n"));
    // Index 0 does name an existing line, but that line holds marker 16. With no marker 40 in the
    // archive, nothing may be overwritten.
    request(1, 40, 0);
    TestDialog d;
    QTest::mouseClick(w<QPushButton>(&d, "bApplyMetka"), Qt::LeftButton);
    // The dialog closes as accepted even though nothing was stored, so the result code does not
    // reveal the failure; the log entry does.
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(root->read("metkaarchive.txt"), QByteArray("{\"ID\":\"16\"}\n"));
    QVERIFY(log.contains(QStringLiteral("Ошибка записи в файл настроек приложения"), 8, 0));
}

// Every row's editor as drawn is 340 x 40 px, the number box's steps 40 x 40
// inside it, and the captions stand 16 px from the fields.
void tst_addmetkadialog::rowsAsTallAsTheirSteps()
{
    // The gallery's fields: text, list, number, text.
    listUserField[0]->name = "Смена";
    listUserField[1]->name = "Оператор";
    listUserField[2]->name = "Температура";
    listUserField[3]->type = Metka::TypeText;
    listUserField[3]->name = "Примечание";
    TestDialog d;
    d.show();
    // Sizes are measured only once the window is exposed, when the layout has been applied to the
    // widgets.
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    const QList<QWidget*> editors { w<QWidget>(&d, "textParameterField1"),
        w<QWidget>(&d, "listParameterField2"), w<QWidget>(&d, "valueParameterField3"),
        w<QWidget>(&d, "textParameterField4") };
    for (QWidget* editor : editors)
        QCOMPARE(editor->size(), QSize(340, 40));
    auto* number = w<QDoubleSpinBox>(&d, "valueParameterField3");
    // The option is filled by hand because the spin box's own initStyleOption() is protected. Both
    // steps are marked as enabled, whatever the current value is.
    QStyleOptionSpinBox option;
    option.initFrom(number);
    option.subControls = QStyle::SC_All;
    option.buttonSymbols = number->buttonSymbols();
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    for (QStyle::SubControl step : { QStyle::SC_SpinBoxDown, QStyle::SC_SpinBoxUp }) {
        const QRect r = number->style()->subControlRect(QStyle::CC_SpinBox, &option, step, number);
        QCOMPARE(r.size(), QSize(40, 40));
        QVERIFY(number->rect().contains(r));
    }
    const QList<QPair<const char*, QWidget*>> rows { { "labelTimeMetka",
                                                         w<QWidget>(&d, "currentTimeMetka") },
        { "labelDataMetka", w<QWidget>(&d, "currentDataMetka") },
        { "labelNameField1", editors.at(0) }, { "labelNameField2", editors.at(1) },
        { "labelNameField3", editors.at(2) }, { "labelNameField4", editors.at(3) } };
    // Starts above any gap expected in this dialog, so the first row replaces it and the loop ends
    // with the smallest gap of all the rows.
    int closest = 1000;
    for (const auto& row : rows) {
        const Pixels::Ink caption = Pixels::ink(w<QWidget>(&d, row.first));
        // Rejects a caption for which no drawn pixels were found, as its gap would be meaningless.
        QVERIFY(caption.right >= 0);
        // Counts the blank pixels between the caption's last drawn column and the field's left
        // edge: ink ending at 183 and a field starting at 200 give 200 - 183 - 1 = 16.
        closest = qMin(closest, Pixels::inWindow(row.second).left() - caption.right - 1);
    }
    QVERIFY2(
        closest >= 16, qPrintable(QStringLiteral("caption %1 px from its field").arg(closest)));
}
QTEST_MAIN(tst_addmetkadialog)
#include "tst_addmetkadialog.moc"
