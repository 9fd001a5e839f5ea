/*
 * Takes a typed or chosen folder and stores its path only when checkCorrectlyDir() returns 0 on
 * Continue, so after a cancel getPathSettings() is still empty.
 */
#include "PrintArchive/selectSettingsDirectory.h"
#include "ui_selectSettingsDirectory.h"

#include "PrintArchive/archiveSettingsDialog.h"

#include "Grafika/cMessageBox.h"
#include <QFileDialog>

selectSettingsDirectory::selectSettingsDirectory(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::selectSettingsDirectory)
{
    ui->setupUi(this);
}

selectSettingsDirectory::~selectSettingsDirectory()
{
    delete ui;
}

int selectSettingsDirectory::checkCorrectlyDir()
{
    const QString path = ui->pathDirectory->text();
    if (path.isEmpty()) {
        cMessageBox::information(this, QStringLiteral("Внимание!"),
            QStringLiteral("Путь к файлам настройки не указан."), QMessageBox::Ok);
        return 1;
    }
    // True means that the folder is missing, so this branch is the failure.
    if (archiveSettingsDialog::checkDirectoryFile(path)) {
        cMessageBox::information(this, QStringLiteral("Внимание!"),
            QStringLiteral("В директории накопителе отсутствует указанная папка."),
            QMessageBox::Ok);
        return 2;
    }
    return 0;
}

void selectSettingsDirectory::on_bSelectDirectory_clicked()
{
    const QString dir = QFileDialog::getExistingDirectory(
        this, QString(), ui->pathDirectory->text(), QFileDialog::ShowDirsOnly);
    // An empty result means the chooser was cancelled, and the text in the field stays. A chosen
    // folder gets a closing slash, so /data/set becomes /data/set/; a typed path is taken as it
    // is.
    if (!dir.isEmpty())
        ui->pathDirectory->setText(dir + QLatin1Char('/'));
}

void selectSettingsDirectory::on_bContinueProcess_clicked()
{
    if (checkCorrectlyDir() != 0)
        return;
    pathSettings = ui->pathDirectory->text();
    accept();
}

void selectSettingsDirectory::on_bCancelProcess_clicked()
{
    reject();
}
