/*
 * Binds the settings dialog frame to discrete inputs. freqKind() gives the frame its titles, file
 * and record functions; the constructor fills the pickers and then the fields from the bound
 * input, and applyForm() carries the fields back into an input. The pickers start with fixed
 * items, so the offsets used in fillPickers(), the constructor and applyForm() must agree. The
 * combo slots only switch pages and frames, while the pulse reset acts on the input directly.
 */
#include "GUI/freqSettingsDialog.h"
#include "ui_freqSettingsDialog.h"

#include "Channels/Ustavka.h"
#include "Channels/cChannelLists.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cMathChannel.h"
#include "Channels/cRelay.h"
#include "Core/GroupChannels.h"
#include "Core/registry.h"
#include "Grafika/guiFunctions.h"
#include "Settings/cChannelRecords.h"
#include "Settings/cChannelsSettingsFile.h"

namespace {

// Describes this kind of channel to the frame. The record functions test the type with
// dynamic_cast, so an object of another class packs to an empty record and is refused by unpack.
cSettingsDialogFrame::Kind freqKind()
{
    cSettingsDialogFrame::Kind k;
    k.kind = TypeFreq;
    k.titlePrefix = QStringLiteral("ДИСКРЕТНЫЙ ВХОД #");
    k.allTitle = QStringLiteral("ДИСКРЕТНЫЕ ВХОДЫ");
    k.settingsFile = QStringLiteral("./options.txt");
    k.writeFile = [](const QString& path) { return cChannelsSettingsFile::write(path); };
    // A disabled input (the first one, bound for all inputs) packs to the
    // empty record, which no copy applies.
    k.pack = [](cParrentChannel& c) {
        auto* input = dynamic_cast<cFreqChannel*>(&c);
        return input && input->enabled ? cChannelRecords::packFreq(*input) : QJsonObject();
    };
    k.unpack = [](cParrentChannel& c, const QJsonObject& record) {
        auto* input = dynamic_cast<cFreqChannel*>(&c);
        return input && cChannelRecords::unpackFreq(*input, record);
    };
    // Every copy drives the relay of its own list index.
    k.retarget = [](QJsonObject& record, int target) {
        // An empty record must stay empty: inserting the relay number would make it look like a
        // real one.
        if (!record.isEmpty())
            record.insert(QStringLiteral("NumberRelay"), target);
    };
    return k;
}

// The picker item of a list position shown after `leading` fixed items; the
// first item when the position names no object of the list. Each object
// has its item, the last one too.
int itemOf(int position, int first, int count, int leading)
{
    // With one leading item and five objects, position 4 gives item 5, while -1 and 5 both give
    // item 0. For groups, first is -2 and leading is 2, so -2 gives item 0 and group 0 gives item
    // 2.
    return position >= first && position < count ? position + leading : 0;
}

} // namespace

