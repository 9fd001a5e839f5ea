/*
 * Fills the form from one analog input, keeps its rows and the preview bar in step with the edits,
 * and writes the result back on save. The constructor copies the input into a Snapshot and calls
 * fillForm; the picker that copies from another input goes through the same fillForm. Setting the
 * widgets fires the slots here, which hide rows, refill the range list and relabel the bar, so the
 * order of steps in fillForm matters. The counter copy and its reset request live beside the
 * widgets until the save. On save kindCheck judges the period and applyForm hands the widgets and
 * the counter copy to the input.
 */
#include "GUI/analogInputSettingsDialog.h"
#include "ui_analogInputSettingsDialog.h"

#include "Channels/ChannelOptions.h"
#include "Channels/Ustavka.h"
#include "Channels/cAnalogRangeTables.h"
#include "Channels/cChannelLists.h"
#include "Channels/cSpanFit.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "GUI/counterSettingsDialog.h"
#include "Grafika/Models/cDisplayRules.h"
#include "Grafika/cWholeRows.h"
#include "Settings/cChannelRecords.h"
#include "Settings/cChannelsSettingsFile.h"
#include "Settings/cFileManager.h"

#include <QDataStream>

#include <cmath>

namespace {

// Tells the shared frame how to title, store, pack and unpack this kind of channel. The casts
// guard against an object of another class: it packs to an empty record, and unpacking it returns
// false without touching it.
cSettingsDialogFrame::Kind analogKind()
{
    cSettingsDialogFrame::Kind k;
    k.kind = TypeAnalog;
    k.titlePrefix = QStringLiteral("АНАЛОГОВЫЙ ВХОД #");
    k.allTitle = QStringLiteral("АНАЛОГОВЫЕ ВХОДЫ");
    k.settingsFile = QStringLiteral("./options.txt");
    k.writeFile = [](const QString& path) { return cChannelsSettingsFile::write(path); };
    k.pack = [](cParrentChannel& c) {
        auto* input = dynamic_cast<ChannelOptions*>(&c);
        return input ? cChannelRecords::packAnalogIn(*input) : QJsonObject();
    };
    k.unpack = [](cParrentChannel& c, const QJsonObject& record) {
        auto* input = dynamic_cast<ChannelOptions*>(&c);
        return input && cChannelRecords::unpackAnalogIn(*input, record);
    };
    return k;
}

} // namespace

