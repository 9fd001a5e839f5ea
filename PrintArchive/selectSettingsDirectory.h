#pragma once

#include <QDialog>

namespace Ui {
class selectSettingsDirectory;
}

// Asks the desktop program for the folder that holds a recorder's settings
// files. It only obtains and checks the path; the caller reads the files.
class selectSettingsDirectory : public QDialog
{
    Q_OBJECT
public:
    explicit selectSettingsDirectory(QWidget* parent = nullptr);
    ~selectSettingsDirectory() override;

    // The path as it stood when "Ок" succeeded; empty before.
    QString getPathSettings() const { return pathSettings; }
    // 0 an existing folder; 1 empty field; 2 no such folder (shown first).
    int checkCorrectlyDir();

private slots:
    void on_bSelectDirectory_clicked();
    void on_bContinueProcess_clicked();
    void on_bCancelProcess_clicked();

private:
    Ui::selectSettingsDirectory* ui;
    QString pathSettings;
};
