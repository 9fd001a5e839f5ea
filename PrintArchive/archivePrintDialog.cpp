/*
 * Shows, prints and decodes a stretch of a recorder's archive, driven by the settings record that
 * archiveSettingsDialog fills in. Confirmed settings go through applySettings(), which rebuilds
 * the pages and starts a loop: StartLoad() hands one page's span to the reader thread,
 * updateData() lets the page draw it, and the page's finished signal calls StartLoad() again until
 * EndLoad(). Decoding runs on a second thread and starts after the loop when both jobs are asked
 * for. The loop and the paging buttons share indexLoad, so the buttons are greyed while pages
 * load.
 */
#include "PrintArchive/archivePrintDialog.h"
#include "Core/cLogCategories.h"
#include "ui_archivePrintDialog.h"

#include "Archive/cArchWorker.h"
#include "Core/Edition.h"
#include "Core/cLogger.h"
#include "Core/cRankedMutex.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "GUI/selectChannelDialog.h"
#include "Grafika/Models/cArchiveGraphRules.h"
#include "Grafika/guiFunctions.h"
#include "Modules/cRecorderCore.h"
#include "PrintArchive/Models/cPrintPlan.h"
#include "PrintArchive/Models/fileSettingsArchive.h"
#include "PrintArchive/Models/settingsArchive.h"
#include "PrintArchive/archiveSettingsDialog.h"
#include "PrintArchive/graphArchiveWidget.h"
#include "PrintArchive/selectSettingsDirectory.h"
#include "Settings/cAppOptionsFile.h"
#include "Settings/cChannelsSettingsFile.h"
#include "Settings/cFactoryParamsFile.h"
#include "Settings/cSystemOptionsFile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMovie>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QThread>

// The printout may run without the recorder's splash, which loads the
// shared images. Outside any namespace: the macro declares a global function.
static void initPrintResources()
{
    Q_INIT_RESOURCE(resources);
    Q_INIT_RESOURCE(printarchive);
}

namespace {

// QColor::name() gives the "#rrggbb" form a style sheet accepts: QColor(255, 0, 0) becomes
// "#ff0000". Transparency is dropped.
QString labelStyle(const QColor& colour)
{
    return QStringLiteral("color: rgb(255, 255, 255); background-color: %1;").arg(colour.name());
}

} // namespace