analogInputSettingsDialog::analogInputSettingsDialog(int index, QWidget* parent, int group)
    : cSettingsDialogFrame(analogKind(), index, parent, group)
    , ui(new Ui::analogInputSettingsDialog)
{
    setUpForm(ui.get());
    // Some signal types leave the list a few pixels too long: its last
    // row would open cut at the edge, with almost nothing to scroll.
    cWholeRows::keep(ui->scrollAreaChannelOptions);
    // With no bound input the form stays unfilled. The type, mode and copy slots make the same
    // test, because they look the input up again.
    if (!isBound())
        return;

    m_current = cAnalogRangeTables::currentNames();
    m_voltage = cAnalogRangeTables::voltageNames();
    m_thermocouple = cAnalogRangeTables::thermocoupleNames();
    m_resistance = cAnalogRangeTables::resistanceNames();
    m_precisions = cAnalogRangeTables::precisionNames();
    ui->comboPrecision->clear();
    ui->comboPrecision->addItems(m_precisions);

    QStringList sources;
    cChannelLists::forEachChannel(TypeAnalog, [&](int, cParrentChannel& c) {
        sources << c.name + QStringLiteral(" (") + QString::number(c.number) + QStringLiteral(")");
    });
    // The names are appended without clearing the picker. The slot for this picker reads item i as
    // input i - 1, so one entry that is no channel has to stand before them, and their order has
    // to follow the list indexes.
    ui->srcChannel->addItems(sources);

    int xRange;
    QColor colour;
    {
        // The lock covers just the read of the option and is released before any widget is
        // touched.
        cRankedLocker lock(&mSysOpt);
        xRange = cDisplayRules::trendSpan(systemOptions.XRange);
    }
    // Limits before the fill, so a stored period is never cut by the form's.
    ui->periodCh->setMinimum(xRange / 600.0);
    // Both bounds are in seconds and grow with the span: an xRange of 600 allows 1 to 6 s, 1200
    // allows 2 to 12 s. Dividing by 600.0 and not 600 keeps the fraction, so 300 gives a minimum
    // of 0.5 s.
    ui->periodCh->setMaximum(xRange / 100.0);

    // Keeps its default values if the bound object turns out not to be a ChannelOptions, and the
    // form then shows those.
    Snapshot own;
    cParrentChannel* live = nullptr;
    withBound([&](cParrentChannel& c) {
        if (auto* input = dynamic_cast<ChannelOptions*>(&c)) {
            own = snapshotOf(*input);
            live = &c;
            // A negative slotChannel means there is no slot position to use, so the index in the
            // list takes its place.
            const int position = input->slotChannel >= 0 ? input->slotChannel : boundIndex();
            const QList<QColor>& palette = systemOptions.channelColors;
            // Colours repeat every four positions. Position 6 takes entry 6 % 4 = 2; if the
            // palette holds only two colours, entry 2 does not exist and entry 0 is used.
            if (!palette.isEmpty())
                colour = palette.at(position % 4 < palette.size() ? position % 4 : 0);
        }
    });
    ui->bar->setIgnoreConditions(true);
    ui->bar->setChanType(TypeAnalog);
    ui->bar->setChannel(live);
    if (colour.isValid())
        ui->bar->setColor(colour);

    ui->nameChannel->setMaxLength(16);
    ui->nameChannel->setText(own.name);
    ui->lineUnit->setMaxLength(8);

    fillForm(own);
    // Both slots are called by hand because a combo box emits nothing when its index does not
    // change. An input of type 0 on a form that already stands at 0 would otherwise keep its
    // unused rows visible.
    on_typeSignal_currentIndexChanged(own.signalType);
    on_comboTypeValue_currentIndexChanged(own.valueType);

    ui->bar->cleanMarker();
    {
        // The markers are rebuilt from the setpoint list under its own lock. A setpoint belongs
        // here only if both type and index match, since the same index can also exist in another
        // kind of channel. Entries may be null.
        cRankedLocker lock(&mListUstvok);
        for (const Ustavka* setpoint : qAsConst(listUstavok)) {
            if (setpoint && setpoint->getChannelType() == TypeAnalog
                && setpoint->getChannelIndex() == boundIndex())
                ui->bar->addMarker(setpoint->getValue(), setpoint->getTypeFix() != 0);
        }
    }

    // The registration type is hidden but still filled by fillForm and written by applyForm. A
    // save therefore keeps the stored value, as long as the list has a row for it, and a copy
    // brings the source's.
    ui->label_20->hide();
    ui->typeReg->hide();
    m_resetRequest = false;
}

// Defined here and not in the header because unique_ptr needs the complete Ui class to delete it,
// and the header only declares that class.
analogInputSettingsDialog::~analogInputSettingsDialog() = default;

// Reads the live object field by field, so it has to run inside a withBound or withChannel
// callback. The result is a plain copy that can be used after the callback ends.
analogInputSettingsDialog::Snapshot analogInputSettingsDialog::snapshotOf(const ChannelOptions& c)
{
    Snapshot s;
    s.signalType = c.signalType;
    s.valueType = c.valueType;
    s.unitIndex = c.getIndexFromValueMultiplier();
    s.name = c.name;
    s.units = c.units;
    s.multiplier = c.multiplier;
    s.higher = c.higherMeasLimit;
    s.lower = c.lowerMeasLimit;
    // updatePeriod is in milliseconds and the form works in seconds: 500 becomes 0.5. An integer
    // divisor could lose the fraction and show 0.
    s.periodSeconds = c.updatePeriod / 1000.0;
    s.dempher = c.dempher;
    s.registrationType = c.registrationType;
    s.precision = c.precision;
    s.scheme = c.scheme;
    s.coldJunction = c.enShiftCJ;
    s.coldJunctionShift = c.shiftCJ;
    s.diapason = c.diapason;
    s.subDiapason = c.subDiapason;
    s.counter = c.getCounter();
    return s;
}

// Returns false and leaves *out as it was when the index has no input or the object is of another
// class. Callers that ignore the result get whatever *out held before.
bool analogInputSettingsDialog::snapshot(int index, Snapshot* out) const
{
    bool found = false;
    cChannelLists::withChannel(TypeAnalog, index, [&](cParrentChannel& c) {
        if (auto* input = dynamic_cast<ChannelOptions*>(&c)) {
            *out = snapshotOf(*input);
            found = true;
        }
    });
    return found;
}

// Type 0, and the -1 of a picker with no selection, have no ranges and give an empty list.
QStringList analogInputSettingsDialog::rangeNames(int type) const
{
    switch (type) {
    case ChannelOptions::MeasureCurrent:
        return m_current;
    case ChannelOptions::MeasureVoltage:
        return m_voltage;
    case ChannelOptions::MeasureTC:
        return m_thermocouple;
    case ChannelOptions::MeasureTermoResistance:
        return m_resistance;
    default:
        return {};
    }
}