freqSettingsDialog::freqSettingsDialog(int index, QWidget* parent, int group)
    : cSettingsDialogFrame(freqKind(), index, parent, group)
    , ui(new Ui::freqSettingsDialog)
{
    setUpForm(ui.get());
    // The pages' grids nest; their fields stand in one column all the same,
    // beside the widest caption ("МИН. ДЛИТЕЛЬНОСТЬ ДЕЙСТВИЯ 0 > 1, СЕК.").
    alignCaptionColumns(ui->scrollAreaParamsContents->findChildren<QGridLayout*>());
    const int level = currentLevel();
    const bool quality = level == cSettingsSave::qualityLevel;
    const bool all = quality && index == cSettingsSave::allChannels;
    const bool forGroup = quality && group != -1;
    // In a bulk edit each input gets the relay of its own index, so the relay is not open to
    // choice; applyForm() sets the same item again before reading it.
    if (all || forGroup)
        ui->selectRelay->setEnabled(false);
    if (!isBound())
        return;

    // A combo signals only when its index changes. An input of type 0 may therefore never reach
    // on_comboTypeFreq_currentIndexChanged(), and the hidden state has to be set here first.
    ui->frame->hide();
    ui->stackedWidget->hide();
    ui->stackedWidgetSecond->setCurrentIndex(0);
    // The items must exist before the indexes are set below, because a QComboBox given an index it
    // does not have ends up with no selection.
    fillPickers();

    int mathCount;
    int setpointCount;
    {
        // The counts are taken beforehand, one lock at a time, so the code run by withBound()
        // needs no list lock of its own.
        cRankedLocker lock(&mListMath);
        mathCount = listMath.size();
    }
    {
        cRankedLocker lock(&mListUstvok);
        setpointCount = listUstavok.size();
    }
    const int groupCount = listGroup.size();

    withBound([&](cParrentChannel& c) {
        auto& in = static_cast<cFreqChannel&>(c);
        ui->comboTypeFreq->setCurrentIndex(in.signalType);
        ui->nameFreqChannel->setText(in.name);
        ui->periodChFreq->setValue(in.updatePeriod / 1000.0);
        ui->scaleDownFreq->setValue(in.lowerMeasLimit);
        ui->scaleUpFreq->setValue(in.higherMeasLimit);
        ui->unitFreq->setCurrentIndex(in.units.contains(QStringLiteral("кГц")) ? 1 : 0);
        ui->unitLineEdit->setText(in.units);
        ui->dempferFreq->setValue(in.dempher);
        ui->impulseWeight->setValue(double(in.impulseWeight));
        ui->comboTypeImp->setCurrentIndex(in.typeImpulse);
        ui->impulseDuration->setValue(double(in.impulseDuration));
        ui->comboDigitInputsFunc->setCurrentIndex(int(in.getFunction()));
        ui->digitInputToOutput->clear();
        // Filling the emptied combo selects item 0 and signals it, so the frames below the combo
        // are also set up for "ГРУППЫ", where the later setCurrentIndex(0) changes nothing.
        ui->digitInputToOutput->addItems(
            { QStringLiteral("ГРУППЫ"), QStringLiteral("УСТАВКА"), QStringLiteral("МАТ.КАНАЛ") });
        ui->listMathChan->setCurrentIndex(itemOf(in.getNumberMathChannel(), 0, mathCount, 1));
        ui->digitInputToOutput->setCurrentIndex(int(in.getControllObject()));
        // -2 previous and -1 next group come first.
        ui->targetGroup->setCurrentIndex(itemOf(in.numberGroup, -2, groupCount, 2));
        ui->listUstavki->setCurrentIndex(itemOf(in.getNumberUstavka(), 0, setpointCount, 1));
        if (all)
            ui->selectRelay->setCurrentIndex(1);
        else if (forGroup)
            ui->selectRelay->setCurrentIndex(boundIndex() + 1);
        else
            ui->selectRelay->setCurrentIndex(in.getNumberRelay() + 1);
        ui->messDigitInputOn->setText(in.messageOn);
        ui->messDigitInputOff->setText(in.messageOff);
        ui->selectDigitInputAction->setCurrentIndex(in.activity ? 1 : 0);
        ui->selectDigitInputMode->setCurrentIndex(in.mode ? 1 : 0);
        // The timeouts are held in thousandths of the box's unit: 2500 shows as 2.5, and
        // applyForm() multiplies it back to 2500.
        ui->digitInputTimeoutOn->setValue(in.actionTimeoutOn / 1000.0);
        ui->digitInputTimeoutOff->setValue(in.actionTimeoutOff / 1000.0);
    });
}

freqSettingsDialog::~freqSettingsDialog() = default;

// Rebuilds the four pickers from the current lists. The relay, computed channel and setpoint
// pickers begin with one "none" item, the group picker with two relative choices, and those
// numbers are the offsets used when an index is converted. Each locked list is read under its own
// mutex, one after the other.
void freqSettingsDialog::fillPickers()
{
    ui->selectRelay->clear();
    ui->selectRelay->addItem(QStringLiteral("НЕ ВЫБРАН"));
    {
        cRankedLocker lock(&mListRelay);
        for (int i = 0; i < listRelays.size(); ++i) {
            // Disabled relays get no item, while the caption keeps the relay's place in the list,
            // counted from 1.
            if (listRelays.at(i)->enable)
                ui->selectRelay->addItem(QStringLiteral("Выход ") + QString::number(i + 1));
        }
    }
    ui->targetGroup->clear();
    ui->targetGroup->addItems(
        { QStringLiteral("ПРЕДЫДУЩАЯ ГРУППА"), QStringLiteral("СЛЕДУЮЩАЯ ГРУППА") });
    for (const GroupChannels* g : qAsConst(listGroup))
        ui->targetGroup->addItem(g->name);
    ui->listMathChan->clear();
    ui->listMathChan->addItem(QStringLiteral("НЕ ВЫБРАН"));
    {
        cRankedLocker lock(&mListMath);
        for (const cMathChannel* m : qAsConst(listMath))
            ui->listMathChan->addItem(m->name);
    }
    ui->listUstavki->clear();
    ui->listUstavki->addItem(QStringLiteral("НЕ ВЫБРАН"));
    cRankedLocker lock(&mListUstvok);
    for (const Ustavka* u : qAsConst(listUstavok))
        ui->listUstavki->addItem(u->name);
}

void freqSettingsDialog::on_comboTypeFreq_currentIndexChanged(int type)
{
    const bool on = type != 0;
    ui->frame->setVisible(on);
    ui->stackedWidget->setVisible(on);
    // Type 0 has no page, so type 1 shows page 0. A type beyond the last page leaves the current
    // page standing.
    if (type >= 1 && type <= ui->stackedWidget->count())
        ui->stackedWidget->setCurrentIndex(type - 1);
}

