#include "kvitirovanie.h"
#include "ui_kvitirovanie.h"

#include <QAbstractButton>

kvitirovanie::kvitirovanie(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::kvitirovanie)
{
    ui->setupUi(this);
    // A window of its own (also with a parent), without a title bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
    // Only the caption: a platform's icon beside it crowds "OK" to the edge.
    for (QAbstractButton* button : ui->buttonBox->buttons())
        button->setIcon(QIcon());
}

kvitirovanie::~kvitirovanie() = default;

void kvitirovanie::showInfo(QString message, QString header)
{
    ui->messUstavka->setText(message);
    ui->title->setText(header);
}

QString kvitirovanie::message() const
{
    return ui->messUstavka->text();
}

QString kvitirovanie::header() const
{
    return ui->title->text();
}