// A position stored for one signal type may not exist in the list of another, so position 9 in a
// list of five rows selects row 0. In an empty list row 0 does not exist either, and the combo box
// ends with no selection.
void analogInputSettingsDialog::setRangePosition(int position)
{
    if (position < 0 || position >= ui->sensorDiapazon->count())
        position = 0;
    ui->sensorDiapazon->setCurrentIndex(position);
}

void analogInputSettingsDialog::showCounterState()
{
    ui->counterLabel->setText(
        m_counter.state ? QStringLiteral("ЗАДАН") : QStringLiteral("НЕ ЗАДАН"));
}

// The setters run this class's slots before they return. The mode slot clears m_counter.state for
// a mode other than 2, and the type slot refills the range list with the edited input's own
// position, so the counter copy and the range position are set after them.
void analogInputSettingsDialog::fillForm(const Snapshot& s)
{
    ui->comboUnit->setCurrentIndex(s.unitIndex);
    ui->lineUnit->setText(s.units);
    ui->comboTypeValue->setCurrentIndex(s.valueType);
    ui->typeSignal->setCurrentIndex(s.signalType);
    ui->Multiplier->setValue(s.multiplier);
    ui->scaleUp->setValue(s.higher);
    ui->scaleDown->setValue(s.lower);
    ui->periodCh->setValue(s.periodSeconds);
    ui->dempfer->setValue(s.dempher);
    ui->typeReg->setCurrentIndex(s.registrationType);
    // The stored precision is not a row number, so the table looks up its row. On save
    // setPrecision gets the row itself.
    ui->comboPrecision->setCurrentIndex(cAnalogRangeTables::getIndexTablePrecisions(s.precision));
    ui->sensorShema->setCurrentIndex(s.scheme);
    ui->enableColdJunction->setCurrentIndex(s.coldJunction ? 1 : 0);
    ui->shiftColdJunction->setValue(s.coldJunctionShift);

    m_counter = s.counter;
    showCounterState();
    // Comes after the fields above, whose slots each write their own unit to the bar.
    ui->bar->setText(s.name, s.units);

    if (s.signalType == 0)
        return;
    // The list is filled again although the type slot may just have done so. That slot runs only
    // when the type changes, and it selects the position of the edited input, while here the
    // position of s is wanted, which may be another input.
    ui->sensorDiapazon->clear();
    ui->sensorDiapazon->addItems(rangeNames(s.signalType));
    if (s.signalType == ChannelOptions::MeasureTC
        || s.signalType == ChannelOptions::MeasureTermoResistance) {
        // The mode picker is hidden for thermocouples and resistance sensors, so a mode of 1 or 2
        // left over in it could not be changed by the user. These two types take their row from
        // diapason, the others from subDiapason.
        ui->comboTypeValue->setCurrentIndex(0);
        setRangePosition(s.diapason);
    } else {
        setRangePosition(s.subDiapason);
    }
}

// Shows the rows that the new signal type uses, refills its range list and selects a row in it. It
// runs both when the user changes the type and when fillForm or the constructor sets it.
void analogInputSettingsDialog::on_typeSignal_currentIndexChanged(int a)
{
    if (!isBound())
        return;
    const int mode = ui->comboTypeValue->currentIndex();
    ui->sensorDiapazon->setVisible(a != 0);
    ui->labelDiapazon->setVisible(a != 0);
    ui->sensorShema->setVisible(a == ChannelOptions::MeasureTermoResistance);
    ui->labelShema->setVisible(a == ChannelOptions::MeasureTermoResistance);
    const bool tc = a == ChannelOptions::MeasureTC;
    ui->enableColdJunction->setVisible(tc);
    ui->labelColdJunction->setVisible(tc);
    ui->shiftColdJunction->setVisible(tc);
    ui->labelShiftColdJunction->setVisible(tc);
    const bool modes = a == ChannelOptions::MeasureCurrent || a == ChannelOptions::MeasureVoltage;
    ui->comboTypeValue->setVisible(modes);
    ui->labelValue->setVisible(modes);
    showModeRows(a, mode);

    if (a != 0) {
        // The positions come from the edited input's stored values, also
        // after a copy from another input.
        Snapshot stored;
        // If the input cannot be read, the default Snapshot stays and selects row 0.
        snapshot(boundIndex(), &stored);
        ui->sensorDiapazon->clear();
        ui->sensorDiapazon->addItems(rangeNames(a));
        if (a == ChannelOptions::MeasureCurrent || a == ChannelOptions::MeasureVoltage) {
            setRangePosition(stored.subDiapason);
        } else {
            // If the mode was 2, showModeRows above has just shown the converted-value rows. This
            // change fires the mode slot, which hides them again and switches the counter copy
            // off.
            ui->comboTypeValue->setCurrentIndex(0);
            setRangePosition(stored.diapason);
        }
    }
    // Has to come last, since it reads the mode that may just have been reset to 0.
    changeBarUnit();
}

