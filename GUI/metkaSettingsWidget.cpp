/*
 * Edits one marker field through the page's controls and leaves the field itself alone until the
 * apply button is pressed. The constructor copies the field into the controls; the list buttons
 * then work on the list widget and on the parameter edit, which follows the selected entry through
 * the list's text signal. Applying checks the name, asks before a type change erases a filled
 * archive, rewrites the field under mListMetka, saves the options file and sends that file's
 * content to the PC. An index outside listUserField leaves the page without a field, and applying
 * then does nothing.
 */
#include "GUI/metkaSettingsWidget.h"
#include "Core/cLogCategories.h"

#include "Access/checkPermission.h"
#include "CommunicatePC/cMenuMessages.h"
#include "Core/Metka.h"
#include "Core/registry.h"
#include "Core/tChangeParameterMetka.h"
#include "Settings/cMetkaArchiveFile.h"
#include "Settings/cMetkaOptionsFile.h"
#include "ui_metkaSettingsWidget.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {
constexpr int maxTextLength = 23;
constexpr int maxListLength = 200;
const QString errorTitle = QStringLiteral("ОШИБКА!");
const QString emptyList = QStringLiteral("Список пуст.");
const QString noParameter = QStringLiteral("Не указано название параметра.");
} // namespace

metkaSettingsWidget::metkaSettingsWidget(QWidget* parent, int index)
    : cSettingsPage(parent, KeyboardTrigger::Release)
    , ui(new Ui::metkaSettingsWidget)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("metkaSettingsWidget"));

    if (index >= 0 && index < listUserField.size()) {
        indexUserField = index;
        const Metka* f = listUserField.at(index);
        // The stored type is kept, not the shown one: a type outside the shown range is displayed
        // as 0, and applying that 0 still counts as a change of type.
        oldTypeUserField = f->type;
        // A type no page shows (from a settings file) reads as none.
        const int shown = f->type >= Metka::TypeNone && f->type <= Metka::TypeNumber ? f->type : 0;
        ui->comboTypeUserField->setCurrentIndex(shown);
        ui->stackedWidgetUserField->setCurrentIndex(shown);
        ui->nameUserField->setText(f->name);
        ui->defaultValueParameterText->setText(f->defaultText);
        ui->listWidgetParameterList->addItems(f->parameterList);
        // Minimum and maximum go in before the default, because setting the default runs the slot
        // that clamps it to whatever bounds the boxes hold at that moment.
        ui->minValueParameterValue->setValue(f->minValue);
        ui->maxValueParameterValue->setValue(f->maxValue);
        ui->defaultValueParameterValue->setValue(f->defaultValue);
    } else {
        ui->bApplyMetkaSettings->setEnabled(false);
    }

    for (QLineEdit* edit : findChildren<QLineEdit*>())
        watchTextField(edit);
    // Setting the limit also cuts text already in the edit, so a longer name loaded above is
    // shortened to 23 characters and applied that way.
    ui->nameUserField->setMaxLength(maxTextLength);
    ui->nameParameterList->setMaxLength(maxTextLength);

    if (oldTypeUserField == Metka::TypeList && ui->listWidgetParameterList->count() > 0)
        ui->listWidgetParameterList->setCurrentRow(0);
}

metkaSettingsWidget::~metkaSettingsWidget() = default;

void metkaSettingsWidget::setDefaultDataUserField(Metka* field)
{
    if (field)
        field->resetToDefaults();
}

Metka* metkaSettingsWidget::field() const
{
    return listUserField.value(indexUserField);
}

bool metkaSettingsWidget::calculationSizeList()
{
    // The edit's text counts as if already added: entries of 185 characters pass with 15 more and
    // fail with 16.
    int length = ui->nameParameterList->text().size();
    for (int i = 0; i < ui->listWidgetParameterList->count(); ++i)
        length += ui->listWidgetParameterList->item(i)->text().size();
    return length <= maxListLength;
}

void metkaSettingsWidget::on_bBackMetkaSettings_clicked()
{
    emit back();
}

void metkaSettingsWidget::on_comboTypeUserField_currentIndexChanged(int index)
{
    // One numbering serves the combo box, the stacked pages and Metka's types, since applying
    // stores the combo index as the type; reordering one means reordering all.
    ui->stackedWidgetUserField->setCurrentIndex(index);
}

void metkaSettingsWidget::on_listWidgetParameterList_currentTextChanged(const QString& currentText)
{
    // A change of the current entry lands here, also when a button removes or inserts one. Text
    // typed into the edit is then replaced, and an emptied list clears it.
    ui->nameParameterList->setText(currentText);
}

void metkaSettingsWidget::listError(const QString& text)
{
    showInformation(errorTitle, text);
}

void metkaSettingsWidget::insertEntry(int row)
{
    QListWidget* list = ui->listWidgetParameterList;
    list->insertItem(row, ui->nameParameterList->text());
    list->setCurrentRow(row);
}

void metkaSettingsWidget::on_bAddParameterList_clicked()
{
    const QString text = ui->nameParameterList->text();
    if (text.isEmpty())
        return listError(noParameter);
    if (text.size() > maxTextLength)
        return listError(QStringLiteral("Текстовая строка до 23-х символов"));
    if (!calculationSizeList())
        return listError(QStringLiteral("Суммарная длина элементов списка - до 200 символов"));
    // The new entry goes below the selected one; without a selection currentRow() is -1, so it
    // goes to row 0.
    insertEntry(ui->listWidgetParameterList->currentRow() + 1);
}

