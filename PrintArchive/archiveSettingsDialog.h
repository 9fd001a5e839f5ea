#pragma once

#include <QDateTime>
#include <QDialog>

class MyCalendar;
class QShortcut;
namespace Ui {
class archiveSettingsDialog;
}

// The modal dialog that sets up a printout: period, folders and modes, axes,
// page header. It edits the print settings record (archiveSettings) and on
// "Ок" validates the form (one message per failed check), stores every
// parameter and cuts the period into pages; the print dialog saves the file.
class archiveSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit archiveSettingsDialog(QWidget* parent = nullptr);
    ~archiveSettingsDialog() override;

    // A local date-time given the time first, then the date.
    static QDateTime creationDateTime(const QTime& time, const QDate& date);
    // True when no folder exists at the path.
    static bool checkDirectoryFile(const QString& path);

    // Lays the form out for the recorder's 1024 x 768 touch panel: fields,
    // buttons and arrows a finger can hit, captions with room, all on it.
    void fitPanel();

    void outputParameters();
    int calculateRangePage();
    // 0 when the form is valid, else the code of the failed check, shown first.
    int checkInputParameter();
    void calculateNumberOfPages();
    void calculateTickCount();

private slots:
    void on_bContinueProcess_clicked();
    void on_bCancelProcess_clicked();
    void on_checkAutoScale_clicked(bool checked);
    void on_bResetTime_clicked();
    void on_bDirViewPrint_clicked();
    void on_bDirDecodeExcel_clicked();
    void on_bDefaultSettings_clicked();

private:
    void createHotkeys();
    void showMessage(const QString& text);
    void chooseFolder(class QLineEdit* field);

    Ui::archiveSettingsDialog* ui;
    QDateTime start;
    QDateTime finish;
    MyCalendar* calendarStart = nullptr;
    MyCalendar* calendarFinish = nullptr;
    QShortcut* shortcutOk = nullptr;
    QShortcut* shortcutCancel = nullptr;
};