void analogInputSettingsDialog::showModeRows(int type, int mode)
{
    const bool unitChoice = type == ChannelOptions::MeasureVoltage && mode == 0;
    ui->comboUnit->setVisible(unitChoice);
    ui->labelUnit->setVisible(unitChoice);
    const bool converted = mode == 2;
    // The casts give the braced list one element type; pointers to different widget classes would
    // not let the compiler deduce it.
    for (QWidget* w : { static_cast<QWidget*>(ui->lineUnit), static_cast<QWidget*>(ui->labelUnit_2),
             static_cast<QWidget*>(ui->counterButton), static_cast<QWidget*>(ui->counterLabel),
             static_cast<QWidget*>(ui->Multiplier), static_cast<QWidget*>(ui->labelMultiplier) })
        w->setVisible(converted);
}

// Leaving mode 2 clears only the counter's state. Its other fields remain, but the counter button
// starts from a blank record while the state is off, so returning to mode 2 does not bring the
// counter back.
void analogInputSettingsDialog::on_comboTypeValue_currentIndexChanged(int a)
{
    if (!isBound())
        return;
    showModeRows(ui->typeSignal->currentIndex(), a);
    const bool converted = a == 2;
    if (!converted) {
        // A counter exists only for a converted value.
        m_counter.state = false;
        showCounterState();
    }
    changeBarUnit();
}

// Mode 0 takes the unit from the signal type and unit picker, mode 1 is a percentage, mode 2 uses
// the typed text. Another index, such as -1 for no selection, leaves the bar unchanged.
void analogInputSettingsDialog::changeBarUnit()
{
    switch (ui->comboTypeValue->currentIndex()) {
    case 0:
        ui->bar->setTypeText(ChannelOptions::getNameUnitByParam(
            static_cast<unsigned short>(ui->typeSignal->currentIndex()),
            ui->comboUnit->currentIndex()));
        break;
    case 1:
        ui->bar->setTypeText(QStringLiteral("%"));
        break;
    case 2:
        ui->bar->setTypeText(ui->lineUnit->text());
        break;
    default:
        break;
    }
}

// The bar takes both limits at once, so each of the two scale slots reads both fields. While
// fillForm sets them in turn, the bar can briefly hold the new upper limit with the old lower one.
void analogInputSettingsDialog::on_scaleUp_valueChanged(double)
{
    ui->bar->setBarDiapazon(ui->scaleUp->value(), ui->scaleDown->value());
}

void analogInputSettingsDialog::on_scaleDown_valueChanged(double)
{
    ui->bar->setBarDiapazon(ui->scaleUp->value(), ui->scaleDown->value());
}

void analogInputSettingsDialog::on_nameChannel_textChanged(QString text)
{
    ui->bar->setNameText(text);
}

void analogInputSettingsDialog::on_lineUnit_textChanged(QString text)
{
    ui->bar->setTypeText(text);
}

void analogInputSettingsDialog::on_comboUnit_currentIndexChanged(QString text)
{
    ui->bar->setTypeText(text);
}

void analogInputSettingsDialog::on_srcChannel_currentIndexChanged(int i)
{
    // Item 0 and the -1 of no selection copy nothing; item 3 copies from the input with index 2.
    if (i < 1 || !isBound())
        return;
    Snapshot source;
    Snapshot own;
    // Both reads must succeed before anything changes, so a failed one leaves the form as it was.
    if (!snapshot(i - 1, &source) || !snapshot(boundIndex(), &own))
        return;
    // The counter's settings come along; what this input has counted stays.
    source.counter.prevValue = own.counter.prevValue;
    source.counter.value = own.counter.value;
    source.counter.totalValue = own.counter.totalValue;
    // This also puts the source's name on the bar, which is why the bar's name is set again
    // afterwards.
    fillForm(source);
    // The name field is not touched: the copy keeps this input's name.
    ui->bar->setNameText(ui->nameChannel->text());
}

