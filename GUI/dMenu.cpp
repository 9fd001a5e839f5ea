#include "dMenu.h"

#include "Channels/ChannelOptions.h"
#include "Channels/analogOutput.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cMathChannel.h"
#include "Channels/cMb_channel.h"
#include "GUI/CountersValueWidget.h"
#include "GUI/ExtDriveWidget.h"
#include "GUI/analizWidget.h"
#include "Grafika/diagnostMeasureForm.h"
#include "Archive/cArchWorker.h"
#include "Access/cExpertAccess.h"
#include "Settings/cFileManager.h"
#include "Core/cLogger.h"
#include "CommunicatePC/cMenuMessages.h"
#include "Core/registry.h"
#include "ui_dMenu.h"
#include "Settings/cSystemOptionsFile.h"

#include <QMessageBox>
#include <QMovie>
#include <QMutexLocker>
#include <QScrollArea>
#include <QScroller>
#include <QSpacerItem>
#include <QThread>

namespace {

const QString systemOptionsPath = QStringLiteral("./systemoptions.txt");

QString lockCaption(bool locked)
{
    return locked ? QStringLiteral("РАЗБЛОКИРОВАТЬ НАСТРОЙКИ КАНАЛОВ")
                  : QStringLiteral("ЗАБЛОКИРОВАТЬ НАСТРОЙКИ КАНАЛОВ");
}

} // namespace

dMenu::dMenu(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::dMenu)
{
    ui->setupUi(this);
    ui->name->setText(QStringLiteral("РАВЕЛСТОК\nVer. 1.184"));
    ui->exitButton->setColorText(QColor(14, 210, 226));
    ui->exitButton->setColorBg(QColor(230, 230, 230));

    m_load = new QMovie(QStringLiteral("./load2.gif"), QByteArray(), this);
    ui->load->setMovie(m_load);
    ui->load->hide();
    ui->stackedWidget->setCurrentIndex(PageMain);
    ui->frameNameSubMenu->hide();

    const QList<wButtonStyled*> buttons = ui->stackedWidget->findChildren<wButtonStyled*>();
    for (wButtonStyled* b : buttons) {
        b->setColorText(QColor(255, 255, 255));
        b->setColorBg(QColor(43, 62, 76));
        b->setAlignLeft();
    }
    const QList<QScrollArea*> areas = ui->stackedWidget->findChildren<QScrollArea*>();
    for (QScrollArea* area : areas)
        QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);

    {
        cRankedLocker lock(&mSysOpt);
        m_brightness = systemOptions.Brightness;
    }
    setBrightnessShown(m_brightness);
}

dMenu::~dMenu()
{
    // The repair runs on files only; it is let finish rather than cut off.
    if (m_fixThread) {
        m_fixThread->quit();
        m_fixThread->wait();
    }
}

void dMenu::selectPageMain()
{
    ui->nameSubMenu->setText(QString());
    ui->frameNameSubMenu->hide();
    ui->stackedWidget->setCurrentIndex(PageMain);
}

void dMenu::selectPageWork()
{
    on_bWork_clicked();
}

QString dMenu::title() const
{
    return ui->nameSubMenu->text();
}

int dMenu::currentPage() const
{
    return ui->stackedWidget->currentIndex();
}

QWidget* dMenu::hostedWidget() const
{
    QLayout* layout = ui->pageEmptyTemplateWidget->layout();
    QLayoutItem* item = layout->count() > 0 ? layout->itemAt(0) : nullptr;
    return item ? item->widget() : nullptr;
}

bool dMenu::isStandardEdition() const
{
    cRankedLocker lock(&mSysOpt);
    return systemOptions.TypeRavelstock != 1;
}

void dMenu::showPage(int page, const QString& title)
{
    ui->nameSubMenu->setText(title);
    ui->frameNameSubMenu->show();
    ui->stackedWidget->setCurrentIndex(page);
}

void dMenu::clearLayout(QLayout* layout, bool deleteWidgets)
{
    if (!layout)
        return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (deleteWidgets) {
            if (QWidget* widget = item->widget()) {
                // Deferred: the page may be inside its own back() emission.
                widget->hide();
                widget->deleteLater();
            }
        }
        if (QLayout* inner = item->layout())
            clearLayout(inner, deleteWidgets);
        delete item;
    }
}

// Navigation.

void dMenu::on_bWork_clicked()
{
    const bool standard = isStandardEdition();
    ui->bAnaliz->setVisible(standard);
    ui->countersButton->setVisible(standard);
    showPage(PageWork, QStringLiteral("РАБОТА"));
}