void freqSettingsDialog::on_comboDigitInputsFunc_currentIndexChanged(int function)
{
    // An input without a function gives -1 here, and the page shown before stays.
    if (function >= 0 && function < ui->stackedWidgetSecond->count())
        ui->stackedWidgetSecond->setCurrentIndex(function);
}

void freqSettingsDialog::on_digitInputToOutput_currentIndexChanged(int object)
{
    ui->frameGroup->setVisible(object == cFreqChannel::GroupObj);
    ui->frameUst->setVisible(object == cFreqChannel::UstavkaObj);
    ui->frameMath->setVisible(object == cFreqChannel::MathChanObj);
}

void freqSettingsDialog::on_bFreqResetCountImp_clicked()
{
    // Acts at once on the edited input only; asks no right and saves nothing.
    float weight = 0;
    const bool found = withBound([&](cParrentChannel& c) {
        auto& in = static_cast<cFreqChannel&>(c);
        in.slotResetImpulsBuffer();
        weight = in.impulseWeight;
    });
    // The weight is read after the reset, in the same access to the input. It replaces whatever
    // was typed into the box but not yet saved.
    if (found)
        ui->impulseWeight->setValue(double(weight));
}

void freqSettingsDialog::applyForm(cParrentChannel& object, QDataStream&)
{
    auto& in = static_cast<cFreqChannel&>(object);
    // This must come before the relay combo is read below. For all inputs it selects item 1, which
    // is relay 0; for a group it selects the relay with the bound input's own index.
    if (currentLevel() == cSettingsSave::qualityLevel) {
        if (captionBulk() == cSettingsSave::Bulk::All)
            ui->selectRelay->setCurrentIndex(1);
        else if (captionBulk() == cSettingsSave::Bulk::Group)
            ui->selectRelay->setCurrentIndex(boundIndex() + 1);
    }
    in.setName(ui->nameFreqChannel->text());
    in.setUpdatePeriod(ui->periodChFreq->value());
    in.setDempher(ui->dempferFreq->value());
    const int type = ui->comboTypeFreq->currentIndex();
    // Without a selection the old type is kept, since -1 cast to unsigned short would become
    // 65535.
    if (type >= 0)
        in.setSignalType(static_cast<unsigned short>(type));
    in.setImpulseDuration(float(ui->impulseDuration->value()));
    // No choice (-1) is stored as it is; the input treats it as none.
    in.setFunction(cFreqChannel::FuncType(ui->comboDigitInputsFunc->currentIndex()));
    in.setControllObject(cFreqChannel::ControlObjType(ui->digitInputToOutput->currentIndex()));
    // Reverses itemOf(): item 0 gives -2 (previous group), item 1 gives -1 (next group) and item 2
    // gives group 0. In the two pickers below item 0 gives -1, which stands for no choice.
    in.numberGroup = ui->targetGroup->currentIndex() - 2;
    in.setNumberMathChannel(ui->listMathChan->currentIndex() - 1);
    in.setNumberUstavka(ui->listUstavki->currentIndex() - 1);
    // Item k + 1 is relay k: the enabled relays are the front of the list.
    in.setNumberRelay(ui->selectRelay->currentIndex() - 1);
    in.messageOn = ui->messDigitInputOn->text();
    in.messageOff = ui->messDigitInputOff->text();
    in.activity = ui->selectDigitInputAction->currentIndex() != 0;
    in.mode = ui->selectDigitInputMode->currentIndex() != 0;
    in.actionTimeoutOn = ui->digitInputTimeoutOn->value() * 1000;
    in.actionTimeoutOff = ui->digitInputTimeoutOff->value() * 1000;
    in.impulseWeight = float(ui->impulseWeight->value());
    in.typeImpulse = ui->comboTypeImp->currentIndex();
    in.setLowerMeasLimit(ui->scaleDownFreq->value());
    in.setHigherMeasLimit(ui->scaleUpFreq->value());
    // Only type 1 takes its multiplier from the unit combo, and the constructor finds that choice
    // again by looking for "кГц" in the units. Type 2 keeps the typed text; the remaining types
    // get the fixed "Лог".
    if (type == 1) {
        const int unit = ui->unitFreq->currentIndex();
        in.setMultiplierByIndex(unit);
        in.setUnits(unit == 1 ? QStringLiteral("кГц") : QStringLiteral("Гц"));
    } else if (type == 2) {
        in.setMultiplierByIndex(0);
        in.setUnits(ui->unitLineEdit->text());
    } else {
        in.setMultiplierByIndex(0);
        in.setUnits(QStringLiteral("Лог"));
    }
    // Comes last, when all the fields, units and multiplier included, have been set.
    in.sendFreqSettings();
}
