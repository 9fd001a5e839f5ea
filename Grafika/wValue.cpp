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

wValue::~wValue() = default;

void wValue::setColor(QColor color)
{
    const QString sheet = colorSheet(color);
    ui->ChannelName->setStyleSheet(sheet);
    ui->Unit->setStyleSheet(sheet);
    ui->Value->setStyleSheet(QStringLiteral("QLabel{\n  ") + sheet + QStringLiteral("\n}\n")
        + QStringLiteral("QLabel:disabled {\nbackground-color:red;\n}"));
}
