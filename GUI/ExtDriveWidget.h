#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class ExtDriveWidget;
}
class QThread;
class QTimer;
class cArchWorker;
class cUsbFlash;

// The menu page "НАКОПИТЕЛИ": settings files, the event log, the marker
// settings and archive, and the measurement archive go to the USB stick;
// system, channel (steel) and marker settings come back from it. All file
// names on the stick lie in the one folder named in nameDirOnDrive, which
// must be a single path component below the stick's mount point.
//
// GUI/ExtDriveWidget (GUI thread, hosted in page 9 of dMenu): single-file
// exports and the imports in the GUI thread; the archive export runs a
// cArchWorker in a thread of its own (finished direct to endCopy, which runs
// "sync" in that thread, and direct to the thread's quit, so the GUI thread may
// wait for it), then checks that every finished hour of the period reached the
// stick and the stick is still there; the pair is deleted when the copy is
// reported and by the destructor (which waits for a running copy). The system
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
    // 0 when every settings file reached the stick, else 1.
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
    void endCopy();
    void updateProgress();
    void copyComplite();
    void copyLogFile();
    void copyUserFieldMetkaFile();
    void messResult(int res);
    void copySteelArchiveFiles();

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
    void fitChannelsToSpan(int span);
    void sendToPc(const char* tag, const QString& file);

    std::unique_ptr<Ui::ExtDriveWidget> ui;
    cUsbFlash* m_flash = nullptr;
    int m_expectedFiles = 0;
    QString m_archiveSource;
    QString m_archiveDest;
    QDate m_steelStart;
    QDateTime m_copyStart;
    QTimer* m_progressTimer = nullptr;
    int m_period = 0;
    cArchWorker* m_worker = nullptr;
    QThread* m_thread = nullptr;
    QMetaObject::Connection m_settingsConnection;
};
