/*
 * Edits one analog output and previews the current its settings would give. The constructor copies
 * the bound output's values into the form and into a private analogOutput; the source and limit
 * slots then change only that private object, and a timer shows its current. On save kindCheck
 * looks at the limits and applyForm writes the live output. In the bulk modes the source picker is
 * locked, and the source follows from the mode.
 */
#include "GUI/analogOutputSettingsDialog.h"
#include "ui_analogOutputSettingsDialog.h"

#include "Channels/analogOutput.h"
#include "Channels/cChannelNumbering.h"
#include "Core/cSystemOptions.h"
#include "Settings/cChannelRecords.h"
#include "Settings/cChannelsSettingsFile.h"
#include "Settings/cFileManager.h"

#include <cmath>

namespace {

// An object that is not an analogOutput packs to an empty record and makes unpacking return false,
// so it is left unchanged.
cSettingsDialogFrame::Kind outputKind()
{
    cSettingsDialogFrame::Kind k;
    k.kind = TypeAnalogOut;
    k.titlePrefix = QStringLiteral("АНАЛОГОВЫЙ ВЫХОД #");
    k.allTitle = QStringLiteral("АНАЛОГОВЫЕ ВЫХОДЫ");
    k.settingsFile = QStringLiteral("./options.txt");
    k.writeFile = [](const QString& path) { return cChannelsSettingsFile::write(path); };
    k.pack = [](cParrentChannel& c) {
        auto* output = dynamic_cast<analogOutput*>(&c);
        return output ? cChannelRecords::packAnalogOut(*output) : QJsonObject();
    };
    k.unpack = [](cParrentChannel& c, const QJsonObject& record) {
        auto* output = dynamic_cast<analogOutput*>(&c);
        return output && cChannelRecords::unpackAnalogOut(*output, record);
    };
    return k;
}

// The pickers read the options in the GUI thread, where they are written; the
// lookups take the channel lists' mutexes, which rank before mSysOpt.
QPair<InputTypes, int> pickedChannel(int item)
{
    return systemOptions.getChannelIdentifierFromChannelList(item, true);
}

} // namespace

analogOutputSettingsDialog::analogOutputSettingsDialog(int index, QWidget* parent, int group)
    : cSettingsDialogFrame(outputKind(), index, parent, group)
    , ui(new Ui::analogOutputSettingsDialog)
{
    setUpForm(ui.get());
    if (!isBound())
        return;
    const int level = currentLevel();
    // Both bulk modes need the quality level; at another level the same index or group leaves the
    // source picker free. If both hold, the choice of the item below lets "all" win.
    const bool all = level == cSettingsSave::qualityLevel && index == cSettingsSave::allChannels;
    const bool forGroup = level == cSettingsSave::qualityLevel && group != -1;
    if (all || forGroup)
        ui->comboParrent->setEnabled(false);

    bool on = false;
    QString name;
    double high = 100;
    double low = 0;
    double current = 0;
    int sourceIndex = -1;
    InputTypes sourceType = TypeNone;
    withBound([&](cParrentChannel& c) {
        if (auto* output = dynamic_cast<analogOutput*>(&c)) {
            on = output->outputOn;
            name = output->name;
            high = output->sourceHigh;
            low = output->sourceLow;
            current = output->getCurrentValue();
            sourceIndex = output->getSourceIndex();
            sourceType = output->getSourceType();
        }
    });

    m_preview = std::make_unique<analogOutput>();
    m_preview->setOutputOn(false);
    m_preview->setSourceHigh(high);
    m_preview->setSourceLow(low);
    // The span is a value of its own and not computed from the limits, so it has to be set with
    // them: 100 and 20 give 80.
    m_preview->setSourceSpan(high - low);
    m_preview->setSource(sourceIndex, sourceType);
    m_preview->setEnable(sourceType != TypeNone);

    ui->comboActivity->setCurrentIndex(on ? 1 : 0);
    ui->nameAnalog->setText(name);
    ui->maxV->setValue(high);
    ui->minV->setValue(low);
    // An infinite or NaN current is not shown; the field keeps what it had.
    if (std::isfinite(current))
        ui->currentvalue->setValue(current);

    const QStringList channels = cChannelNumbering::formChannelsList(systemOptions, true);
    int item = systemOptions.getComboIndexFromChannelIndex(sourceIndex, sourceType, true);
    ui->comboParrent->clear();
    ui->comboParrent->addItems(channels);
    // Input n stands at item n + 1, so the first input is item 1, and the output with index 2
    // saved for a group shows item 3. These items match the sources that applyForm sets.
    if (all)
        item = 1;
    else if (forGroup)
        item = boundIndex() + 1;
    // An item past the end selects item 0. The change also fires the picker's slot, so in a bulk
    // mode the preview follows the input shown here and not the output's stored source.
    ui->comboParrent->setCurrentIndex(item < ui->comboParrent->count() ? item : 0);

    connect(&m_previewTimer, &cClockTimer::timeout, this,
        &analogOutputSettingsDialog::updateCurrentValue);
    m_previewTimer.start(500);
}