archivePrintDialog::archivePrintDialog(QWidget* parent, ModeDesktopProg mode)
    : QDialog(parent)
    , ui(new Ui::archivePrintDialog)
    , modeProg(mode)
{
    // Registered before setupUi(), so that images the form or the code below names by a ":/" path
    // can be found.
    initPrintResources();
    // setupUi() also connects the on_<object>_<signal> slots by name. Renaming such a slot or its
    // button cuts the two apart without a compile error.
    ui->setupUi(this);
    // The page arrows grey while the pages load, as the styled buttons do.
    for (QAbstractButton* arrow : { ui->prevButton, ui->nextButton })
        greyPictureWhenDisabled(arrow);
    ui->listWidgetInfo->setFont(QFont(QStringLiteral("Open Sans"), 6));
    ui->listWidgetInfo->addItem(QStringLiteral("Сообщения"));

    // Settings are read here because the legend colours and the device number below come from
    // systemOptions. After a cancelled picker close() goes through a timer, since the dialog is
    // not shown yet. The constructor still runs to its end, so the threads and workers the
    // destructor uses exist in that case too.
    if (modeProg == ModeDesktop) {
        selectSettingsDirectory picker(this);
        if (picker.exec() == QDialog::Accepted)
            initDesktop(picker.getPathSettings());
        else
            cClockTimer::singleShot(5, this, [this] { close(); });
    } else if (!registryFilled()) {
        // Started as a program of its own on the recorder: nothing has built
        // the recorder's channels yet, its live settings are the files here.
        initDesktop(QStringLiteral("./"));
    }

    ui->nameDevice->setText(QStringLiteral("РАВЕЛСТОК\nVer. ") + QStringLiteral("1.184"));
    ui->placeLogo->setPixmap(QPixmap(QStringLiteral(":/img/Images/logorovmak.png")));
    connect(&timerClock, &cClockTimer::timeout, this, &archivePrintDialog::DateUpdate);
    timerClock.start(1000);
    // The timer's first tick comes a second later, so the clock is filled in once by hand.
    DateUpdate();

    movieLoading = new QMovie(QStringLiteral(":/gif/Gifs/BrokenCircle.gif"), QByteArray(), this);
    ui->loadArchive->setMovie(movieLoading);
    ui->loadArchive->hide();

    // The position in these lists is the slot number: label i takes colour i here and entry i of
    // the selection in updateLegend().
    listLegendChannels = { ui->Chan1, ui->Chan2, ui->Chan3, ui->Chan4 };
    listLegendRelays = { ui->Relay1, ui->Relay2, ui->Relay3, ui->Relay4, ui->Relay5, ui->Relay6,
        ui->Relay7, ui->Relay8 };
    for (int i = 0; i < listLegendChannels.size(); ++i)
        listLegendChannels.at(i)->setStyleSheet(labelStyle(systemOptions.channelColors.value(i)));
    for (int i = 0; i < listLegendRelays.size(); ++i)
        listLegendRelays.at(i)->setStyleSheet(
            labelStyle(systemOptions.channelColorsLight.value(i)));
    updateLegend();

    archiveSettings = new settingsArchive(this);
    outputPeriodArchvie();
    ui->currentPage->setText(QString::number(indexLoad + 1));
    ui->numberOfPages->setText(QString::number(countPages));
    // Without a settings file the freshly made record is written out, so the next start finds one.
    if (QFileInfo::exists(fileSettingsArchive::path()))
        readSettingsArchive();
    else
        writeSettingsArchive();
    // Set after the file is read, so the number derived from the current serial number replaces a
    // stored one.
    archiveSettings->setNumberDevice(cPrintPlan::numberDevice(systemOptions.SN));

    // One empty page from the start, matching the initial countPages of 1.
    addPage(0);
    if (modeProg == ModeRecorder)
        fitPanel();

    // The worker has no parent because moveToThread() refuses an object that has one, so the
    // destructor deletes it by hand. Its slot runs in the reader's thread as soon as that starts.
    // The direct connection to quit() lets the thread end without waiting for the GUI event loop,
    // which the QThread object itself belongs to.
    threadLoad = new QThread(this);
    workerLoad = new cArchWorker;
    workerLoad->moveToThread(threadLoad);
    connect(threadLoad, &QThread::started, workerLoad, &cArchWorker::readArchive);
    connect(workerLoad, &cArchWorker::finished, threadLoad, &QThread::quit, Qt::DirectConnection);
    // The page is drawn in the GUI thread once the reader's thread has ended,
    // so the next span is read only after this one's page is done with it.
    connect(threadLoad, &QThread::finished, this, &archivePrintDialog::updateData,
        Qt::QueuedConnection);

    // The same arrangement as the page reader, with a worker of its own, so the fields set for a
    // decode pass never mix with those of a page.
    threadDecode = new QThread(this);
    workerDecode = new cArchWorker;
    workerDecode->moveToThread(threadDecode);
    connect(threadDecode, &QThread::started, workerDecode, &cArchWorker::copyArchivePeriod);
    connect(
        workerDecode, &cArchWorker::finished, threadDecode, &QThread::quit, Qt::DirectConnection);
    connect(
        threadDecode, &QThread::finished, this, &archivePrintDialog::endCopy, Qt::QueuedConnection);

    connect(this, &archivePrintDialog::enableItems, this, &archivePrintDialog::EnableItems);
}

// The order matters: the threads end first, then the workers they ran are deleted, then the pages,
// which hold pointers into workerLoad and selectChannels. The closing flag makes StartLoad(),
// updateData() and endCopy() return at once.
archivePrintDialog::~archivePrintDialog()
{
    closing = true;
    timerClock.stop();
    // A reader cannot be interrupted: wait for it, then start nothing more.
    for (QThread* thread : { threadLoad, threadDecode }) {
        thread->quit();
        // Returns immediately for a thread that was never started. A QThread destroyed while it
        // still runs aborts the program, and these two are children of the dialog.
        thread->wait();
    }
    delete workerLoad;
    delete workerDecode;
    qDeleteAll(listPages);
    listPages.clear();
    // The pointer is shared with the settings dialog, so the record is deleted only if it is this
    // dialog's own, and the pointer is cleared along with it.
    if (archiveSettings && archiveSettings->parent() == this) {
        delete archiveSettings;
        archiveSettings = nullptr;
    }
    delete desktopCore;
    // Has to come before the delete: ownLogger is a QPointer and turns null with its object, after
    // which the comparison could no longer match.
    if (ownLogger && myLogger == ownLogger)
        myLogger = nullptr;
    delete ownLogger;
    delete ui;
}

