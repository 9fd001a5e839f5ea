/*
 * Loads one setpoint into a form, writes the form back, or deletes the setpoint. The constructor
 * fills the combo boxes first, then copies the setpoint into a JSON record under its lock and sets
 * the fields from that copy. Saving goes the other way: the form is written into the live
 * setpoint, which is packed again for the PC, and then the options file is written. Saving and
 * deleting share m_index, the position in listUstavok, and each checks the permission before
 * changing anything.
 */
#include "GUI/ustavkaSettingsDialog.h"

#include "Channels/cChannelNumbering.h"
#include "Channels/cListChanges.h"
#include "ui_ustavkaSettingsDialog.h"

#include "Channels/Ustavka.h"
#include "Channels/cChannelLists.h"
#include "Channels/cRelay.h"
#include "CommunicatePC/cPcLinkCodec.h"
#include "Core/cLogger.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "Grafika/guiFunctions.h"
#include "Settings/cAppOptionsFile.h"
#include "Settings/cAppRecords.h"

#include "Grafika/cMessageBox.h"
#include <QGridLayout>
#include <QJsonDocument>
#include <QLabel>

namespace {

const QColor frameColour(14, 210, 226);

} // namespace

ustavkaSettingsDialog::ustavkaSettingsDialog(int index, QWidget* parent)
    : cSettingsDialogFrame(QStringLiteral("НАСТРОЙКИ УСТАВКИ"), parent)
    , ui(new Ui::ustavkaSettingsDialog)
    , m_index(index)
{
    setUpForm(ui.get());
    sideCaption()->setText(QStringLiteral("НАСТРОЙКИ\nУСТАВКИ"));
    titleLabel()->setObjectName(QStringLiteral("labelNumUsatvka"));
    titleLabel()->setText(QStringLiteral("УСТАВКА #1"));
    DateUpdate();
    ui->bDeleteUstavka->setColorText(frameColour);
    ui->bDeleteUstavka->setColorBg(QColor(240, 240, 240));
    // The two frames hold grids of their own below the first rows.
    alignCaptionColumns({ ui->gridUstavka, ui->grid_frameNoPID, ui->grid_framePID });

    ui->ustavkaChannel->clear();
    // The false passed here must match the one given to both index conversions, in the constructor
    // and in saveParam; otherwise a row would stand for a different channel.
    ui->ustavkaChannel->addItems(cChannelNumbering::formChannelsList(systemOptions, false));
    ui->reley->clear();
    ui->reley->addItem(QStringLiteral("НЕТ"));
    {
        // Released before mListUstvok is taken, so the constructor does not hold the two list
        // locks together.
        cRankedLocker lock(&mListRelay);
        for (int i = 0; i < listRelays.size(); ++i) {
            if (listRelays.at(i)->enable)
                ui->reley->addItem(QStringLiteral("Выход ") + QString::number(i + 1));
        }
    }

    QJsonObject u;
    {
        cRankedLocker lock(&mListUstvok);
        // Index 5 with three setpoints becomes 2. An empty list gives -1, which stays in m_index
        // and makes saveParam return false.
        if (m_index >= listUstavok.size())
            m_index = listUstavok.size() - 1;
        if (m_index < 0)
            return; // no setpoint: the design values stay
        // Packing under the lock gives a private copy, so the widgets below are filled without
        // holding the list.
        u = cAppRecords::packUstavka(*listUstavok.at(m_index));
    }
    ui->ustavkaVol->setValue(u.value("StateHiValue").toDouble());
    ui->gisterezis->setValue(u.value("lowHisteresis").toDouble());
    const int channel = u.value("UstavkaChannel").toInt();
    const auto kind = InputTypes(u.value("ChannelType").toInt());
    ui->ustavkaChannel->setCurrentIndex(kind == TypeNone || channel < 0
            ? 0
            : systemOptions.getComboIndexFromChannelIndex(channel, kind, false));
    const int mode = u.value("TypeFix").toInt();
    ui->typeFix->setCurrentIndex(mode);
    // Called directly because setCurrentIndex signals only a change: if the box already stood at
    // this mode, the frames would not be switched.
    on_typeFix_currentIndexChanged(mode);
    ui->identifikator->setText(u.value("Identifikator").toString());
    titleLabel()->setText(QStringLiteral("УСТАВКА #") + QString::number(m_index + 1));
    // Item k is relay k - 1: the enabled relays are the front of the list.
    // A relay on an absent module has no item.
    const int relay = u.value("numRelayUp").toInt();
    // Relay 2 selects item 3. If the box holds only three items, nothing is selected (-1); a
    // negative relay selects item 0, "НЕТ".
    ui->reley->setCurrentIndex(relay < 0 ? 0 : (relay + 1 < ui->reley->count() ? relay + 1 : -1));
    ui->messageOn->setText(u.value("MessInHigh").toString());
    ui->messageOff->setText(u.value("MessNormHigh").toString());
    ui->kvitir->setCurrentIndex(u.value("KvitirUp").toBool() ? 1 : 0);
    // Stored in milliseconds, shown in seconds: 1500 appears as 1.5, and saveParam multiplies by
    // 1000 again.
    ui->ustavkaTimer->setValue(u.value("TimeUpdate").toDouble() / 1000.0);
    ui->Kp->setValue(u.value("Kp").toDouble());
    ui->Ki->setValue(u.value("Ki").toDouble());
    ui->Kd->setValue(u.value("Kd").toDouble());
    ui->dT->setValue(u.value("dT").toDouble());
}

