#include "mathKeyboard.h"

#include "Drivers/cPlatformPaths.h"
#include "ui_mathKeyboard.h"

#include <QButtonGroup>
#include <QFont>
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
    // The function names are the longest labels: in bold 18 pt "sqrt" and
    // "pow" would reach the edges of their 60 px keys, and letters set closer
    // run into each other; all five take 14 pt and keep a margin.
    for (QPushButton* key : { ui->pushButton_cos, ui->pushButton_sin, ui->pushButton_sqrt,
             ui->pushButton_pow, ui->pushButton_abs }) {
        QFont font = key->font();
        font.setPointSize(functionPointSize);
        key->setFont(font);
    }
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