analogOutputSettingsDialog::~analogOutputSettingsDialog()
{
    // The timer is silenced before the preview goes, because its slot reads the preview.
    m_previewTimer.stop();
    disconnect(&m_previewTimer, nullptr, this, nullptr);
    m_preview.reset();
}

void analogOutputSettingsDialog::on_comboParrent_currentIndexChanged(int item)
{
    // The preview does not exist while the form is being set up, nor when no output is bound, yet
    // the widgets can already emit. The limit slots make the same test.
    if (!m_preview)
        return;
    const QPair<InputTypes, int> picked = pickedChannel(item);
    m_preview->setSource(picked.second, picked.first);
    m_preview->setEnable(picked.first != TypeNone);
}

void analogOutputSettingsDialog::on_maxV_valueChanged(double x)
{
    if (!m_preview)
        return;
    m_preview->setSourceHigh(x);
    // Only one limit changes, so the new span uses the other one from the preview: 50 typed over a
    // lower limit of 10 gives 40.
    m_preview->setSourceSpan(x - m_preview->sourceLow);
}

void analogOutputSettingsDialog::on_minV_valueChanged(double x)
{
    if (!m_preview)
        return;
    m_preview->setSourceLow(x);
    m_preview->setSourceSpan(m_preview->sourceHigh - x);
}

void analogOutputSettingsDialog::updateCurrentValue()
{
    // With no source the preview is disabled and the last current shown stays in the field.
    if (m_preview && m_preview->enabled) {
        const double v = m_preview->getCurrentValue();
        if (std::isfinite(v))
            ui->currentvalue->setValue(v);
    }
}

// Only equality is refused. An upper limit below the lower one passes and gives a negative span: 0
// and 100 give -100.
bool analogOutputSettingsDialog::kindCheck()
{
    // Equal limits leave no span to map onto 4-20 mA.
    if (ui->maxV->value() == ui->minV->value()) {
        showRefusal(QStringLiteral("Ошибка"),
            QStringLiteral("Верхний и нижний пределы шкалы источника не должны совпадать"));
        return false;
    }
    return true;
}

void analogOutputSettingsDialog::applyForm(cParrentChannel& object, QDataStream&)
{
    auto* output = dynamic_cast<analogOutput*>(&object);
    if (!output)
        return;
    output->setOutputOn(ui->comboActivity->currentIndex() != 0);
    output->setName(ui->nameAnalog->text());
    output->setSourceHigh(ui->maxV->value());
    // The span is set after each limit, so it agrees with the pair at every step. Going from
    // 0..100 to 20..50 it is first 50 - 0 = 50, then 50 - 20 = 30.
    output->setSourceSpan(output->sourceHigh - output->sourceLow);
    output->setSourceLow(ui->minV->value());
    output->setSourceSpan(output->sourceHigh - output->sourceLow);
    QPair<InputTypes, int> source;
    // In a bulk save the mode decides the source and the locked picker is not read.
    const bool quality = currentLevel() == cSettingsSave::qualityLevel;
    if (quality && captionBulk() == cSettingsSave::Bulk::All)
        source = { TypeAnalog, 0 };
    else if (quality && captionBulk() == cSettingsSave::Bulk::Group)
        source = { TypeAnalog, boundIndex() };
    else
        source = pickedChannel(ui->comboParrent->currentIndex());
    // The pair holds type then index, while setSource takes index then type.
    output->setSource(source.second, source.first);
}
