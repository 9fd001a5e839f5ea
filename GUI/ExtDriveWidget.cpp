/*
 * Copies settings, logs and archives between the recorder and a USB stick, using the stick folder
 * named in the name field. Single files are copied at once in the GUI thread through exportFile(),
 * while the archive goes through a background job and the marker archive through a worker thread,
 * both reporting back to this page by signals. Imports parse the stick's file before the local one
 * is rewritten, and the system and channel imports also pass a copy to the PC. An export reports
 * failure upwards as an empty text, which the button handlers turn into a log entry and a message.
 */
#include "GUI/ExtDriveWidget.h"

#include "CommunicatePC/cPcLinkCodec.h"
#include "ui_ExtDriveWidget.h"

#include "Access/checkPermission.h"
#include "Channels/ChannelOptions.h"
#include "Channels/cChannelLists.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cSpanFit.h"
#include "Channels/cSteel.h"
#include "CommunicatePC/cIpController.h"
#include "CommunicatePC/cNetworkConfig.h"
#include "CommunicatePC/cPcLinkCodec.h"
#include "CommunicatePC/remoteControlServer.h"
#include "Core/Edition.h"
#include "Core/Metka.h"
#include "Core/cLineSettingsRules.h"
#include "Core/cLogger.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "Drivers/cBacklight.h"
#include "Drivers/cBoardProfile.h"
#include "Drivers/cClock.h"
#include "Drivers/cClockTimer.h"
#include "Drivers/cPlatformPaths.h"
#include "GUI/cSystemOptionsNotifier.h"
#include "GUI/keyboard.h"
#include "Settings/cAppOptionsFile.h"
#include "Settings/cChannelsSettingsFile.h"
#include "Settings/cFileManager.h"
#include "Settings/cMetkaArchiveFile.h"
#include "Settings/cMetkaOptionsFile.h"
#include "Settings/cSteelSettingsFile.h"
#include "Settings/cSystemOptionsFile.h"
#include "Usb/cStickFiles.h"
#include "Usb/cUsbFlash.h"
#include "Usb/metkaArchive.h"

#include "Grafika/cMessageBox.h"
#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMutexLocker>
#include <QThread>

namespace {
// Indexed by the period box. The 0 in the last place stands for the whole archive, and the five
// entries are the reason the index is held to 0 to 4.
const int periodDays[] = { 1, 7, 30, 365, 0 };

// Without a logger the event is dropped, so callers need no check of their own.
void logEvent(const QString& text, int kind, int category)
{
    if (myLogger)
        myLogger->addMess(text, kind, category);
}

// Takes mSysOpt for this one read, so the callers in this class use it with that lock released.
bool standardEdition()
{
    cRankedLocker locker(&mSysOpt);
    return editions::isStandard(systemOptions.TypeRavelstock);
}

// The addresses count only for type 1. Two dynamic setups are equal whatever old addresses they
// still carry, so an import does not ask about them.
bool sameNetwork(const networkSettings& a, const networkSettings& b)
{
    if (a.type != b.type)
        return false;
    if (a.type != 1)
        return true;
    return a.address == b.address && a.gateway == b.gateway && a.hostname == b.hostname
        && a.mask == b.mask && a.name == b.name;
}

QString networkQuestion(const networkSettings& n)
{
    QString text = QStringLiteral("Сетевые настройки отличаются от текущих. После изменения "
                                  "настроек, все текущие соединения будут прерваны. Новые "
                                  "настройки:\n")
        + QStringLiteral("Тип подключения - ");
    if (n.type != 0) {
        text += QStringLiteral("Статический IP\nIP-адрес - ") + n.address;
        text += QStringLiteral("\nМаска сети - ") + n.mask;
        // Worked out from the address and the mask for display; the gateway stored in the settings
        // is not what is shown here.
        text += QStringLiteral("\nШироковещательный адрес - ")
            + cNetworkConfig::broadcastAddress(n.address, n.mask);
        text += QStringLiteral("\nСетевое имя - ") + n.name;
        text += QLatin1Char('\n');
    } else {
        text += QStringLiteral("Динамический IP.\n");
    }
    return text + QStringLiteral("Применить новые сетевые настройки?");
}
} // namespace

