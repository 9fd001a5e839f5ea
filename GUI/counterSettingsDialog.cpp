/*
 * Edits one caller-owned counter record through a form. The constructor copies the record into the
 * controls and only the apply slot copies them back, so the record must outlive the dialog. A null
 * record leaves the form at its defaults, and apply then just closes.
 */
#include "GUI/counterSettingsDialog.h"
#include "ui_counterSettingsDialog.h"

#include "GUI/keyboard.h"
#include "Grafika/guiFunctions.h"

#include <QEvent>
#include <QLineEdit>

namespace {

// Indexed by delimCombo's position, so the combo's entries must keep this order: position 1 stands
// for 60 seconds.
const int timeUnits[] = { 1, 60, 3600 };

} // namespace

counterSettingsDialog::counterSettingsDialog(CounterStruct* record, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::counterSettingsDialog)
    , m_record(record)
{
    ui->setupUi(this);
    // The inner grid's fields stand in the column of the state picker above.
    alignCaptionColumns({ ui->gridLayout, ui->gridInner });
    ui->Unit->installEventFilter(this);
    ui->Name->installEventFilter(this);
    ui->Unit->setMaxLength(unitLength);
    ui->Name->setMaxLength(nameLength);
    if (!m_record)
        return;
    ui->timeEdit->setTime(m_record->fixationTime);
    ui->Unit->setText(m_record->unit.left(unitLength));
    ui->Name->setText(m_record->name.left(nameLength));
    // A unit outside the table, such as the record's default 0, matches nothing and leaves the
    // combo at its form setting, which apply then stores.
    for (int i = 0; i < 3; ++i) {
        if (timeUnits[i] == m_record->timeUnit)
            ui->delimCombo->setCurrentIndex(i);
    }
    ui->statusComboBox->setCurrentIndex(m_record->state ? 1 : 0);
    ui->needReset->setChecked(false);
}

counterSettingsDialog::~counterSettingsDialog() = default;

bool counterSettingsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease
        && qstrcmp(watched->metaObject()->className(), "QLineEdit") == 0
        && watched->property("enabled").toString() == QLatin1String("true"))
        keyboard::editField(static_cast<QLineEdit*>(watched), this);
    return QDialog::eventFilter(watched, event);
}

void counterSettingsDialog::on_applyButton_clicked()
{
    if (m_record) {
        m_record->state = ui->statusComboBox->currentIndex() != 0;
        m_record->fixationTime = ui->timeEdit->time();
        const int position = ui->delimCombo->currentIndex();
        if (position >= 0 && position < 3)
            m_record->timeUnit = timeUnits[position];
        m_record->unit = ui->Unit->text();
        m_record->name = ui->Name->text();
        m_record->resetRequest = ui->needReset->isChecked();
    }
    // close() rejects the dialog, so exec() returns the same code here as after
    // on_closeButton_clicked(); the caller has to look at the record.
    close();
}

void counterSettingsDialog::on_closeButton_clicked()
{
    close();
}