// Both option files fill systemOptions, and the device type is checked before any channel is
// built. For a steel type the dialog closes itself and desktopCore stays null, which the
// destructor's delete accepts. The remaining two files are read once the channel objects exist.
void archivePrintDialog::initDesktop(const QString& folder)
{
    settingsFolder = folder;
    // No main window owns an event log here.
    if (!myLogger) {
        ownLogger = new cLogger(this);
        myLogger = ownLogger;
    }
    readFactoryParams(folder);
    readSystemOptions(folder);
    if (editions::isSteel(systemOptions.TypeRavelstock)) {
        cClockTimer::singleShot(5, this, [this] { close(); });
        return;
    }
    // The channel objects of a recorder, connected to no bus.
    desktopCore = new cRecorderCore;
    desktopCore->createRelays();
    desktopCore->createAnalogInputs();
    desktopCore->createFrequencyInputs();
    desktopCore->createAnalogOutputs();
    readAppOptions(folder);
    readChannelsSettings(folder);
}

// Both mutexes are held until the result is worked out. One non-empty list is enough to count as
// filled.
bool archivePrintDialog::registryFilled()
{
    cRankedLocker inputs(&mListAnalogIn);
    cRankedLocker relays(&mListRelay);
    return !listRelays.isEmpty() || !listAnalogIn.isEmpty();
}

// The animation doubles as the busy flag: DisableItems() starts it and EnableItems() stops it.
bool archivePrintDialog::isBusy() const
{
    return movieLoading->state() == QMovie::Running;
}

// Newest message first, so the latest one is visible without scrolling.
void archivePrintDialog::OutputMessage(const QString& message)
{
    ui->listWidgetInfo->insertItem(0, message);
}

void archivePrintDialog::DateUpdate()
{
    ui->date_time->setText(
        cClock::currentDateTime().toString(QStringLiteral("hh:mm:ss\ndd.MM.yyyy")));
}

// A second call during a run changes nothing. The exit button is not in the list and is left as it
// is.
void archivePrintDialog::DisableItems()
{
    if (movieLoading->state() == QMovie::Running)
        return;
    movieLoading->start();
    ui->loadArchive->show();
    for (QWidget* w : std::initializer_list<QWidget*> {
             ui->bSettingsArchive, ui->bLegend, ui->nextButton, ui->prevButton, ui->bPrint })
        w->setEnabled(false);
}

void archivePrintDialog::EnableItems()
{
    movieLoading->stop();
    ui->loadArchive->hide();
    for (QWidget* w : std::initializer_list<QWidget*> {
             ui->bSettingsArchive, ui->bLegend, ui->nextButton, ui->prevButton, ui->bPrint })
        w->setEnabled(true);
    // Sent last, so a listener already finds isBusy() false and the buttons usable.
    emit loadFinished();
}

void archivePrintDialog::outputPeriodArchvie()
{
    ui->startDate->setText(archiveSettings->getStartTime().toString(QStringLiteral("dd.MM.yyyy")));
    ui->startTime->setText(archiveSettings->getStartTime().toString(QStringLiteral("hh:mm:ss")));
    ui->finishDate->setText(
        archiveSettings->getFinishTime().toString(QStringLiteral("dd.MM.yyyy")));
    ui->finishTime->setText(archiveSettings->getFinishTime().toString(QStringLiteral("hh:mm:ss")));
}

void archivePrintDialog::readSettingsArchive()
{
    fileSettingsArchive::readSettingsArchiveFromFile(fileSettingsArchive::path());
}

void archivePrintDialog::writeSettingsArchive()
{
    fileSettingsArchive::writeSettingsArchiveFromFile(fileSettingsArchive::path());
}