ExtDriveWidget::ExtDriveWidget(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::ExtDriveWidget>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("extDriveWidget"));
    setLocale(QLocale(QLocale::Russian, QLocale::Russia));

    ui->progressBarLoadFiles->setValue(0);
    ui->progressBarLoadFiles->hide();

    // Read under the lock into a local, so the widgets are set with the lock released. Serial
    // number 1234 proposes the folder "Ravelstock1234", which keeps the exports of several
    // recorders apart on one stick.
    quint32 serial;
    {
        cRankedLocker locker(&mSysOpt);
        serial = systemOptions.SN;
    }
    ui->nameDirOnDrive->setText(QStringLiteral("Ravelstock") + QString::number(serial));

    // Only copyArchiveFiles() reads this box; the steel copy has no use for it, so it is hidden in
    // that edition.
    ui->decodeCheckBox->setVisible(standardEdition());
    ui->nameDirOnDrive->installEventFilter(this);
    ui->periodArchiveToDrive->setCurrentIndex(0);
    ui->bBackExternalDrive->setColorText(Qt::white);
    ui->bBackExternalDrive->setColorBg(QColor(44, 61, 77));

    m_archiveSource.clear();
    m_archiveDest.clear();
    connect(this, &ExtDriveWidget::copyCompliteSignal, this, &ExtDriveWidget::copyComplite);

    m_flash = new cUsbFlash(this);
    // Connected before the first scan, so that a stick already plugged in reaches the drive list
    // too.
    connect(m_flash, &cUsbFlash::newFlash, this, &ExtDriveWidget::updateDriversWidgets);
    m_flash->scanUsbFlash();

    // One signal feeds another: updateSettings() from an import goes on as the notifier's
    // systemOptionsChanged(). The connection is kept so that the destructor can undo it.
    m_settingsConnection = connect(this, &ExtDriveWidget::updateSettings,
        cSystemOptionsNotifier::instance(), &cSystemOptionsNotifier::systemOptionsChanged);
}

ExtDriveWidget::~ExtDriveWidget()
{
    disconnect(m_settingsConnection);
    disconnect(this, &ExtDriveWidget::copyCompliteSignal, this, &ExtDriveWidget::copyComplite);
    // A copy still running winds down on its own thread and deletes itself;
    // its signals die with this page.
    cancelCopy();
    // Deleted by hand although it is a child of the page; a QObject leaves its parent when it is
    // deleted, so the base destructor does not delete it twice.
    delete m_flash;
}

QString ExtDriveWidget::stickErrorText()
{
    return QStringLiteral("Ошибка! Пожалуйста, проверьте доступность носителя и файлов "
                          "настроек\nУбедитесь, что формат файловой системы носителя "
                          "соответствует FAT32");
}

