/*
 * Lets the user edit a list of connection entries (address, serial number, name) in a table,
 * backed by an IpAddress object that the caller passes in. Adding and deleting change the table
 * and that object at once, while moving a row changes only the table. Apply therefore rebuilds the
 * object from the table in its visible order and then writes it; Cancel reads it again through
 * ReadIp before rejecting. The IpAddress methods report failure as a non-empty message, which is
 * shown in a box.
 */
#include "GUI/ListIpAddressDialog.h"

#include "Drivers/cClockTimer.h"
#include "Settings/IpAddress.h"
#include "ui_ListIpAddressDialog.h"

#include "Grafika/cMessageBox.h"
#include <QTimer>

ListIpAddressDialog::ListIpAddressDialog(QWidget* parent, IpAddress* list)
    : QDialog(parent)
    , ui(new Ui::ListIpAddressDialog)
    , m_list(list)
{
    ui->setupUi(this);
    // Without a list there is nothing to edit, so the dialog closes itself shortly after; the
    // slots still check m_list because they are already connected.
    if (!m_list) {
        cClockTimer::singleShot(5, this, [this] { close(); });
        return;
    }
    if (m_list->ListIsEmpty()) {
        // Read now; a failure is told once the dialog is up.
        const QString message = m_list->ReadIp();
        if (!message.isEmpty())
            QTimer::singleShot(0, this, [this, message] { showError(message); });
    }
    // The table is filled from a timer, after the read above, so it shows what that read brought
    // in.
    cClockTimer::singleShot(10, this, [this] { FillingListIp(); });
}

ListIpAddressDialog::~ListIpAddressDialog() = default;

void ListIpAddressDialog::showError(const QString& text)
{
    cMessageBox::information(this, QStringLiteral("ОШИБКА!"), text);
}

QString ListIpAddressDialog::cellText(int row, int column) const
{
    // item() gives null for a cell that was never set; such a cell counts as empty text.
    const QTableWidgetItem* item = ui->listIp->item(row, column);
    return item ? item->text() : QString();
}

void ListIpAddressDialog::appendRow(const QString& ip, const QString& serial, const QString& name)
{
    const int row = ui->listIp->rowCount();
    ui->listIp->insertRow(row);
    ui->listIp->setItem(row, 0, new QTableWidgetItem(ip));
    ui->listIp->setItem(row, 1, new QTableWidgetItem(serial));
    ui->listIp->setItem(row, 2, new QTableWidgetItem(name));
}

void ListIpAddressDialog::FillingListIp()
{
    if (!m_list)
        return;
    for (const IpParameter& p : m_list->GetListIp())
        appendRow(p.ip, p.serial, p.name);
    // With 4 entries this selects row 3, the last one.
    if (ui->listIp->rowCount() > 0)
        ui->listIp->selectRow(ui->listIp->rowCount() - 1);
}

void ListIpAddressDialog::SwapRowIp(int first, int second)
{
    for (int column = 0; column < 3; ++column) {
        // Both texts are copied before either cell is set, because setItem deletes the item it
        // replaces.
        const QString a = cellText(first, column);
        const QString b = cellText(second, column);
        ui->listIp->setItem(first, column, new QTableWidgetItem(b));
        ui->listIp->setItem(second, column, new QTableWidgetItem(a));
    }
    // The selection follows the moved entry, so repeated presses keep moving the same one: from
    // row 3, up gives SwapRowIp(3, 2) and row 2 is selected.
    ui->listIp->selectRow(second);
}

void ListIpAddressDialog::ReadListIp()
{
    const QString message = m_list->ReadIp();
    if (!message.isEmpty())
        showError(message);
}

void ListIpAddressDialog::WriteListIp()
{
    const QString message = m_list->WriteIp();
    if (!message.isEmpty())
        showError(message);
}

void ListIpAddressDialog::on_bAdd_clicked()
{
    if (!m_list)
        return;
    const IpParameter entry(
        ui->ipAddress->text(), ui->serialNumber->text(), ui->nameConnect->text());
    // Checked before anything changes, so a refused entry leaves table and list as they were.
    const QString refused = m_list->MatchCorrectData(entry);
    if (!refused.isEmpty()) {
        showError(refused);
        return;
    }
    appendRow(entry.ip, entry.serial, entry.name);
    ui->listIp->selectRow(ui->listIp->rowCount() - 1);
    m_list->AddIp(entry);
}

void ListIpAddressDialog::on_bDelete_clicked()
{
    // currentRow() is -1 when no row is current.
    const int row = ui->listIp->currentRow();
    if (!m_list || m_list->ListIsEmpty() || row < 0)
        return;
    ui->listIp->removeRow(row);
    // After a move the row and the list's entry at its place may differ;
    // the next apply makes them one again.
    m_list->DeleteIp(row);
}

void ListIpAddressDialog::on_bShiftUp_clicked()
{
    const int row = ui->listIp->currentRow();
    if (row < 0)
        return;
    if (row == 0) {
        showError(QStringLiteral("Указанный параметр находится в начале списка."));
        return;
    }
    SwapRowIp(row, row - 1);
}

void ListIpAddressDialog::on_bShiftDown_clicked()
{
    const int row = ui->listIp->currentRow();
    if (row < 0)
        return;
    if (row == ui->listIp->rowCount() - 1) {
        showError(QStringLiteral("Указанный параметр находится в конце списка."));
        return;
    }
    SwapRowIp(row, row + 1);
}

void ListIpAddressDialog::on_bApply_clicked()
{
    if (!m_list)
        return;
    m_list->ClearListIp();
    for (int row = 0; row < ui->listIp->rowCount(); ++row) {
        const IpParameter entry(cellText(row, 0), cellText(row, 1), cellText(row, 2));
        // Compared with the rows already added in this loop, since the list was just cleared.
        if (!m_list->MatchCountIp(entry.ip).isEmpty()) {
            showError(IpAddress::duplicateMessage());
            return;
        }
        m_list->AddIp(entry);
    }
    WriteListIp();
    accept();
}

void ListIpAddressDialog::on_bCancel_clicked()
{
    if (m_list)
        ReadListIp();
    reject();
}