// The folder is a prefix: the picker hands it over with its separator.
void archivePrintDialog::readFactoryParams(const QString& folder)
{
    // The strings are simply joined: "./" gives "./factoryparams.txt", while a folder without its
    // final slash would give a wrong file name.
    cFactoryParamsFile::read(folder + QStringLiteral("factoryparams.txt"), &systemOptions);
}

void archivePrintDialog::readSystemOptions(const QString& folder)
{
    cSystemOptionsFile::read(folder + QStringLiteral("systemoptions.txt"), &systemOptions);
}

void archivePrintDialog::readAppOptions(const QString& folder)
{
    cAppOptionsFile::read(folder + QStringLiteral("appoptions.txt"));
}

void archivePrintDialog::readChannelsSettings(const QString& folder)
{
    cChannelsSettingsFile::read(folder + QStringLiteral("options.txt"));
}

// TypeNone marks an empty channel slot and -1 an empty relay slot, and their labels are hidden.
// The selection must hold at least as many entries as there are labels, four channels and eight
// relays, because the indexes are not checked.
void archivePrintDialog::updateLegend()
{
    for (int i = 0; i < listLegendChannels.size(); ++i) {
        const QPair<InputTypes, int> place = selectChannels.channels.at(i);
        QLabel* label = listLegendChannels.at(i);
        label->setVisible(place.first != TypeNone);
        if (place.first != TypeNone)
            label->setText(cArchiveGraphRules::channelLegend(place));
    }
    for (int i = 0; i < listLegendRelays.size(); ++i) {
        QLabel* label = listLegendRelays.at(i);
        label->setText(cArchiveGraphRules::relayLegend(selectChannels.relays[i]));
        label->setVisible(selectChannels.relays[i] != -1);
    }
}

void archivePrintDialog::on_bLegend_clicked()
{
    // The picker works on selectChannels through the pointer, the same object the pages are given
    // in updateData().
    selectChannelDialog picker(&selectChannels, nullptr);
    if (picker.exec() == 1)
        updateLegend();
}

void archivePrintDialog::on_bSettingsArchive_clicked()
{
    ui->listWidgetInfo->clear();
    archiveSettingsDialog dialog(this);
    if (modeProg == ModeRecorder)
        dialog.fitPanel();
    if (dialog.exec() != QDialog::Accepted) {
        OutputMessage(QStringLiteral("Настройки не выбраны"));
        return;
    }
    // The dialog has already stored its values in archiveSettings before accepting, so everything
    // from here on reads the record and not the form.
    applySettings();
}

// The record is saved first, whatever the jobs chosen. With both viewing and decoding ticked only
// the first branch runs, and EndLoad() starts the decoding later. With neither ticked a message is
// all that follows.
void archivePrintDialog::applySettings()
{
    writeSettingsArchive();
    if (modeProg == ModeRecorder) {
        // The printout's archive folder carries the settings it was made with.
        for (const char* name :
            { "factoryparams.txt", "systemoptions.txt", "appoptions.txt", "options.txt" }) {
            const QString target = archiveSettings->getPathViewPrint() + QLatin1String(name);
            // QFile::copy() does not overwrite, so an older copy has to go first. A failed copy is
            // logged and the printout carries on.
            QFile::remove(target);
            if (!QFile::copy(QStringLiteral("./") + QLatin1String(name), target))
                qCDebug(lcPrint) << "Error copy";
        }
    }
    if (archiveSettings->getViewPrint()) {
        outputPeriodArchvie();
        rebuildPages();
        InitLoadArchive();
    } else if (archiveSettings->getDecodeExcel()) {
        copyArchiveFiles();
    } else {
        OutputMessage(QStringLiteral("Настройки не выбраны"));
    }
}

// Must run before InitLoadArchive(), because StartLoad() stops at the end of listPages. Each page
// leaves the stack before it is deleted.
void archivePrintDialog::rebuildPages()
{
    countPages = archiveSettings->getNumberOfPages().size();
    ui->numberOfPages->setText(QString::number(countPages));
    for (graphArchiveWidget* page : listPages) {
        ui->widgetGraphics->removeWidget(page);
        delete page;
    }
    listPages.clear();
    for (int i = 0; i < countPages; ++i)
        addPage(i);
    showPage(0);
}

