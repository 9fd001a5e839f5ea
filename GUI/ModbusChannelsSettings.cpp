/*
 * Shows the settings of one Modbus channel in a form and writes them back. Both directions pass
 * through a JSON record: SetCurrentParameters() packs the channel and showRecord() fills the
 * controls, while GetCurrentParameters() collects formRecord() and unpacks it into the channel.
 * The two must use the same keys and the same index shifts. The combo boxes depend on each other
 * through their change slots, so the order in which showRecord() sets them matters. inputError()
 * is a separate check that GetCurrentParameters() does not call.
 */
#include "GUI/ModbusChannelsSettings.h"
#include "ui_ModbusChannelsSettings.h"

#include "Channels/cMb_channel.h"
#include "Drivers/ext_modbus_master.h"
#include "GUI/cSettingsDialogFrame.h"
#include "GUI/keyboard.h"
#include "Settings/cModbusChannelRecord.h"

#include <QEvent>
#include <QLineEdit>

#include <limits>

ModbusChannelsSettings::ModbusChannelsSettings(QWidget* parent, cMb_channel* channel)
    : QWidget(parent)
    , ui(new Ui::ModbusChannelsSettings)
    , m_channel(channel)
{
    ui->setupUi(this);
    ui->tabWidget->setCurrentIndex(0);
    // Called directly, because the combo box emits no change when its index is already 0 and the
    // byte order controls would keep the form's state.
    on_comboDataType_currentIndexChanged(0);
    // Must precede the loading of a channel: a spin box clamps a value to its current range, so a
    // limit outside the form's range would be altered on display.
    SetLimitValue();
    InitEventFilter();
}

ModbusChannelsSettings::~ModbusChannelsSettings() = default;

void ModbusChannelsSettings::SetLimitValue()
{
    // Any single-precision value, also below zero: a scale may start at -50.
    const double most = double(std::numeric_limits<float>::max());
    for (QDoubleSpinBox* box : { ui->modbusHigherLimit, ui->modbusLowerLimit }) {
        box->setMaximum(most);
        box->setMinimum(-most);
    }
}

void ModbusChannelsSettings::InitEventFilter()
{
    // Finds only the fields that exist now, so it has to run after setupUi(). The inner editors of
    // the spin boxes are QLineEdit children too and are included.
    const QList<QLineEdit*> fields = findChildren<QLineEdit*>();
    for (QLineEdit* field : fields)
        field->installEventFilter(this);
}

bool ModbusChannelsSettings::eventFilter(QObject* watched, QEvent* event)
{
    // The exact class name is compared, so subclasses of QLineEdit do not open the keyboard; nor
    // do disabled fields.
    if (event->type() == QEvent::MouseButtonRelease
        && qstrcmp(watched->metaObject()->className(), "QLineEdit") == 0
        && watched->property("enabled").toString() == QLatin1String("true")) {
        auto* field = static_cast<QLineEdit*>(watched);
        keyboard::editField(field, this);
        // A text put into the inner editor of a spin box is handed on to the box here. The event
        // itself is not consumed and goes on to the base class.
        cSettingsDialogFrame::applyToSpinBox(field);
    }
    return QWidget::eventFilter(watched, event);
}

void ModbusChannelsSettings::on_comboDataType_currentIndexChanged(int index)
{
    // Every change of type puts the byte order back to the first entry, so a caller that wants
    // another order must set it after the type.
    ui->comboByteOrder->setCurrentIndex(0);
    if (index == 0 || index == 1) {
        ui->labelByteOrder->hide();
        ui->comboByteOrder->hide();
    } else if (index >= 2 && index <= 4) {
        // Types 2 to 4 are the ones inputError() treats as needing at least two registers, where
        // the order of bytes is a real choice. An index of -1 leaves the controls as they are.
        ui->labelByteOrder->show();
        ui->comboByteOrder->show();
    }
}

void ModbusChannelsSettings::on_comboFunction_currentIndexChanged(int index)
{
    // 01 and 02 read single bits: nothing but a 16-bit value.
    if (index == 0 || index == 1)
        ui->comboDataType->setCurrentIndex(0);
}

void ModbusChannelsSettings::SetCurrentParameters()
{
    // Without a channel both this and GetCurrentParameters() do nothing.
    if (m_channel)
        showRecord(cModbusChannelRecord::pack(*m_channel));
}

