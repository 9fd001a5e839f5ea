/*
 * Turns a marker request into up to four field editors and their contents back into one marker
 * line. The constructor collects each row's widgets, fill() opens the page for the field's type
 * and sets its start value, and Apply looks at the open page to know which editor to read. The
 * page numbers of the stacks must therefore equal the Metka type numbers. The keyboard filter
 * covers the plain text lines and the lines inside the number boxes alike.
 */
#include "GUI/addMetkaDialog.h"

#include "Core/Metka.h"
#include "Core/cLogger.h"
#include "Core/registry.h"
#include "Core/tChangeParameterMetka.h"
#include "GUI/keyboard.h"
#include "Grafika/Models/cMarkerRules.h"
#include "Settings/cMetkaArchiveFile.h"
#include "ui_addMetkaDialog.h"

#include <QDoubleSpinBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>

#include <cmath>

namespace {
// Cuts what is typed on the keyboard; default and stored texts are put into the row without this
// cut.
constexpr int maxTextLength = 23;
constexpr int rowCount = 4;

QString storedValue(const tChangeParameterMetka& r, int n)
{
    switch (n) {
    case 1:
        return r.F1;
    case 2:
        return r.F2;
    case 3:
        return r.F3;
    default:
        return r.F4;
    }
}
} // namespace

addMetkaDialog::addMetkaDialog(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::addMetkaDialog)
{
    ui->setupUi(this);
    // Widgets are found by name plus row number, such as textParameterField2. fill() and Apply use
    // the pointers unchecked, so the form must keep all five names for rows 1 to 4.
    for (int n = 1; n <= rowCount; ++n) {
        const QString d = QString::number(n);
        Row row;
        row.name = findChild<QLabel*>(QStringLiteral("labelNameField") + d);
        row.stack = findChild<QStackedWidget*>(QStringLiteral("stackedWidgetField") + d);
        row.text = findChild<QLineEdit*>(QStringLiteral("textParameterField") + d);
        row.list = findChild<MyComboBox*>(QStringLiteral("listParameterField") + d);
        row.value = findChild<QDoubleSpinBox*>(QStringLiteral("valueParameterField") + d);
        m_rows.append(row);
    }

    // Without a request the dialog still opens on default values, with Apply disabled below.
    const tChangeParameterMetka request = metkaData ? *metkaData : tChangeParameterMetka();
    const bool replace = request.mode != tChangeParameterMetka::Append;
    ui->labelNameDialog->setText(
        QStringLiteral("НАСТРОЙКА МЕТКИ № ") + QString::number(request.ID));
    ui->currentTimeMetka->setText(request.time);
    ui->currentDataMetka->setText(request.date);
    ui->currentTimeMetka->setEnabled(false);
    ui->currentDataMetka->setEnabled(false);
    ui->bApplyMetka->setText(replace ? QStringLiteral("ИЗМЕНИТЬ") : QStringLiteral("ДОБАВИТЬ"));
    if (!metkaData)
        ui->bApplyMetka->setEnabled(false);

    // A missing field comes back as null, and fill() then shows the empty page for that row.
    for (int n = 1; n <= rowCount; ++n)
        fill(n, listUserField.value(n - 1), replace, storedValue(request, n));

    // The search goes through all levels, so it also finds the line edit inside each number box.
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        edit->installEventFilter(this);
}

addMetkaDialog::~addMetkaDialog() = default;

void addMetkaDialog::fill(int n, const Metka* field, bool replace, const QString& stored)
{
    const Row& row = m_rows.at(n - 1);
    if (!field) {
        row.stack->setCurrentIndex(Metka::TypeNone);
        return;
    }
    row.name->setText(field->name);
    // An unknown type opens the empty page, so Apply takes no value from that row.
    const bool known = field->type >= Metka::TypeNone && field->type <= Metka::TypeNumber;
    row.stack->setCurrentIndex(known ? field->type : Metka::TypeNone);
    switch (field->type) {
    case Metka::TypeText:
        row.text->setText(replace ? stored : field->defaultText);
        break;
    case Metka::TypeList: {
        row.list->clear();
        row.list->addItems(field->parameterList);
        // A stored text that has left the list gives -1 and falls back to the first entry; in a
        // list of three, the third gives 2.
        const int at = replace ? field->parameterList.indexOf(stored) : 0;
        row.list->setCurrentIndex(at >= 0 ? at : 0);
        break;
    }
    case Metka::TypeNumber:
        // The range goes first because setValue() clamps to the range in force: with Qt's stock 0
        // to 99.99, a value of 500 would turn into 99.99 before limits up to 1000 arrived. A
        // stored text that is no number reads as 0 and is clamped likewise.
        row.value->setRange(field->minValue, field->maxValue);
        row.value->setValue(replace ? stored.toDouble() : field->defaultValue);
        break;
    default:
        break;
    }
}

void addMetkaDialog::on_bApplyMetka_clicked()
{
    if (!metkaData)
        return;
    // Keyed by row number, with no entry for an empty row: a text in row 1 and a number in row 3
    // give keys 1 and 3.
    QMap<int, QString> values;
    for (int n = 1; n <= rowCount; ++n) {
        const Row& row = m_rows.at(n - 1);
        switch (row.stack->currentIndex()) {
        case Metka::TypeText: {
            QString text = row.text->text();
            // An emptied text becomes the field's default, also when a stored marker is being
            // replaced.
            if (text.isEmpty()) {
                const Metka* field = listUserField.value(n - 1);
                text = field ? field->defaultText : QString();
            }
            values.insert(n, text);
            break;
        }
        case Metka::TypeList:
            values.insert(n, row.list->currentText());
            break;
        case Metka::TypeNumber:
            values.insert(n, cMarkerRules::numberText(row.value->value()));
            break;
        default:
            break;
        }
    }
    m_lastLine = cMarkerRules::markerLine(metkaData->ID, metkaData->time, metkaData->date, values);
    if (cMetkaArchiveFile::write(cMetkaArchiveFile::path(), m_lastLine, metkaData) != 0 && myLogger)
        myLogger->addMess(QStringLiteral("Ошибка записи в файл настроек приложения"),
            cLogger::KindError, cLogger::CategoryFailure);
    accept();
}

void addMetkaDialog::on_bCancelMetka_clicked()
{
    reject();
}

QString addMetkaDialog::typeText(const QString& old)
{
    keyboard::olderprop = old;
    keyboard kb(this);
    kb.exec();
    return keyboard::getcustomstring();
}

bool addMetkaDialog::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease
        && QLatin1String(object->metaObject()->className()) == QLatin1String("QLineEdit")
        && object->property("enabled").toString() == QLatin1String("true")) {
        auto* edit = static_cast<QLineEdit*>(object);
        const QString typed = typeText(edit->text());
        // The inner line of a number box has the box as its parent; any other line edit takes the
        // plain text branch.
        if (auto* box = qobject_cast<QDoubleSpinBox*>(edit->parent())) {
            bool ok = false;
            const double v = box->locale().toDouble(typed.trimmed(), &ok);
            // With limits 0 to 100, "12" is taken, while "7.5" fails the floor test and "120" the
            // maximum; after a refusal the line shows the box's present value again.
            if (ok && std::floor(v) == v && v >= box->minimum() && v <= box->maximum())
                box->setValue(v);
            else
                edit->setText(box->textFromValue(box->value()));
        } else {
            edit->setText(typed.left(maxTextLength));
        }
    }
    return QDialog::eventFilter(object, event);
}