// Pages are appended in index order. The loading loop and printArch() rely on page i standing at
// position i of listPages.
void archivePrintDialog::addPage(int index)
{
    auto* page = new graphArchiveWidget(this, index);
    if (modeProg == ModeRecorder) {
        // On the panel the page gives up plot height to the rows around it.
        if (auto* plot = page->findChild<QWidget*>(QStringLiteral("customPlot")))
            plot->setMinimumHeight(440);
    }
    listPages.append(page);
    ui->widgetGraphics->addWidget(page);
}

void archivePrintDialog::fitPanel()
{
    // The recorder's panel is 1024 x 768 and the printout its only window
    // there: a lower logo and a smaller period line bring every control on.
    const QPixmap logo = ui->placeLogo->pixmap(Qt::ReturnByValue);
    // Without a logo image there is nothing to scale.
    if (!logo.isNull())
        ui->placeLogo->setPixmap(logo.scaledToHeight(50, Qt::SmoothTransformation));
    // Each call shrinks the fonts again, 20 pt to 14 pt and then to 9.8 pt, so this belongs in the
    // constructor only.
    for (QLabel* label : ui->framePeriod->findChildren<QLabel*>()) {
        QFont period = label->font();
        period.setPointSizeF(period.pointSizeF() * 0.7);
        label->setFont(period);
    }
    // The size grows past the panel only where the layout needs it: a minimum of 1100 x 700 gives
    // 1100 x 768.
    resize(QSize(1024, 768).expandedTo(minimumSizeHint()));
}

// indexLoad counts from 0 and the label from 1, so index 2 reads "3". An index past the list
// changes the label but leaves the visible page.
void archivePrintDialog::showPage(int index)
{
    indexLoad = index;
    if (index < listPages.size())
        ui->widgetGraphics->setCurrentWidget(listPages.at(index));
    ui->currentPage->setText(QString::number(index + 1));
}

// Resets the position to the first page and sets loading, without which updateData() would ignore
// the reader's result.
void archivePrintDialog::InitLoadArchive()
{
    OutputMessage(QStringLiteral("Распаковка файлов .dat"));
    DisableItems();
    loading = true;
    indexLoad = 0;
    countPages = archiveSettings->getNumberOfPages().size();
    // A copy taken off a recorder holds its hour files in the chosen folder.
    workerLoad->srcDir = modeProg == ModeDesktop ? archiveSettings->getPathViewPrint() : QString();
    StartLoad();
}

// One step of the loading loop, reached from InitLoadArchive(), from a drawn page or from
// updateData() when a page is absent. The run ends as soon as indexLoad passes the page count, the
// widgets or the record's spans, whichever is shortest.
void archivePrintDialog::StartLoad()
{
    if (closing)
        return;
    const QList<QPair<qint32, qint32>> pages = archiveSettings->getNumberOfPages();
    if (indexLoad >= countPages || indexLoad >= listPages.size() || indexLoad >= pages.size()) {
        loading = false;
        EndLoad();
        return;
    }
    const qint64 start = pages.at(indexLoad).first;
    const qint64 end = pages.at(indexLoad).second;
    // The reader gets a length and a distance back from now, both in seconds. For a page from
    // 10:00 to 11:00 read at 12:00, period is 3600 and endOffset is 3600. The offset is worked out
    // anew for each page because the clock moves on during the run.
    workerLoad->period = int(end - start);
    workerLoad->endOffset = int(cClock::currentDateTime().toSecsSinceEpoch() - end);
    threadLoad->start(QThread::LowestPriority);
}

