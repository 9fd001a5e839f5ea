/*
 * Shows a name, a value and a unit through a generated form and colours the three labels.
 */
#include "wValue.h"

#include "ui_wValue.h"

wValue::wValue(QWidget* parent, bool shadow)
    : BaseValueWidget(parent, shadow)
    , ui(new Ui::wValue)
{
    ui->setupUi(this);
    valueLabel = ui->Value;
    nameLabel = ui->ChannelName;
    unitLabel = ui->Unit;
}

// Defined here, where Ui::wValue is complete, because unique_ptr needs the full type to delete it.
wValue::~wValue() = default;

void wValue::setColor(QColor color)
{
    const QString sheet = colorSheet(color);
    setFreshStyleSheet(ui->ChannelName, sheet);
    setFreshStyleSheet(ui->Unit, sheet);
    setFreshStyleSheet(ui->Value,
        QStringLiteral("QLabel{\n  ") + sheet + QStringLiteral("\n}\n")
            + QStringLiteral("QLabel:disabled {\nbackground-color:red;\n}"));
}