// open() returns at once, so the caller goes on while the box is still on the screen. The box
// deletes itself when it is closed.
void ExtDriveWidget::showMessage(const QString& text)
{
    auto* box = new cMessageBox(
        QMessageBox::Information, QStringLiteral("Сообщение"), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// Waits for the answer, unlike showMessage(), so it is called with no options or list lock held.
// Anything but Yes counts as a refusal.
bool ExtDriveWidget::askQuestion(const QString& text)
{
    QWidget* over = QApplication::activeWindow();
    return cMessageBox::question(over ? over : this, QStringLiteral("Внимание!"), text,
               QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

// Tells only whether the box offers a drive. A stick may have gone since, which is why the exports
// ask stickPresent() as well.
bool ExtDriveWidget::hasDrive() const
{
    return ui->comboDrives->count() > 0;
}

// The drive travels as the item's data; the visible text is only a label for the user.
QString ExtDriveWidget::currentDrive() const
{
    return ui->comboDrives->currentData().toString();
}

bool ExtDriveWidget::stickPresent() const
{
    return cUsbFlash::isPresent(cBoardProfile::current(), currentDrive());
}

// Exports pass true to have the folder made if needed. Callers take an empty result as failure and
// add file names to it directly, so the path has to end with a slash.
QString ExtDriveWidget::stickFolder(bool create) const
{
    return cStickFiles::folder(cUsbFlash::mountPoint(cBoardProfile::current(), currentDrive()),
        ui->nameDirOnDrive->text(), create);
}

// Builds the list anew from the current offers and selects the last one. Without offers the index
// becomes -1, nothing is selected, and hasDrive() then stops the button handlers.
void ExtDriveWidget::updateDriversWidgets()
{
    ui->comboDrives->clear();
    for (const cUsbFlash::Offer& offer : m_flash->offers())
        ui->comboDrives->addItem(QIcon(), offer.label, offer.drive);
    ui->comboDrives->setCurrentIndex(ui->comboDrives->count() - 1);
}

// ---------------------------------------------------------------------------
// Single-file exports

QString ExtDriveWidget::exportFile(
    const QString& source, const QString& stickName, const QString& logText, const QString& message)
{
    // An empty return value means failure, here and after the copy. Nothing is logged in that
    // case, because only the caller knows the wording for its file.
    if (!stickPresent())
        return QString();
    const QString folder = stickFolder(true);
    if (folder.isEmpty() || !cStickFiles::copyFile(source, folder + stickName))
        return QString();
    logEvent(logText, cLogger::KindInfo, cLogger::CategoryDevice);
    // Serves two kinds of message: one with "%1" gets the folder name from the field at that
    // place, one without it gets the full folder path at its end.
    return message.contains(QLatin1String("%1")) ? message.arg(ui->nameDirOnDrive->text())
                                                 : message + folder;
}

// The source is relative to the working folder, as in the other settings exports.
QString ExtDriveWidget::saveFactoryParamsToDrive()
{
    return exportFile(QStringLiteral("./factoryparams.txt"), QStringLiteral("factoryparams.txt"),
        QStringLiteral("Копирование системных настроек на внешний носитель"),
        QStringLiteral("Настройки успешно сохранены на указанном носителе\nПуть к файлу: "
                       "/%1/factoryparams.txt"));
}

QString ExtDriveWidget::saveSystemOptionsToDrive()
{
    return exportFile(QStringLiteral("./systemoptions.txt"), QStringLiteral("systemoptions.txt"),
        QStringLiteral("Копирование системных настроек на внешний носитель"),
        QStringLiteral("Настройки успешно сохранены на указанном носителе\nПуть к файлу: "
                       "/%1/systemoptions.txt"));
}

QString ExtDriveWidget::saveAppOptionsToDrive()
{
    return exportFile(QStringLiteral("./appoptions.txt"), QStringLiteral("appoptions.txt"),
        QStringLiteral("Копирование системных настроек на внешний носитель"),
        QStringLiteral("Настройки успешно сохранены на указанном носителе\nПуть к файлу: "
                       "/%1/appoptions.txt"));
}

QString ExtDriveWidget::saveOptionsToDrive()
{
    // Each edition keeps its channel settings in a file of its own, and the stick gets it under
    // the same name, which is where the import looks for it.
    const QString file
        = standardEdition() ? QStringLiteral("options.txt") : QStringLiteral("steeloptions.txt");
    // The message ends with the folder on the stick (no "%1" in it).
    return exportFile(QStringLiteral("./") + file, file,
        QStringLiteral("Настройки каналов успешно скопированы на внешний носитель"),
        QStringLiteral("Настройки каналов успешно сохранены на носителе\nДиректория: "));
}

// Returns 0 when the channel settings were copied and 1 when they were not, whatever became of the
// other files.
int ExtDriveWidget::saveSettingsToDrive()
{
    // The other copies go along and are logged when they succeed; the
    // channel settings alone decide.
    saveFactoryParamsToDrive();
    saveSystemOptionsToDrive();
    if (standardEdition())
        saveAppOptionsToDrive();
    return saveOptionsToDrive().isEmpty() ? 1 : 0;
}

// Only the failure is logged here, since exportFile() has already logged a success.
void ExtDriveWidget::showExportResult(const QString& text, const QString& failureLog)
{
    if (text.isEmpty()) {
        logEvent(failureLog, cLogger::KindInfo, cLogger::CategoryFailure);
        showMessage(stickErrorText());
        return;
    }
    showMessage(text);
}

void ExtDriveWidget::on_bSaveSysToDrive_clicked()
{
    if (!hasDrive())
        return;
    const QString text = saveSystemOptionsToDrive();
    showExportResult(text,
        QStringLiteral("Ошибка при попытке копирования системных настроек на внешний "
                       "носитель"));
}

void ExtDriveWidget::on_bSaveChanToDrive_clicked()
{
    if (!hasDrive())
        return;
    const QString text = saveOptionsToDrive();
    showExportResult(text,
        QStringLiteral("Ошибка при попытке копирования файла настроек каналов на "
                       "внешний носитель"));
}

void ExtDriveWidget::on_bSaveMesToDrive_clicked()
{
    if (hasDrive())
        copyLogFile();
}

void ExtDriveWidget::on_bSaveUserFieldMetka_clicked()
{
    if (hasDrive())
        copyUserFieldMetkaFile();
}

void ExtDriveWidget::copyLogFile()
{
    // Entries still queued belong in the copy.
    if (myLogger)
        myLogger->writeMess();
    const QString text = exportFile(QStringLiteral("./Log.txt"), QStringLiteral("Log.txt"),
        QStringLiteral("Журнал событий скопирован на внешний носитель"),
        QStringLiteral("Журнал событий успешно сохранён на указанном носителе\nПуть к файлу: "
                       "/%1/Log.txt"));
    showExportResult(text,
        QStringLiteral("Ошибка при попытке копирования журнала событий на внешний "
                       "носитель"));
}

void ExtDriveWidget::copyUserFieldMetkaFile()
{
    // Declared outside the block so that the result is shown after mListMetka is released; the
    // lock covers only the copying.
    QString text;
    {
        // The marker pages rewrite the file under this lock.
        cRankedLocker locker(&mListMetka);
        text = exportFile(QStringLiteral("./metkaoptions.txt"), QStringLiteral("metkaoptions.txt"),
            QStringLiteral("Настройки метки скопированы на внешний носитель"),
            QStringLiteral("Настройки метки успешно сохранены на указанном носителе\nПуть к "
                           "файлу: /%1/metkaoptions.txt"));
    }
    showExportResult(text,
        QStringLiteral("Ошибка при попытке копирования настроек метки на внешний "
                       "носитель"));
}

// ---------------------------------------------------------------------------
// Marker archive export

void ExtDriveWidget::on_bSaveArchiveMetka_clicked()
{
    if (!hasDrive())
        return;
    // A stick pulled out since the list was filled ends in the same empty folder as one that
    // cannot be written, so one check covers both.
    const QString folder = stickPresent() ? stickFolder(true) : QString();
    if (folder.isEmpty()) {
        showMessage(stickErrorText());
        return;
    }
    const QString destination = folder + QStringLiteral("metkaarchive.csv");
    // An earlier export is removed first, so that its file is not taken for the result of a run
    // that fails.
    QFile::remove(destination);

    // Made without a parent, because Qt does not move an object that has one to another thread.
    auto* worker = new metkaArchive;
    worker->setDestination(destination);
    auto* thread = new QThread;
    worker->moveToThread(thread);
    // The work begins in the new thread on started(). When the worker finishes, the thread's event
    // loop is told to quit and the worker is deleted; the thread object goes after it has ended.
    // messResult() belongs to this page, so it runs in the GUI thread and may touch widgets.
    connect(thread, &QThread::started, worker, &metkaArchive::copyArchiveMetka);
    connect(worker, &metkaArchive::messShow, this, &ExtDriveWidget::messResult);
    connect(worker, &metkaArchive::finished, thread, &QThread::quit);
    connect(worker, &metkaArchive::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::LowestPriority);
}

// Turns the worker's result code into one message. Success and a failed write to the stick are
// also logged, while the codes about the source file, 1, 2, 4 and 8, are only shown.
void ExtDriveWidget::messResult(int res)
{
    QString text;
    switch (res) {
    case 0:
        text = QStringLiteral("Архив меток успешно сохранён на указанном носителе\nПуть к "
                              "файлу: /%1/metkaarchive.csv")
                   .arg(ui->nameDirOnDrive->text());
        logEvent(QStringLiteral("Архив меток скопирован на внешний носитель"), cLogger::KindInfo,
            cLogger::CategoryDevice);
        break;
    case 1:
        text = QStringLiteral("Файл архива не доступен");
        break;
    case 2:
        text = QStringLiteral("Файл архива не существует");
        break;
    case 4:
        text = QStringLiteral("Файл архива пуст");
        break;
    case 8:
        text = QStringLiteral("Файл архива содержит ошибки");
        break;
    case metkaArchive::writeFailed:
        logEvent(QStringLiteral("Ошибка при попытке копирования архива меток на внешний "
                                "носитель"),
            cLogger::KindInfo, cLogger::CategoryFailure);
        text = stickErrorText();
        break;
    default:
        break;
    }
    showMessage(text);
}

// ---------------------------------------------------------------------------
// Archive export

void ExtDriveWidget::on_bSaveArchiveToDrive_clicked()
{
    if (!hasDrive())
        return;
    // Only the channel settings decide: the archive is worth little without them.
    if (saveSettingsToDrive() != 0) {
        logEvent(QStringLiteral("Ошибка при попытке копирования файла настроек каналов на "
                                "внешний носитель"),
            cLogger::KindInfo, cLogger::CategoryFailure);
        showMessage(stickErrorText());
        return;
    }
    // Stays disabled until the export ends, so that a second copy cannot be started beside the
    // first. Each way out has to enable it again: endArchiveExport() does so, and so do the
    // branches for a cancelled copy.
    ui->bSaveArchiveToDrive->setEnabled(false);
    ui->progressBarLoadFiles->setValue(0);
    ui->progressBarLoadFiles->show();

    const QString folder = stickPresent() ? stickFolder(true) : QString();
    const QString destination = folder.isEmpty() ? QString() : folder + QStringLiteral("archive/");
    // mkdir() makes a single level, which is enough because stickFolder(true) has seen to the
    // parent. A folder left by an earlier export is used again.
    if (destination.isEmpty() || (!QFileInfo(destination).isDir() && !QDir().mkdir(destination))) {
        endArchiveExport(stickErrorText());
        return;
    }
    m_archiveDest = destination;
    const QString base = cPlatformPaths::archiveFolder();
    // With nothing selected the index is -1, which the bound turns into 0, the period of one day.
    const int index = qBound(0, ui->periodArchiveToDrive->currentIndex(), 4);

    if (!standardEdition()) {
        // Counts the days before today, so that today is part of the period: 1 becomes 0 and
        // starts today, 7 becomes 6 and starts six days ago. The whole archive, 0, becomes -1 and
        // gets an invalid start date, and endSteelCopy() tests for that -1.
        m_period = periodDays[index] - 1;
        m_archiveSource = base;
        m_steelStart
            = m_period == -1 ? QDate() : cClock::currentDateTime().date().addDays(-m_period);
        // The delay lets this handler return first, so the progress bar and the disabled button
        // can be drawn before the copy is set up. Source, destination and start date wait in
        // members until then.
        cClockTimer::singleShot(100, this, [this] { copySteelArchiveFiles(); });
        return;
    }
    m_period = periodDays[index];
    m_archiveSource = base + QStringLiteral("data/");
    // This number serves only the progress bar and does not choose what is copied. A period
    // expects one file per hour, so 7 days give 168. For the whole archive the files are counted,
    // and the added 1 keeps the number above 0 in an empty folder, where updateProgress() would
    // otherwise switch to the job's total.
    if (m_period == 0)
        m_expectedFiles
            = QDir(m_archiveSource).entryList({ QStringLiteral("*.dat") }, QDir::Files).size() + 1;
    else
        m_expectedFiles = m_period * 24;
    copyArchiveFiles();
}

// The common end of an export that has something to tell. A cancelled copy resets the widgets
// itself, because it shows no message.
void ExtDriveWidget::endArchiveExport(const QString& text)
{
    ui->progressBarLoadFiles->hide();
    ui->bSaveArchiveToDrive->setEnabled(true);
    showMessage(text);
}

// With 3 of 20 files failed the first line names both numbers. A total of 0 means that it is not
// given, so the count stands alone, and with no failed files only the general advice about the
// stick remains.
QString ExtDriveWidget::copyErrorText(int failed, int total)
{
    QString text;
    if (failed > 0 && total > 0)
        text = QStringLiteral("Ошибка! Не скопировано файлов архива: %1 из %2\n")
                   .arg(failed)
                   .arg(total);
    else if (failed > 0)
        text = QStringLiteral("Ошибка! Не скопировано файлов архива: %1\n").arg(failed);
    return text + stickErrorText();
}

void ExtDriveWidget::startCopy(
    cStickCopyJob* job, void (ExtDriveWidget::*done)(const cStickCopyJob::Result&))
{
    // The job is recorded and its signals are connected before start(), so cancelCopy() can reach
    // it from the beginning and even a very short copy cannot finish unnoticed.
    m_job = job;
    // From here on the job disposes of itself, so the page must not delete it. The finish handlers
    // clear m_job so that no pointer to it is kept.
    job->setAutoDelete(true);
    // Both come in this page's thread and die with the page.
    connect(job, &cStickCopyJob::progress, this, &ExtDriveWidget::updateProgress);
    connect(job, &cStickCopyJob::finished, this, done);
    // Called with the job fully connected but not yet running, the last point at which it can be
    // looked at without its thread at work.
    copyStarting(job);
    job->start(QThread::LowestPriority);
}

// Does nothing without a job, for a finished one or for one already cancelled, so leaving the page
// and then destroying it logs the abort only once. It does not wait for the job; the widgets are
// reset when the job's finished signal arrives.
void ExtDriveWidget::cancelCopy()
{
    if (!m_job || m_job->state() == cStickCopyJob::State::Finished || m_job->isCancelled())
        return;
    m_job->cancel();
    logEvent(QStringLiteral("Копирование на внешний носитель прервано"), cLogger::KindInfo,
        cLogger::CategoryFailure);
}

// The plan is made here in the GUI thread, with the decode box read once; ticking it later does
// not change a running copy.
void ExtDriveWidget::copyArchiveFiles()
{
    startCopy(new cStickCopyJob(cStickCopyJob::archivePlan(
                  m_archiveSource, m_archiveDest, m_period, ui->decodeCheckBox->isChecked())),
        &ExtDriveWidget::endCopy);
}

// The end comes in two steps: the result is stored, then a signal without arguments calls
// copyComplite(), which picks it up. The order matters, since copyComplite() reads m_copyResult.
void ExtDriveWidget::endCopy(const cStickCopyJob::Result& result)
{
    // The job has synced the stick and ended before this comes.
    m_copyResult = result;
    emit copyCompliteSignal();
}

void ExtDriveWidget::updateProgress(int done, int total)
{
    // The archive export counts against the expected hours, the steel copy
    // against its list.
    const int of = m_expectedFiles > 0 ? m_expectedFiles : total;
    // With 36 of 168 files done the bar shows 3600 / 168 = 21 percent. An empty plan gives 0
    // instead of a division by zero.
    const int value = of == 0 ? 0 : done * 100 / of;
    // More files than expected would pass 100 percent; the bar then keeps its last position.
    if (value >= 0 && value <= 100)
        ui->progressBarLoadFiles->setValue(value);
}

void ExtDriveWidget::copyComplite()
{
    const cStickCopyJob::Result result = m_copyResult;
    m_job = nullptr;
    // Leaving the page cancels the copy, and cancelCopy() has already logged that, so only the
    // widgets are reset.
    if (result.cancelled) {
        ui->progressBarLoadFiles->hide();
        ui->bSaveArchiveToDrive->setEnabled(true);
        return;
    }
    // The stick is looked for once more after the copy, so that one pulled out at the end is not
    // reported as a success. In that case no file may have failed, and the error text leaves out
    // the count.
    if (!result.succeeded() || !stickPresent()) {
        logEvent(QStringLiteral("Ошибка при попытке копирования архива на внешний носитель"),
            cLogger::KindInfo, cLogger::CategoryFailure);
        endArchiveExport(copyErrorText(result.failed, 0));
        return;
    }
    logEvent(QStringLiteral("Архив скопирован на внешний носитель"), cLogger::KindInfo,
        cLogger::CategoryDevice);
    endArchiveExport(QStringLiteral("Архив успешно сохранён на указанном носителе."));
}

void ExtDriveWidget::copySteelArchiveFiles()
{
    // With 0 the progress falls back to the job's own total, so a number left by another export
    // cannot distort it.
    m_expectedFiles = 0;
    startCopy(
        new cStickCopyJob(cStickCopyJob::steelPlan(m_archiveSource, m_archiveDest, m_steelStart)),
        &ExtDriveWidget::endSteelCopy);
}

void ExtDriveWidget::endSteelCopy(const cStickCopyJob::Result& result)
{
    m_job = nullptr;
    if (result.cancelled) {
        ui->progressBarLoadFiles->hide();
        ui->bSaveArchiveToDrive->setEnabled(true);
        return;
    }
    QString text;
    const QString period = ui->periodArchiveToDrive->currentText();
    // Has to be asked before the outcome of the job: with an empty plan no file was copied, and
    // the user should read that the period holds no measurements rather than that they were saved.
    if (result.total == 0) {
        text = QStringLiteral("Архивы замеров стали за выбранный период отсутствуют!\n");
    } else if (!result.succeeded()) {
        text = copyErrorText(result.failed, result.total);
        logEvent(QStringLiteral("Ошибка при попытке копирования архивов замеров стали на "
                                "внешний носитель"),
            cLogger::KindInfo, cLogger::CategoryFailure);
    } else if (m_period == -1) {
        logEvent(QStringLiteral("Все архивы замеров стали сохранены на внешний носитель"),
            cLogger::KindInfo, cLogger::CategoryDevice);
        text = QStringLiteral("Все архивы замеров стали успешно скопированы на указанный "
                              "носитель\n");
    } else {
        logEvent(QStringLiteral("Архивы замеров стали ") + period
                + QStringLiteral("сохранены на внешний носитель"),
            cLogger::KindInfo, cLogger::CategoryDevice);
        text = QStringLiteral("Архивы замеров стали ") + period
            + QStringLiteral(" успешно скопированы на указанный носитель\n");
    }
    endArchiveExport(text);
}

// ---------------------------------------------------------------------------
// Imports

void ExtDriveWidget::sendToPc(const char* tag, const QString& file)
{
    // Without a server there is no PC to tell, and the import stands as it is.
    if (!remoteServer)
        return;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    // Set before the first value is written, because the reader has to decode the stream in the
    // same format. The tag and the file contents each carry their own length.
    out.setVersion(cPcLinkCodec::streamVersion);
    out << tag;
    QFile f(file);
    // If the file cannot be opened, the message holds the tag alone.
    if (f.open(QIODevice::ReadOnly))
        out << f.readAll();
    remoteServer->writeSocketTCP(message);
}

void ExtDriveWidget::on_bReadSysFromDrive_clicked()
{
    // The permission is asked for only when there is a drive, so a press without a stick ends
    // silently.
    if (!hasDrive() || !checkPermission(cExpertAccess::RightSystem))
        return;
    const QString folder = stickFolder(false);
    const QString path
        = folder.isEmpty() ? QString() : folder + QStringLiteral("systemoptions.txt");

    // Read into a copy: a file that fails to parse changes nothing live.
    std::unique_ptr<cSystemOptions> candidate;
    {
        cRankedLocker locker(&mSysOpt);
        candidate = std::make_unique<cSystemOptions>(systemOptions);
    }
    // Taken from the candidate before the read overwrites it. Each of the three goes back in if
    // the imported part is refused, so one bad section does not cost the rest of the file.
    const networkSettings saved = candidate->ethernet0;
    const modbusSlaveSettings savedSlave = candidate->Modbus;
    const modbusMasterSettings savedMaster = candidate->ModbusMaster;
    // Without a folder on the stick the 2 merely stands for a failed read; any code but 0 takes
    // the same way out.
    const int read = path.isEmpty() ? 2 : cSystemOptionsFile::read(path, candidate.get());
    if (read != 0) {
        logEvent(QStringLiteral("Ошибка при попытке чтении системных настроек с внешнего носителя"),
            cLogger::KindInfo, cLogger::CategoryFailure);
        showMessage(QStringLiteral("Ошибка! Файл системных настроек отсутствует или повреждён"));
        return;
    }
    // Line settings the pages could not have made keep the running ones.
    if (!cLineSettingsRules::isSlaveLine(candidate->Modbus)
        || !cLineSettingsRules::isTcpPort(candidate->Modbus.Port))
        candidate->Modbus = savedSlave;
    if (!cLineSettingsRules::isMasterLine(candidate->ModbusMaster))
        candidate->ModbusMaster = savedMaster;
    // Asks only when the network would really change. A refusal keeps the running network and
    // still imports everything else, and the question comes before anything has been written.
    if (!sameNetwork(candidate->ethernet0, saved)
        && !askQuestion(networkQuestion(candidate->ethernet0)))
        candidate->ethernet0 = saved;

    const QString local = QStringLiteral("./systemoptions.txt");
    // The file goes first and the live record second, so a failed write returns with the running
    // settings untouched.
    if (cSystemOptionsFile::write(local, candidate.get()) != 0) {
        logEvent(QStringLiteral("Ошибка записи в файл системных настроек") + local,
            cLogger::KindError, cLogger::CategoryFailure);
        showMessage(QStringLiteral("Ошибка записи в файл системных настроек"));
        return;
    }
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions = *candidate; // display, formats, Modbus, FTP
        systemOptions.ChannelSettingsLock = candidate->ChannelSettingsLock;
        systemOptions.GroupChangeCycle = candidate->GroupChangeCycle;
        // The record's assignment leaves the network to its target, so it is copied by name;
        // without this line the file and the running record would differ after an import.
        systemOptions.ethernet0 = candidate->ethernet0;
    }
    logEvent(QStringLiteral("Импорт системных настроек с внешнего носителя"), cLogger::KindInfo,
        cLogger::CategoryDevice);
    // The PC gets the copy without the FTP password, as in the handshake.
    if (remoteServer) {
        QByteArray message
            = cPcLinkCodec::message("ImportSystemOptions", cPcLinkCodec::systemOptionsForPc(local));
        remoteServer->writeSocketTCP(message);
    }
    // Follows the update of the live record, because fitChannelsToSpan() reads the Modbus mode
    // from there and not from the candidate.
    if (standardEdition())
        fitChannelsToSpan(candidate->XRange);
    // The stored settings now take effect: first the backlight, then the network if there is a
    // controller, and last the listeners of updateSettings().
    cBacklight::update(systemOptions, 0);
    if (ethernet)
        ethernet->setConfig();
    emit updateSettings();
    showMessage(QStringLiteral("Системные настройки успешно импортированы"));
}

// Hands the imported span to cSpanFit and rewrites the two local files only when fit() returns
// true. The Modbus mode is read under a short lock that is released before the fit, with 2
// counting as master.
void ExtDriveWidget::fitChannelsToSpan(int span)
{
    bool master;
    {
        cRankedLocker locker(&mSysOpt);
        master = systemOptions.TypeModbusRTU == 2;
    }
    if (!cSpanFit::fit(span, master))
        return;
    cFileManager::reportWrite(cChannelsSettingsFile::write(QStringLiteral("./options.txt")),
        QStringLiteral("Ошибка записи в файл настроек./options.txt"));
    cFileManager::reportWrite(cAppOptionsFile::write(QStringLiteral("./appoptions.txt")),
        QStringLiteral("Ошибка записи в файл настроек приложения"));
}

void ExtDriveWidget::on_bReadChanFromDrive_clicked()
{
    if (!hasDrive() || !checkPermission(cExpertAccess::RightChannels))
        return;
    // Read once, so that the file name, the parser and the branch below agree on the edition.
    const bool standard = standardEdition();
    const QString file
        = standard ? QStringLiteral("options.txt") : QStringLiteral("steeloptions.txt");
    const QString folder = stickFolder(false);
    const QString path = folder.isEmpty() ? QString() : folder + file;
    // Tells a missing stick or file, which gets the general advice about the stick, from a file
    // that is there but cannot be parsed.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        logEvent(QStringLiteral("Ошибка при попытке чтения настроек каналов с внешнего носителя"),
            cLogger::KindInfo, cLogger::CategoryFailure);
        showMessage(stickErrorText());
        return;
    }
    // A file that does not parse applies nothing; the old file stays.
    const int read = standard ? cChannelsSettingsFile::read(path) : cSteelSettingsFile::read(path);
    if (read != 0) {
        logEvent(QStringLiteral("Ошибка при попытке чтения настроек каналов с внешнего носителя"),
            cLogger::KindInfo, cLogger::CategoryFailure);
        showMessage(QStringLiteral("Ошибка! Файл настроек каналов отсутствует или повреждён"));
        return;
    }
    if (standard) {
        {
            // The analog and the frequency channels are walked under their own locks, one after
            // the other and not nested. Disabled channels are skipped; their settings still belong
            // to the import.
            cRankedLocker locker(&mListAnalogIn);
            for (ChannelOptions* c : qAsConst(listAnalogIn))
                if (c->enabled)
                    c->sendChannelSettings();
        }
        {
            cRankedLocker locker(&mListFreq);
            for (cFreqChannel* c : qAsConst(listFreq))
                if (c->enabled)
                    c->sendFreqSettings();
        }
        // The local file is written anew from the program's settings rather than copied from the
        // stick.
        cFileManager::reportWrite(cChannelsSettingsFile::write(QStringLiteral("./options.txt")),
            QStringLiteral("Ошибка записи в файл настроек./options.txt"));
    } else {
        {
            // The steel counterpart of the branch above: enabled inputs send their configuration
            // under the list's lock, and the file is written after the lock is released.
            cRankedLocker locker(&mListSteel);
            for (cSteel* s : qAsConst(listSteel))
                if (s->IsEnable())
                    s->sendSteelConfig();
        }
        cFileManager::reportWrite(cSteelSettingsFile::write(QStringLiteral("./steeloptions.txt")),
            QStringLiteral("Ошибка записи в файл настроек./steeloptions.txt"));
    }
    // The PC gets the stick's file as it was read, not the local one just written.
    sendToPc("ImportChannelOptions", path);
    logEvent(QStringLiteral("Чтение настроек каналов с внешнего носителя"), cLogger::KindInfo,
        cLogger::CategoryDevice);
    showMessage(QStringLiteral("Настройки каналов успешно прочитаны с указанного носителя\nНажмите "
                               "СОХРАНИТЬ, чтобы применить новые настройки"));
}

void ExtDriveWidget::on_bReadUserFieldMetka_clicked()
{
    if (!hasDrive())
        return;
    // Looked up once and used twice: for the warning here and for the deletion at the end. An
    // archive is thus removed only if the user was warned of it and agreed.
    const bool archiveExists = QFileInfo::exists(cMetkaArchiveFile::path());
    if (archiveExists
        && !askQuestion(QStringLiteral("Запись новых настроек приведет к удалению всего архива "
                                       "меток.\nЖелаете записать новые настройки?")))
        return;

    // The list holds plain pointers, so the objects are deleted before the list is emptied. The
    // lambda takes mListMetka itself and has to be called with that lock free.
    auto clearFields = [] {
        cRankedLocker locker(&mListMetka);
        qDeleteAll(listUserField);
        listUserField.clear();
    };
    clearFields();
    {
        // Four new fields are in place before the file is read, whatever the list held before.
        cRankedLocker locker(&mListMetka);
        for (int i = 0; i < 4; ++i)
            listUserField.append(new Metka);
    }
    const QString folder = stickPresent() ? stickFolder(true) : QString();
    const QString path = folder.isEmpty() ? QString() : folder + QStringLiteral("metkaoptions.txt");
    // Without a folder on the stick the result is set to 1, which the switch below reports as a
    // file that is not available.
    const int read = path.isEmpty() ? 1 : cMetkaOptionsFile::read(path);

    QString text;
    // Only result 0 touches the local files; the other codes just choose a message.
    switch (read) {
    case 0:
        // The archive goes only once the new fields are stored.
        if (cMetkaOptionsFile::write(cMetkaOptionsFile::path()) != 0) {
            text = QStringLiteral("Ошибка записи в файл настроек приложения");
            logEvent(text, cLogger::KindError, cLogger::CategoryFailure);
            break;
        }
        if (archiveExists) {
            // The archive is removed under the marker lock, and the scope ends before the success
            // is logged.
            cRankedLocker locker(&mListMetka);
            QFile::remove(cMetkaArchiveFile::path());
        }
        text = QStringLiteral("Настройки метки успешно прочитаны с указанного носителя");
        logEvent(QStringLiteral("Импорт настроек меток с внешнего носителя"), cLogger::KindInfo,
            cLogger::CategoryDevice);
        break;
    case 1:
        text = QStringLiteral("Файл настроек не доступен");
        break;
    case 2:
        text = QStringLiteral("Файл настроек не существует");
        break;
    case 4:
        text = QStringLiteral("Файл настроек пуст");
        break;
    case 8:
        text = QStringLiteral("Файл настроек содержит ошибки");
        break;
    default:
        break;
    }
    // The fields served only this import. Each case leaves by break and not by return, so the list
    // is emptied after a failure as well.
    clearFields();
    showMessage(text);
}

// ---------------------------------------------------------------------------

void ExtDriveWidget::on_bBackExternalDrive_clicked()
{
    // Leaving never waits for the stick.
    cancelCopy();
    emit back();
}

// Opens the on-screen keyboard when the mouse is released over the folder name field, on which the
// constructor installed this filter. exec() waits until the keyboard is closed, and the text is
// then put back into the field.
bool ExtDriveWidget::eventFilter(QObject* watched, QEvent* event)
{
    // className() names the exact class, so a class derived from QLineEdit would not match.
    if (QLatin1String(watched->metaObject()->className()) == QLatin1String("QLineEdit")
        && event->type() == QEvent::MouseButtonRelease
        && watched->property("enabled").toString() == QLatin1String("true")) {
        // The current text is handed over through a static member, so it has to be set before the
        // keyboard is built.
        keyboard::olderprop = watched->property("text").toString();
        keyboard kb(this);
        kb.exec();
        watched->setProperty("text", keyboard::getcustomstring());
        // QLineEdit has no "value" property, so Qt stores this one as a dynamic property beside
        // the text.
        watched->setProperty("value", keyboard::getcustomstring());
    }
    // The event is passed on rather than swallowed, so the field still handles the release in its
    // usual way.
    return QWidget::eventFilter(watched, event);
}