ustavkaSettingsDialog::~ustavkaSettingsDialog() = default;

void ustavkaSettingsDialog::on_typeFix_currentIndexChanged(int mode)
{
    ui->framePID->setVisible(mode == Ustavka::FixPID);
    ui->frameNoPID->setVisible(mode != Ustavka::FixPID);
}

bool ustavkaSettingsDialog::saveParam()
{
    const QPair<InputTypes, int> channel = systemOptions.getChannelIdentifierFromChannelList(
        ui->ustavkaChannel->currentIndex(), false);
    const int item = ui->reley->currentIndex();
    // Reverses the item shift: item 3 is relay 2. Both "НЕТ" and an empty selection give -1.
    const int relay = item > 0 ? item - 1 : -1;
    // Held from the index check to the last write, so the list cannot change between finding the
    // setpoint and filling it in.
    cRankedLocker lock(&mListUstvok);
    if (m_index < 0 || m_index >= listUstavok.size())
        return false;
    Ustavka* u = listUstavok.at(m_index);
    u->messOn = ui->messageOn->text();
    u->messOff = ui->messageOff->text();
    u->kvitir = ui->kvitir->currentIndex() != 0;
    u->setTimeUpdate(float(ui->ustavkaTimer->value() * 1000));
    u->setPID(float(ui->Kp->value()), float(ui->Ki->value()), float(ui->Kd->value()),
        float(ui->dT->value()));
    // A box index outside FixAbove to FixPID, such as -1 for no selection, leaves the setpoint's
    // present mode in place.
    const int mode = ui->typeFix->currentIndex();
    u->setUstavka(ui->identifikator->text(), channel.second, channel.first,
        mode >= Ustavka::FixAbove && mode <= Ustavka::FixPID ? Ustavka::TypeFixEnum(mode)
                                                             : u->getTypeFix(),
        ui->ustavkaVol->value(), ui->gisterezis->value(), relay);
    return true;
}

void ustavkaSettingsDialog::showRefusal(const QString& title, const QString& text)
{
    cMessageBox::information(this, title, text, QMessageBox::Ok);
}

// The order matters: the record is packed only after saveParam succeeded, so the PC receives what
// the setpoint now holds rather than the raw form. On refusal nothing is sent or written and the
// dialog stays open.
void ustavkaSettingsDialog::saveObject()
{
    if (!services().permission(cExpertAccess::RightSetpoints))
        return;
    if (!saveParam()) {
        showRefusal(QStringLiteral("Ошибка настроек уставки"),
            QStringLiteral("Настройки не были применены, т.к. уставка не найдена!"));
        return;
    }
    startCloseDelay(1000);
    QJsonObject record;
    {
        // A second, separate locking, since saveParam released its own on return; it covers only
        // the packing, not the sending or the file write.
        cRankedLocker lock(&mListUstvok);
        record = cAppRecords::packUstavka(m_index);
    }
    QByteArray message = cPcLinkCodec::message("UstavkaSettings", qint32(m_index),
        QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
    services().sendToPc(message);
    writeFile();
}

void ustavkaSettingsDialog::on_bDeleteUstavka_clicked()
{
    if (!services().permission(cExpertAccess::RightSetpoints))
        return;
    // Switched off first, so its relay is released; references by position
    // to later setpoints move up. A setpoint the PC removed meanwhile sends
    // nothing.
    if (!cListChanges::removeSetpoint(m_index)) {
        close();
        return;
    }
    // Carries the position the setpoint had before removal; m_index is not adjusted afterwards, as
    // the dialog closes.
    QByteArray message = cPcLinkCodec::message("DeleteUstavka", qint32(m_index));
    services().sendToPc(message);
    writeFile();
    close();
}

// Shared by saving and deleting, and called after the list has changed, so the file takes up the
// new state. A failure is logged with the path and does not undo the change.
void ustavkaSettingsDialog::writeFile()
{
    const QString path = cAppOptionsFile::path();
    if (cAppOptionsFile::write(path) != 0)
        services().log(QStringLiteral("Ошибка записи в файл настроек приложения") + path,
            cLogger::KindError, cLogger::CategoryFailure);
}
