#include "mathKeyboard.h"

#include "Drivers/cPlatformPaths.h"
#include "ui_mathKeyboard.h"

#include <QButtonGroup>
#include <QIcon>
#include <QPixmap>

QString mathKeyboard::olderprop;
QString mathKeyboard::newString;

mathKeyboard::mathKeyboard(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::mathKeyboard)
{
    ui->setupUi(this);
    newString = olderprop;
    ui->textEdit->setText(olderprop);
    ui->textEdit->end(false);
    ui->pushButton_backspace->setIcon(
        QIcon(QPixmap(cPlatformPaths::resolve(QStringLiteral("/opt/backspace.png")))));
    ui->pushButton_backspace->setIconSize(QSize(40, 40));
#if QT_VERSION >= QT_VERSION_CHECK(5, 15, 0)
    connect(ui->buttonGroup, &QButtonGroup::idClicked, this, &mathKeyboard::textinput);
#else
    connect(ui->buttonGroup, QOverload<int>::of(&QButtonGroup::buttonClicked), this,
        &mathKeyboard::textinput);
#endif
}

mathKeyboard::~mathKeyboard() = default;

void mathKeyboard::textinput(int id)
{
    if (QAbstractButton* key = ui->buttonGroup->button(id))
        ui->textEdit->insert(key->text());
}

void mathKeyboard::on_pushButton_apply_clicked()
{
    newString = ui->textEdit->text();
    close();
}

void mathKeyboard::on_pushButton_cancel_clicked()
{
    newString = olderprop;
    close();
}

void mathKeyboard::on_pushButton_backspace_clicked()
{
    if (!ui->textEdit->hasSelectedText())
        ui->textEdit->cursorWordBackward(true);
    ui->textEdit->del();
}