void ModbusChannelsSettings::GetCurrentParameters()
{
    if (m_channel)
        cModbusChannelRecord::unpack(*m_channel, formRecord());
}

void ModbusChannelsSettings::showRecord(const QJsonObject& r)
{
    // Data type before byte order, so the stored order survives the type's
    // reset; the function last, so 01/02 force the data type.
    ui->comboActivity->setCurrentIndex(r.value(QStringLiteral("Activity")).toBool() ? 1 : 0);
    ui->nameModbus->setText(r.value(QStringLiteral("Name")).toString());
    ui->comboDataType->setCurrentIndex(r.value(QStringLiteral("IsFloat")).toInt());
    ui->comboByteOrder->setCurrentIndex(r.value(QStringLiteral("ByteOrder")).toInt());
    ui->unitModbus->setText(r.value(QStringLiteral("ModbusUnit")).toString());
    ui->modbusHigherLimit->setValue(r.value(QStringLiteral("HigherLimitModbus")).toDouble());
    ui->modbusLowerLimit->setValue(r.value(QStringLiteral("LowerLimitModbus")).toDouble());
    ui->deviceSlaveId->setValue(r.value(QStringLiteral("AddressChModbus")).toInt());
    // Function codes start at 1 and rows at 0: code 3 selects row 2. A record without the key
    // yields 0 - 1 = -1, which leaves no function selected.
    ui->comboFunction->setCurrentIndex(r.value(QStringLiteral("Function")).toInt() - 1);
    ui->registerAddress->setValue(r.value(QStringLiteral("AddressFirst")).toInt());
    ui->registerQuantity->setValue(r.value(QStringLiteral("CountRegisterModbus")).toInt());
    ui->scanRate->setValue(r.value(QStringLiteral("UpdatePeriod")).toDouble());
}

QJsonObject ModbusChannelsSettings::formRecord() const
{
    QJsonObject o;
    o.insert(QStringLiteral("Activity"), ui->comboActivity->currentIndex() != 0);
    o.insert(QStringLiteral("Name"), ui->nameModbus->text());
    // Despite the key's name this is the row of the data type, 0 to 4, and not a yes/no value.
    o.insert(QStringLiteral("IsFloat"), ui->comboDataType->currentIndex());
    o.insert(QStringLiteral("ByteOrder"), ui->comboByteOrder->currentIndex());
    o.insert(QStringLiteral("ModbusUnit"), ui->unitModbus->text());
    o.insert(QStringLiteral("HigherLimitModbus"), ui->modbusHigherLimit->value());
    o.insert(QStringLiteral("LowerLimitModbus"), ui->modbusLowerLimit->value());
    o.insert(QStringLiteral("AddressChModbus"), ui->deviceSlaveId->value());
    o.insert(QStringLiteral("Function"), ui->comboFunction->currentIndex() + 1);
    o.insert(QStringLiteral("AddressFirst"), ui->registerAddress->value());
    o.insert(QStringLiteral("CountRegisterModbus"), ui->registerQuantity->value());
    o.insert(QStringLiteral("UpdatePeriod"), ui->scanRate->value());
    return o;
}

QString ModbusChannelsSettings::inputError() const
{
    const int function = ui->comboFunction->currentIndex() + 1;
    const int count = ui->registerQuantity->value();
    // Only functions from 03 up can carry a wide value. With function 3 and data type 2 the least
    // count is 2, so a count of 1 is refused; with function 1 the least is always 1.
    const bool wide = function >= 3 && ui->comboDataType->currentIndex() >= 2;
    const int least = wide ? 2 : 1;
    const int most = ext_modbus_master::countLimit(function);
    if (count < least || count > most) {
        // The function is padded to two digits, so 3 reads "03" in the message.
        return QStringLiteral("Количество регистров для функции %1 должно быть от %2 до %3")
            .arg(function, 2, 10, QLatin1Char('0'))
            .arg(least)
            .arg(most);
    }
    // Equal limits are accepted; only a lower limit above the higher one is refused.
    if (ui->modbusLowerLimit->value() > ui->modbusHigherLimit->value())
        return QStringLiteral("Нижний предел шкалы не должен быть больше верхнего");
    // An empty text means that no error was found.
    return QString();
}