void dMenu::on_bBack_clicked()
{
    ui->frameNameSubMenu->hide();
    ui->stackedWidget->setCurrentIndex(PageMain);
}

void dMenu::on_bSettings_clicked()
{
    bool locked = false;
    {
        cRankedLocker lock(&mSysOpt);
        locked = systemOptions.ChannelSettingsLock;
    }
    ui->bLock->setText(lockCaption(locked));
    showPage(PageSettings, QStringLiteral("НАСТРОЙКИ"));
}

void dMenu::on_bBackFromSettings_clicked()
{
    on_bBack_clicked();
}

void dMenu::on_bSystem_clicked()
{
    showPage(PageSystem, QStringLiteral("СИСТЕМА"));
}

void dMenu::on_bBackFromSystem_clicked()
{
    showPage(PageSettings, QStringLiteral("НАСТРОЙКИ"));
}

void dMenu::on_bDiagnost_clicked()
{
    showPage(PageDiagnost, QStringLiteral("ДИАГНОСТИКА"));
}

void dMenu::on_bBackDiagnostika_clicked()
{
    on_bBack_clicked();
}

void dMenu::on_bSetLight_clicked()
{
    showPage(PageLight, QStringLiteral("ЯРКОСТЬ"));
}

void dMenu::on_bBackLight_clicked()
{
    showPage(PageSystem, QStringLiteral("СИСТЕМА"));
}

// Hosted pages.

void dMenu::hostWidget(QWidget* page, const QString& title)
{
    ui->pageEmptyTemplateWidget->layout()->addWidget(page);
    connect(page, SIGNAL(back()), this, SLOT(closeMyWidget()));
    page->show();
    showPage(PageHost, title);
}

void dMenu::on_bAnaliz_clicked()
{
    if (!isStandardEdition())
        return;
    ui->stackedWidget->setCurrentIndex(PageHost);
    hostWidget(new analizWidget(ui->pageEmptyTemplateWidget), QStringLiteral("АНАЛИЗ"));
}

void dMenu::on_countersButton_clicked()
{
    ui->stackedWidget->setCurrentIndex(PageHost);
    hostWidget(new CountersValueWidget(ui->pageEmptyTemplateWidget), QStringLiteral("СЧЁТЧИКИ"));
}

void dMenu::on_bExtMemory_clicked()
{
    // USB page (ExtDriveWidget, object name "extDriveWidget").
    ui->stackedWidget->setCurrentIndex(PageHost);
    hostWidget(new ExtDriveWidget(ui->pageEmptyTemplateWidget), QStringLiteral("НАКОПИТЕЛИ"));
}

void dMenu::closeMyWidget()
{
    if (ui->stackedWidget->currentIndex() != PageHost)
        return;
    QWidget* page = hostedWidget();
    if (!page)
        return;
    page->close();
    disconnect(page, SIGNAL(back()), this, SLOT(closeMyWidget()));
    const QString name = page->objectName();
    if (name == QLatin1String("analizWidget") || name == QLatin1String("CountersValueWidget"))
        showPage(PageWork, QStringLiteral("РАБОТА"));
    else if (name == QLatin1String("extDriveWidget"))
        showPage(PageSystem, QStringLiteral("СИСТЕМА"));
    clearLayout(ui->pageEmptyTemplateWidget->layout(), true);
}

// Measured values.

void dMenu::on_bMeasuredValue_clicked()
{
    addWidgetMeasures();
    showPage(PageMeasure, QStringLiteral("ИЗМЕРЕНИЯ"));
}

void dMenu::on_bBackMeasure_clicked()
{
    clearLayout(ui->widgetScrollAreaMeasures->layout(), true);
    showPage(PageDiagnost, QStringLiteral("ДИАГНОСТИКА"));
}