void metkaSettingsWidget::on_bChangeParameterList_clicked()
{
    QListWidget* list = ui->listWidgetParameterList;
    if (list->count() == 0)
        return listError(emptyList);
    if (ui->nameParameterList->text().isEmpty())
        return listError(noParameter);
    if (QListWidgetItem* item = list->currentItem())
        item->setText(ui->nameParameterList->text());
}

void metkaSettingsWidget::on_bDeleteParameterList_clicked()
{
    QListWidget* list = ui->listWidgetParameterList;
    if (list->count() == 0)
        return listError(emptyList);
    const int row = list->currentRow();
    if (row >= 0)
        delete list->takeItem(row);
}

void metkaSettingsWidget::on_bUpParameterList_clicked()
{
    QListWidget* list = ui->listWidgetParameterList;
    if (list->count() == 0)
        return listError(emptyList);
    const int row = list->currentRow();
    if (row <= 0)
        return listError(QStringLiteral("Указанный параметр находится в начале списка."));
    // The parameter field's text goes up (the entry's own unless edited).
    const QString text = ui->nameParameterList->text();
    // Taking the entry out moves the selection, and its signal overwrites the edit, so the text
    // had to be read before. In A, B, C with C selected, C leaves row 2 and returns at row 1: A,
    // C, B.
    delete list->takeItem(row);
    list->insertItem(row - 1, text);
    list->setCurrentRow(row - 1);
}

void metkaSettingsWidget::on_bDownParameterList_clicked()
{
    QListWidget* list = ui->listWidgetParameterList;
    if (list->count() == 0)
        return listError(emptyList);
    const int row = list->currentRow();
    if (row == list->count() - 1)
        return listError(QStringLiteral("Указанный параметр находится в конце списка."));
    if (row < 0)
        return;
    const QString text = ui->nameParameterList->text();
    delete list->takeItem(row);
    // The row is counted after the removal: moving A down in A, B, C first leaves B, C, and
    // inserting at row 1 gives B, A, C.
    list->insertItem(row + 1, text);
    list->setCurrentRow(row + 1);
}

void metkaSettingsWidget::on_defaultValueParameterValue_valueChanged(double value)
{
    QDoubleSpinBox* box = ui->defaultValueParameterValue;
    const double low = ui->minValueParameterValue->value();
    const double high = ui->maxValueParameterValue->value();
    // One correction only: with the minimum above the maximum the two rules
    // would otherwise undo each other without end.
    const QSignalBlocker blocker(box);
    if (value < low)
        box->setValue(low);
    else if (value > high)
        box->setValue(high);
}

void metkaSettingsWidget::on_bApplyMetkaSettings_clicked()
{
    if (!checkPermission(cExpertAccess::RightSystem))
        return;
    Metka* f = field();
    if (!f)
        return;
    // The name first: a refused apply must not have erased the archive.
    if (ui->nameUserField->text().isEmpty()) {
        showInformation(errorTitle, QStringLiteral("Не указано название поля."));
        return;
    }
    const int type = ui->comboTypeUserField->currentIndex();
    const QString archive = cMetkaArchiveFile::path();
    // A missing file has size 0, so without an archive the type changes without a question. A
    // refusal returns before anything is altered.
    if (type != oldTypeUserField && QFileInfo(archive).size() > 0) {
        if (!askQuestion(QStringLiteral("Внимание!"),
                QStringLiteral("Изменение типа поля приведет к удалению всего архива.\nЖелаете "
                               "изменить тип поля?")))
            return;
        tChangeParameterMetka clear;
        clear.mode = tChangeParameterMetka::Clear;
        if (cMetkaArchiveFile::write(archive, QString(), &clear) != cMetkaArchiveFile::Done)
            qCDebug(lcGui) << "Marker fields: the marker archive could not be erased";
    }

    {
        cRankedLocker locker(&mListMetka);
        // The reset must come before the type and the values, or it would wipe them. The list case
        // also appends to parameterList, which has to be empty or the old entries would stay in
        // front.
        setDefaultDataUserField(f);
        f->type = type;
        switch (type) {
        case Metka::TypeText:
            f->name = ui->nameUserField->text();
            f->defaultText = ui->defaultValueParameterText->text();
            break;
        case Metka::TypeList:
            f->name = ui->nameUserField->text();
            for (int i = 0; i < ui->listWidgetParameterList->count(); ++i)
                f->parameterList << ui->listWidgetParameterList->item(i)->text();
            break;
        case Metka::TypeNumber:
            f->name = ui->nameUserField->text();
            f->defaultValue = ui->defaultValueParameterValue->value();
            f->minValue = ui->minValueParameterValue->value();
            f->maxValue = ui->maxValueParameterValue->value();
            break;
        // Type none stores no name, so the field keeps its reset name whatever the edit holds.
        default:
            break;
        }
    }
    reportWrite(cMetkaOptionsFile::write(cMetkaOptionsFile::path()),
        QStringLiteral("Ошибка записи в файл настроек приложения"));
    sendSettings();
}

void metkaSettingsWidget::sendSettings()
{
    QByteArray content;
    bool read = false;
    {
        // The file is read back, so the PC gets what is on disk. The lock is released before
        // sending, and a file that cannot be opened is reported with read false and empty content.
        cRankedLocker locker(&mListMetka);
        QFile file(cMetkaOptionsFile::path());
        if (file.open(QIODevice::ReadOnly)) {
            content = file.readAll();
            read = true;
        }
    }
    sendToPc(cMenuMessages::metkaSettings(read, content));
}
