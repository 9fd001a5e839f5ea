#pragma once

#include "Usb/cStickCopyJob.h"

#include <QDate>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class ExtDriveWidget;
}
class cUsbFlash;

// The menu page "НАКОПИТЕЛИ": settings files, the event log, the marker
// settings and archive, and the measurement archive go to the USB stick;
// system, channel (steel) and marker settings come back from it. All file
// names on the stick lie in the one folder named in nameDirOnDrive, which
// must be a single path component below the stick's mount point.
//
// GUI/ExtDriveWidget (GUI thread, hosted in page 9 of dMenu): single-file
// exports and the imports in the GUI thread; the archive export and the steel
// copy run as a self-deleting cStickCopyJob (worker thread, synced before it
// reports; finished and progress queued to this page). Only the channel
// settings copy decides whether the archive export goes on. Back and the
// destructor cancel a running copy and return at once; the job winds down
// alone and its signals die with the page. Success is shown only when every
// file, the "sync" and the stick are fine. The system
// import reads into a copy of systemOptions, writes the file, and only then
// applies it under mSysOpt; the channel and marker imports change nothing when
// the file does not read (marker archive removed only after the new fields are
// stored). Boxes go through the virtual showMessage / askQuestion, which the
// tests replace.
class ExtDriveWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ExtDriveWidget(QWidget* parent = nullptr);
    ~ExtDriveWidget() override;

    QString saveFactoryParamsToDrive();
    QString saveSystemOptionsToDrive();
    QString saveAppOptionsToDrive();
    QString saveOptionsToDrive();
    // Copies every settings file; 0 when the channel settings reached the
    // stick, else 1.
    int saveSettingsToDrive();

    // The common text of a stick that is missing, unwritable or refused.
    static QString stickErrorText();

signals:
    void back();
    void updateSettings();
    void copyCompliteSignal();

public slots:
    void updateDriversWidgets();
    void copyArchiveFiles();
    void endCopy(const cStickCopyJob::Result& result);
    void updateProgress(int done, int total);
    void copyComplite();
    void copyLogFile();
    void copyUserFieldMetkaFile();
    void messResult(int res);
    void copySteelArchiveFiles();

public:
    // The copy under way, null when none.
    cStickCopyJob* copyJob() const { return m_job; }

private slots:
    void on_bSaveSysToDrive_clicked();
    void on_bSaveChanToDrive_clicked();
    void on_bSaveMesToDrive_clicked();
    void on_bSaveUserFieldMetka_clicked();
    void on_bSaveArchiveMetka_clicked();
    void on_bSaveArchiveToDrive_clicked();
    void on_bReadSysFromDrive_clicked();
    void on_bReadChanFromDrive_clicked();
    void on_bReadUserFieldMetka_clicked();
    void on_bBackExternalDrive_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // An information box "Сообщение" (not waited for).
    virtual void showMessage(const QString& text);
    // A Yes/No question "Внимание!"; true for Yes.
    virtual bool askQuestion(const QString& text);
    // A copy job about to start (tests watch its worker here).
    virtual void copyStarting(cStickCopyJob* job) { Q_UNUSED(job) }

private:
    bool hasDrive() const;
    QString currentDrive() const;
    bool stickPresent() const;
    // The stick folder ("<mount>/<folder>/"), or empty when refused.
    QString stickFolder(bool create) const;
    QString exportFile(const QString& source, const QString& stickName, const QString& logText,
        const QString& message);
    // The message of a single-file export, or on failure the log entry and
    // the common stick error.
    void showExportResult(const QString& text, const QString& failureLog);
    void endArchiveExport(const QString& text);
    void startCopy(cStickCopyJob* job, void (ExtDriveWidget::*done)(const cStickCopyJob::Result&));
    void cancelCopy();
    void endSteelCopy(const cStickCopyJob::Result& result);
    static QString copyErrorText(int failed, int total);
    void fitChannelsToSpan(int span);
    void sendToPc(const char* tag, const QString& file);

    std::unique_ptr<Ui::ExtDriveWidget> ui;
    cUsbFlash* m_flash = nullptr;
    int m_expectedFiles = 0;
    QString m_archiveSource;
    QString m_archiveDest;
    QDate m_steelStart;
    int m_period = 0;
    QPointer<cStickCopyJob> m_job;
    cStickCopyJob::Result m_copyResult;
    QMetaObject::Connection m_settingsConnection;
};