void dMenu::addWidgetMeasures()
{
    QLayout* layout = ui->widgetScrollAreaMeasures->layout();
    clearLayout(layout, true);
    QWidget* rows = ui->widgetScrollAreaMeasures;
    if (isStandardEdition()) {
        // Each list's mutex is held while its rows are built: a row looks its
        // channel up in the list.
        {
            cRankedLocker lock(&mListAnalogIn);
            for (int i = 0; i < listAnalogIn.size(); ++i) {
                ChannelOptions* input = listAnalogIn.at(i);
                if (!input || !input->enabled)
                    continue;
                layout->addWidget(new diagnostMeasureForm(TypeAnalog, i, rows));
                if (input->getCounter().state)
                    layout->addWidget(new diagnostMeasureForm(TypeCounter, i, rows));
            }
        }
        const auto addEnabled = [&](cRankedMutex* mutex, const auto& list, InputTypes kind) {
            cRankedLocker lock(mutex);
            for (int i = 0; i < list.size(); ++i) {
                if (list.at(i) && list.at(i)->enabled)
                    layout->addWidget(new diagnostMeasureForm(kind, i, rows));
            }
        };
        addEnabled(&mListFreq, listFreq, TypeFreq);
        addEnabled(&mListAnalogOut, listAnalogOut, TypeAnalogOut);
        addEnabled(&mListModbus, listMbChannels, TypeModbus);
        addEnabled(&mListMath, listMath, TypeMath);
    }
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

// Archive repair.

void dMenu::on_bFixArchive_clicked()
{
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Внимание!"),
        QStringLiteral("Исправить архивы, записанные прежними версиями прибора?"),
        QMessageBox::Yes | QMessageBox::No, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("fixArchiveQuestion"));
    connect(box, &QMessageBox::finished, this, [this](int answer) {
        if (answer == QMessageBox::Yes)
            startFixArchive();
    });
    box->open();
}

void dMenu::startFixArchive()
{
    if (m_fixThread)
        return;
    auto* thread = new QThread;
    auto* worker = new cArchWorker;
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &cArchWorker::fixArchive);
    // Queued: the worker signals from its thread, the animation is a widget.
    connect(worker, &cArchWorker::finished, this, &dMenu::endFixArchive, Qt::QueuedConnection);
    connect(worker, &cArchWorker::finished, thread, &QThread::quit);
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_fixThread = thread;
    setBusy(true);
    thread->start(QThread::LowestPriority);
}

void dMenu::endFixArchive()
{
    setBusy(false);
}

bool dMenu::isFixArchiveRunning() const
{
    return m_fixThread && m_fixThread->isRunning();
}

void dMenu::setBusy(bool busy)
{
    ui->stackedWidget->setEnabled(!busy);
    ui->exitButton->setEnabled(!busy);
    ui->load->setVisible(busy);
    if (busy)
        m_load->start();
    else
        m_load->stop();
}

// Brightness and the channel-settings lock.

void dMenu::setBrightnessShown(int value)
{
    ui->volLight->setText(QString::number(value));
    ui->progressLight->setValue(value);
}

void dMenu::on_lightUp_clicked()
{
    if (m_brightness <= 90)
        m_brightness += 10;
    else if (m_brightness <= 99)
        m_brightness = 100;
    setBrightnessShown(m_brightness);
    cMenuMessages::send(cMenuMessages::brightness(m_brightness));
    cRankedLocker lock(&mSysOpt);
    systemOptions.updateBrightness(m_brightness);
}

void dMenu::on_lightDown_clicked()
{
    if (m_brightness > 10)
        m_brightness -= 10;
    setBrightnessShown(m_brightness);
    cMenuMessages::send(cMenuMessages::brightness(m_brightness));
    {
        cRankedLocker lock(&mSysOpt);
        systemOptions.updateBrightness(m_brightness);
    }
    writeSystemOptions();
}

void dMenu::on_bLock_clicked()
{
    bool locked = false;
    {
        cRankedLocker lock(&mSysOpt);
        systemOptions.ChannelSettingsLock = !systemOptions.ChannelSettingsLock;
        locked = systemOptions.ChannelSettingsLock;
    }
    ui->bLock->setText(lockCaption(locked));
    cMenuMessages::send(cMenuMessages::lockState(locked));
    writeSystemOptions();
}

void dMenu::writeSystemOptions()
{
    int result = 0;
    {
        cRankedLocker lock(&mSysOpt);
        result = cSystemOptionsFile::write(systemOptionsPath, &systemOptions);
    }
    if (result != 0 && myLogger)
        myLogger->addMess(
            QStringLiteral("Ошибка записи в файл системных настроек") + systemOptionsPath, 8, 0);
}

// Leaving.

void dMenu::on_exitButton_clicked()
{
    if (expertAccess)
        expertAccess->setPanelLogin(
            { cExpertAccess::ordinaryName(), cExpertAccess::levelOrdinary });
    closeMyWidget();
    if (ui->stackedWidget->currentIndex() == PageMeasure)
        clearLayout(ui->widgetScrollAreaMeasures->layout(), true);
    setBusy(false);
    if (myLogger)
        myLogger->addMess(QStringLiteral("Меню > Выход"), 2, 4);
    close();
    emit saveButtonSignal();
}
