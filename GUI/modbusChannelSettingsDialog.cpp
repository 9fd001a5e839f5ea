/*
 * Joins one Modbus channel to the shared settings frame. modbusKind() gives the frame the titles,
 * the settings file and the pack and unpack steps, while the dialog adds the editing page. The
 * constructor sets up the form first and builds the page only if a channel was bound; kindCheck()
 * and applyForm() then work through that page.
 */
#include "GUI/modbusChannelSettingsDialog.h"
#include "ui_modbusChannelSettingsDialog.h"

#include "Channels/cMb_channel.h"
#include "GUI/ModbusChannelsSettings.h"
#include "Settings/cAppOptionsFile.h"
#include "Settings/cModbusChannelRecord.h"

namespace {

cSettingsDialogFrame::Kind modbusKind()
{
    cSettingsDialogFrame::Kind k;
    k.kind = TypeModbus;
    k.titlePrefix = QStringLiteral("MODBUS КАНАЛ #");
    k.allTitle = QStringLiteral("MODBUS КАНАЛ");
    k.settingsFile = cAppOptionsFile::path();
    k.failureText = QStringLiteral("Ошибка записи в файл настроек приложения");
    k.writeFile = [](const QString& path) { return cAppOptionsFile::write(path); };
    // An object that is no cMb_channel packs to an empty record, and unpack below returns false
    // for it.
    k.pack = [](cParrentChannel& c) {
        auto* mb = dynamic_cast<cMb_channel*>(&c);
        return mb ? cModbusChannelRecord::pack(*mb) : QJsonObject();
    };
    k.unpack = [](cParrentChannel& c, const QJsonObject& record) {
        auto* mb = dynamic_cast<cMb_channel*>(&c);
        return mb && cModbusChannelRecord::unpack(*mb, record);
    };
    k.bulk = false;
    k.bindsDisabled = true;
    k.followsObject = true;
    return k;
}

} // namespace

modbusChannelSettingsDialog::modbusChannelSettingsDialog(int index, QWidget* parent)
    : cSettingsDialogFrame(modbusKind(), index, parent, -1)
    , ui(new Ui::modbusChannelSettingsDialog)
{
    setUpForm(ui.get());
    if (!isBound())
        return;
    InitSettingsWidget();
}

modbusChannelSettingsDialog::~modbusChannelSettingsDialog()
{
    delete m_page;
    m_page = nullptr;
}

void modbusChannelSettingsDialog::InitSettingsWidget()
{
    // If the lambda does not run, m_page stays null: kindCheck() then refuses and applyForm()
    // leaves the object alone. The static_cast checks nothing and relies on the frame binding
    // TypeModbus objects only.
    withBound([&](cParrentChannel& c) {
        m_page = new ModbusChannelsSettings(ui->widgetSettings, static_cast<cMb_channel*>(&c));
        m_page->SetCurrentParameters();
    });
    if (!m_page)
        return;
    spaceCaptions(m_page);
    m_page->show();
}

bool modbusChannelSettingsDialog::kindCheck()
{
    if (!m_page)
        return false;
    const QString error = m_page->inputError();
    if (!error.isEmpty()) {
        showRefusal(QStringLiteral("Ошибка"), error);
        return false;
    }
    return true;
}

void modbusChannelSettingsDialog::applyForm(cParrentChannel& object, QDataStream&)
{
    // Compared by address, so another channel that has moved into the same position does not
    // receive this page's values.
    if (m_page && m_page->channel() == &object)
        m_page->GetCurrentParameters();
}

void modbusChannelSettingsDialog::on_bDelMbChannel_clicked()
{
    deleteBound();
}
