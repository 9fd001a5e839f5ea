/*
 * Builds the tile from its form, hands three labels to inherited pointers and colours them on
 * request.
 */
#include "ValueForm.h"

#include "ui_ValueForm.h"

ValueForm::ValueForm(QWidget* parent, bool shadow)
    : BaseValueWidget(parent, shadow)
    , ui(new Ui::ValueForm)
{
    ui->setupUi(this);
    // setupUi() creates the labels, so the pointers can be taken only after it.
    valueLabel = ui->Value;
    nameLabel = ui->ChannelName;
    unitLabel = ui->Unit;
    // Transparent until the owner gives the tile its colour.
    const QString plain = QStringLiteral("background-color: rgba(0,0,0,0); color: black;");
    ui->ChannelName->setStyleSheet(plain);
    ui->Unit->setStyleSheet(plain);
}

// Defined here because unique_ptr needs the full Ui::ValueForm to delete it, and the header only
// declares that class.
ValueForm::~ValueForm() = default;

void ValueForm::setColor(QColor color)
{
    const QString sheet
        = QStringLiteral("QLabel{\n  color: white;\n background-color: rgb(%1,%2,%3);\n}\n")
              .arg(color.red())
              .arg(color.green())
              .arg(color.blue());
    ui->ChannelName->setStyleSheet(sheet);
    ui->Unit->setStyleSheet(sheet);
    // Only the value label turns red when disabled; name and unit keep the given colour.
    ui->Value->setStyleSheet(sheet + QStringLiteral("QLabel:disabled {\nbackground-color:red;\n}"));
}