// Passes the counter copy through a CounterStruct, whose fixationTime and timeUnit match resetTime
// and delimiter here. The live input is not touched until the save.
void analogInputSettingsDialog::on_counterButton_clicked()
{
    CounterStruct record;
    if (m_counter.state) {
        record.state = true;
        record.fixationTime = m_counter.resetTime;
        record.timeUnit = m_counter.delimiter;
        record.unit = m_counter.unit;
        record.name = m_counter.name;
    }
    {
        // The inner block destroys the dialog before the record is read. The result of exec() is
        // not used: the outcome is what the record holds, above all its state.
        counterSettingsDialog dialog(&record, this);
        dialog.exec();
    }
    m_counter.state = record.state;
    if (record.state) {
        m_counter.delimiter = record.timeUnit;
        m_counter.resetTime = record.fixationTime;
        m_counter.unit = record.unit;
        m_counter.name = record.name;
        m_resetRequest = record.resetRequest;
    }
    showCounterState();
}

bool analogInputSettingsDialog::kindCheck()
{
    int xRange;
    {
        // The span is read again and not kept from the constructor, so a change made while the
        // form was open counts.
        cRankedLocker lock(&mSysOpt);
        xRange = cDisplayRules::trendSpan(systemOptions.XRange);
    }
    // The field is in seconds and the rule takes whole milliseconds, so 2.5 becomes 2500. Rounding
    // keeps a binary fraction just below a whole number from losing a millisecond. The form
    // !(period > 0) also refuses NaN.
    const double period = ui->periodCh->value();
    // The span the trend shows and the rule that fits periods to it; a period
    // of 0 would make the input update without pause.
    if (!(period > 0) || cSpanFit::tooFast(unsigned(std::lround(period * 1000)), xRange)) {
        showRefusal(QStringLiteral("Ошибка"),
            QStringLiteral("Период обновления не соотвествует временном интервалу на графике\r\n"));
        return false;
    }
    return true;
}

void analogInputSettingsDialog::applyForm(cParrentChannel& object, QDataStream& before)
{
    auto* input = dynamic_cast<ChannelOptions*>(&object);
    if (!input)
        return;
    ChannelOptions& c = *input;
    c.setUpdatePeriod(ui->periodCh->value());
    c.setName(ui->nameChannel->text());
    const int type = ui->typeSignal->currentIndex();
    const int mode = ui->comboTypeValue->currentIndex();
    c.setSignalType(static_cast<unsigned short>(type));
    c.setValueType(mode);
    // The typed unit counts only for types up to MeasureVoltage in mode 2. A higher type that
    // still has mode 2 falls through to the unit of its signal type.
    if (type <= ChannelOptions::MeasureVoltage && mode == 2)
        c.setUnits(ui->lineUnit->text());
    else if (mode == 1)
        c.setUnits(QStringLiteral("%"));
    else
        c.setUnits(ChannelOptions::getNameUnitByParam(
            static_cast<unsigned short>(type), ui->comboUnit->currentIndex()));
    c.setHigherMeasLimit(ui->scaleUp->value());
    c.setLowerMeasLimit(ui->scaleDown->value());
    c.setDempher(ui->dempfer->value());
    c.registrationType = ui->typeReg->currentIndex();
    const int position = ui->sensorDiapazon->currentIndex();
    // The row in the list and the range code are different numbers. The code goes to
    // setSensorAndSchema, with 0 in place of a negative answer, and the row goes to
    // setSubDiapason, from which fillForm restores the selection for current and voltage.
    int code = cAnalogRangeTables::rangeCode(type, position);
    if (code < 0)
        code = 0;
    c.setSensorAndSchema(code, ui->sensorShema->currentIndex());
    c.setSubDiapason(position);
    c.setShiftColdJunction(ui->shiftColdJunction->value());
    c.enableColdJunction(ui->enableColdJunction->currentIndex());
    c.setPrecision(ui->comboPrecision->currentIndex());
    c.setValueMultiplierFromIndex(ui->comboUnit->currentIndex());
    c.multiplier = ui->Multiplier->value();

    if (m_resetRequest) {
        // The counted values are cleared in the copy too, because setCounter below hands over the
        // whole copy and would bring the old total back.
        m_counter.prevValue = 0;
        m_counter.totalValue = 0;
        c.setCounterValue(0);
        // The mark goes into the stream as a C string and a 32-bit index, so a reader has to take
        // the same two types in this order.
        before << "ResetCounter" << qint32(boundIndex());
    }
    c.setCounter(m_counter);
    // Comes after all the setters, so that the settings sent are the new ones.
    c.sendChannelSettings();
}