void archivePrintDialog::updateData()
{
    if (closing || !loading)
        return;
    graphArchiveWidget* page = listPages.value(indexLoad);
    // Moved on before the page draws, so the StartLoad() that follows takes the next span.
    ++indexLoad;
    if (page) {
        // The page gets pointers into workerLoad and not copies, which is why the next read has to
        // wait for its finished signal.
        page->SetTicks(&workerLoad->ticks);
        page->SetRelayTicks(&workerLoad->changes);
        page->SetSelectChannels(&selectChannels);
        // Queued, so StartLoad() runs only after UpdateData() has returned. Unique, so a page
        // connected twice cannot start two steps for one drawing.
        connect(page, &graphArchiveWidget::finished, this, &archivePrintDialog::StartLoad,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
        page->UpdateData();
    } else {
        StartLoad();
    }
}

void archivePrintDialog::EndLoad()
{
    // From here on a page that reports finished again must not start another read.
    for (graphArchiveWidget* page : listPages)
        disconnect(page, &graphArchiveWidget::finished, this, &archivePrintDialog::StartLoad);
    qCDebug(lcPrint) << "Load end";
    OutputMessage(QStringLiteral("Распаковка завершена"));
    // Also brings indexLoad back from the end of the run to 0, where the paging buttons expect the
    // shown page.
    showPage(0);
    if (archiveSettings->getDecodeExcel())
        copyArchiveFiles();
    else
        emit enableItems();
}

// Everything is set on workerDecode before the thread starts, since the worker reads it there. On
// the recorder the hour files are taken from the "data/" subfolder, so "/mnt/a/" becomes
// "/mnt/a/data/". On the desktop they lie in the chosen folder itself.
void archivePrintDialog::copyArchiveFiles()
{
    qCDebug(lcPrint) << "Start decode";
    OutputMessage(QStringLiteral("Преобразование в формат .csv"));
    workerDecode->setNeedDecode(true);
    const QString path = archiveSettings->getPathViewPrint();
    workerDecode->setSrcAndDest(modeProg == ModeRecorder ? path + QStringLiteral("data/") : path,
        archiveSettings->getPathDecodeExcel());
    // The hours of the chosen period, not a fixed depth.
    workerDecode->periodStart = archiveSettings->getStartTime();
    workerDecode->periodEnd = archiveSettings->getFinishTime();
    threadDecode->start(QThread::LowestPriority);
}

void archivePrintDialog::endCopy()
{
    if (closing)
        return;
    qCDebug(lcPrint) << "Decode end";
    // Read only now that the decoding thread has finished, so the count is final.
    const int failed = workerDecode->failures;
    if (failed > 0) {
        const QString text
            = QStringLiteral("Ошибка преобразования, не записано файлов: %1").arg(failed);
        if (myLogger)
            myLogger->addMess(text, cLogger::KindError, cLogger::CategoryFailure);
        OutputMessage(text);
    } else {
        OutputMessage(QStringLiteral("Преобразование завершено"));
    }
    emit enableItems();
}

void archivePrintDialog::on_nextButton_clicked()
{
    // With three pages the last step is from index 1 to 2.
    if (indexLoad < countPages - 1)
        showPage(indexLoad + 1);
}

void archivePrintDialog::on_prevButton_clicked()
{
    if (indexLoad >= 1)
        showPage(indexLoad - 1);
}

void archivePrintDialog::on_bPrint_clicked()
{
    // Pages are widgets laid out in screen pixels. At a printer's high resolution render() would
    // draw them tiny.
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setPageMargins(QMarginsF(5, 5, 10, 10), QPageLayout::Millimeter);
    QPrintPreviewDialog preview(&printer, this, Qt::Window);
    preview.setGeometry(100, 100, 800, 600);
    // The preview asks for the pages again whenever its layout changes and once more for the
    // actual printing, so printArch() must be repeatable.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, &archivePrintDialog::printArch);
    preview.exec();
}

void archivePrintDialog::printArch(QPrinter* printer)
{
    QPainter painter;
    if (!painter.begin(printer))
        return;
    // A half-open range of list positions: (1, 3) prints the second and third page.
    const QPair<int, int> range
        = cPrintPlan::printRange(printer->printRange() == QPrinter::AllPages, printer->fromPage(),
            printer->toPage(), listPages.size());
    for (int i = range.first; i < range.second; ++i) {
        // A new sheet is started between pages only, otherwise the printout would begin with a
        // blank one.
        if (i > range.first)
            printer->newPage();
        QWidget* page = listPages.at(i);
        page->render(
            &painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    painter.end();
}

void archivePrintDialog::on_bExitArchive_clicked()
{
    close();
}
