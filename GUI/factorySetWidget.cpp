/*
 * Loads four factory values from systemOptions into the form and, on apply, puts them back and
 * writes the parameter file. The constructor copies the values under mSysOpt and fills the widgets
 * after releasing it. on_bApply_clicked() checks the level before it calls save(), which has no
 * check of its own, and the page closes after the save whether or not the file could be written.
 */
#include "GUI/factorySetWidget.h"

#include "Access/cExpertAccess.h"
#include "Access/checkPermission.h"
#include "Core/cRankedMutex.h"
#include "Core/cSystemOptions.h"
#include "Grafika/cCalendarFit.h"
#include "Settings/cFactoryParamsFile.h"
#include "ui_factorySetWidget.h"

#include <QCalendarWidget>
#include <QLineEdit>

namespace {

void selectIndex(QComboBox* combo, int index)
{
    // A stored value the combo does not offer leaves it without a selection.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

} // namespace

factorySetWidget::factorySetWidget(QWidget* parent)
    : cSettingsPage(parent, KeyboardTrigger::Press)
    , ui(new Ui::factorySetWidget)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("factorySettingsWidget"));

    int edition, serial, role;
    QDate made;
    {
        cRankedLocker locker(&mSysOpt);
        edition = systemOptions.TypeRavelstock;
        serial = systemOptions.SN;
        made = systemOptions.manufactureDate;
        role = systemOptions.TypeModbusRTU;
    }
    selectIndex(ui->comboTypeRavelstock, edition);
    ui->SN->setValue(serial); // clamped to 0..999999
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    ui->assemblyDate->setLocale(russian);
    ui->assemblyDate->calendarWidget()->setLocale(russian);
    cCalendarFit::fit(ui->assemblyDate->calendarWidget());
    if (made.isValid())
        ui->assemblyDate->setDate(made); // clamped to the field's range
    selectIndex(ui->comboModbusRTU, role);

    ui->comboModbusMaster->hide();
    ui->labelModbusMaster->hide();
    ui->comboModbusSlave->hide();
    ui->labelModbusSlave->hide();

    // The search is recursive, so it also finds the line edits that Qt places inside the number
    // and date fields.
    for (QLineEdit* field : findChildren<QLineEdit*>())
        watchTextField(field);
}

factorySetWidget::~factorySetWidget() = default;

void factorySetWidget::on_bApply_clicked()
{
    if (!checkPermission(cExpertAccess::levelFactory))
        return;
    save();
    emit back();
}

void factorySetWidget::on_bBack_clicked()
{
    emit back();
}

void factorySetWidget::save()
{
    int written;
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.SN = ui->SN->value();
        systemOptions.manufactureDate = ui->assemblyDate->date();
        systemOptions.TypeRavelstock = ui->comboTypeRavelstock->currentIndex();
        systemOptions.TypeModbusRTU = ui->comboModbusRTU->currentIndex();
        // Written under the same lock as the assignments, so the file gets the values just stored.
        // The result is reported only after the lock is released.
        written = cFactoryParamsFile::write(cFactoryParamsFile::path(), &systemOptions);
    }
    reportWrite(
        written, QStringLiteral("Ошибка записи в файл конфигурации") + cFactoryParamsFile::path());
}

void factorySetWidget::on_comboModbusMaster_currentIndexChanged(int index)
{
    QComboBox* slave = ui->comboModbusSlave;
    // Master item 1 takes the third item from the slave combo, any other item puts it back; the
    // count tests make a repeated call harmless. With slave item 2 selected, the selection first
    // moves to 1, then item 2 goes.
    if (index == 1) {
        if (slave->count() == 3) {
            if (slave->currentIndex() == 2)
                slave->setCurrentIndex(1);
            slave->removeItem(2);
        }
    } else if (slave->count() == 2) {
        slave->addItem(QStringLiteral("RS-485(RTU)"));
    }
}
