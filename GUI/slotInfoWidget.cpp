/*
 * Fills the page of one slot from the shared device list and runs a firmware upload from the same
 * page. Every refresh copies the device's values out under mListDev and writes the labels only
 * after the lock is gone. The start button hands the chosen file to m_upload, whose signals come
 * back to move the bar, give the buttons back or open a message box. Whether an update runs is
 * asked of m_upload's state alone, so the page keeps no flag of its own.
 */
#include "GUI/slotInfoWidget.h"
#include "ui_slotInfoWidget.h"

#include "Core/cRankedMutex.h"
#include "Core/registry.h"
#include "Modules/cDevice.h"
#include "Modules/cFirmwareUpload.h"
#include "Modules/cModuleInfoText.h"

#include "Grafika/cMessageBox.h"
#include <QDir>
#include <QScroller>

namespace {

const char* const updatesFolder = "./updates/";

} // namespace

// A slot outside 1 to 6 becomes 0, which means no module: the timer is not started and updates are
// refused. m_slot is declared before m_upload in the class, so it already has its value when the
// upload is built with it; swapping the two members would break that.
slotInfoWidget::slotInfoWidget(QWidget* parent, int slot)
    : QWidget(parent)
    , ui(new Ui::slotInfoWidget)
    , m_slot(slot >= 1 && slot <= 6 ? slot : 0)
    , m_upload(new cFirmwareUpload(m_slot))
{
    ui->setupUi(this);
    ui->bBackDevice->setColorText(QColor(255, 255, 255));
    ui->bBackDevice->setColorBg(QColor(44, 61, 77));
    QScroller::grabGesture(ui->listDeviceErrors->viewport(), QScroller::LeftMouseButtonGesture);
    findUpdateFiles();

    connect(m_upload.get(), &cFirmwareUpload::announce, this, &slotInfoWidget::signalToParent);
    connect(m_upload.get(), &cFirmwareUpload::progressChanged, ui->progressBarUpdate,
        &QProgressBar::setValue);
    connect(m_upload.get(), &cFirmwareUpload::finished, this, &slotInfoWidget::uploadFinished);
    connect(m_upload.get(), &cFirmwareUpload::portLost, this, &slotInfoWidget::showPortLost);

    m_refresh.setInterval(1000);
    connect(&m_refresh, &cClockTimer::timeout, this, &slotInfoWidget::updateInfo);
    // The first fill is made at once, otherwise the form's own texts would stand for a second.
    if (m_slot != 0) {
        updateInfo();
        m_refresh.start();
    }
    // The panel offers the module information only: the update frame is
    // built for the update's work and stays hidden at every login level.
    ui->frameSoftUpdate->hide();
}

slotInfoWidget::~slotInfoWidget()
{
    m_refresh.stop();
    // A page taken down mid-update still lets the bus restart.
    disconnect(m_upload.get(), &cFirmwareUpload::finished, this, &slotInfoWidget::uploadFinished);
    // With finished disconnected first, an abort() that reports it cannot send updateEnd() a
    // second time through uploadFinished().
    if (m_upload->state() != cFirmwareUpload::Idle) {
        m_upload->abort();
        emit updateEnd();
    }
}

bool slotInfoWidget::isUpdating() const
{
    return m_upload->state() != cFirmwareUpload::Idle;
}

void slotInfoWidget::updateInfo()
{
    if (m_slot == 0)
        return;
    QString type, status, errors, software, protocol, hardware, serial, uptime, date;
    QStringList errorNames;
    {
        cRankedLocker lock(&mListDev);
        // Slots count from 1 and the list from 0, so slot 3 reads entry 2. A list that is too
        // short, say 4 entries for slot 6, or an empty place leaves the last shown texts standing.
        if (m_slot > listDevice.size() || !listDevice.at(m_slot - 1))
            return;
        // The pointer is good only while the lock is held; nothing below the block may use it.
        const cDevice* device = listDevice.at(m_slot - 1);
        type = cModuleInfoText::typeName(device->deviceType.load());
        status = device->online.load() ? QStringLiteral("РАБОТАЕТ") : QStringLiteral("НЕ ПОДКЛ.");
        // Only the low 16 bits of devErrors are turned into names, and the number shown later is
        // the count of these names, not the raw value.
        errorNames = cModuleInfoText::errorNames(quint16(device->devErrors));
        software = cModuleInfoText::versionText(device->softwareVersion);
        protocol = cModuleInfoText::versionText(device->protocolVersion);
        hardware = cModuleInfoText::versionText(device->hardwareVersion);
        serial = QString::number(device->serialNumber);
        uptime = QString::number(device->uptime);
        date = cModuleInfoText::releaseDate(device->factoryDate);
    }
    ui->deviceType->setText(type);
    ui->deviceStatus->setText(status);
    ui->listDeviceErrors->clear();
    ui->listDeviceErrors->addItems(errorNames);
    ui->devErrors->setText(QString::number(errorNames.size()));
    ui->softwareVersion->setText(software);
    ui->protocolVersion->setText(protocol);
    ui->hardwareVersion->setText(hardware);
    ui->serialNumber->setText(serial);
    ui->uptime->setText(uptime);
    ui->dataOrder->setText(date);
}

// Runs from the constructor only, so a file added later appears when a new page is built. The name
// filter ignores case, so "A.HEX" is listed too. The prompt takes index 0, which the start button
// reads as nothing chosen. Without files the button keeps the state the form gave it.
void slotInfoWidget::findUpdateFiles()
{
    ui->progressBarUpdate->hide();
    const QStringList files
        = QDir(QString::fromLatin1(updatesFolder))
              .entryList({ QStringLiteral("*.hex") }, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                  QDir::Time | QDir::Reversed);
    ui->comboUpdateFiles->clear();
    ui->comboUpdateFiles->addItem(QStringLiteral("Выбрать ПО"));
    ui->comboUpdateFiles->addItems(files);
    ui->comboUpdateFiles->setCurrentIndex(0);
    if (!files.isEmpty())
        ui->bUpdateStart->setEnabled(true);
}

void slotInfoWidget::setButtonsEnabled(bool on)
{
    ui->bUpdateStart->setEnabled(on);
    ui->bBackDevice->setEnabled(on);
}

void slotInfoWidget::on_bUpdateStart_clicked()
{
    // Index 0 is the prompt and -1 no selection.
    if (ui->comboUpdateFiles->currentIndex() <= 0 || m_slot == 0 || isUpdating())
        return;
    setButtonsEnabled(false);
    QString typeName;
    quint32 software = 0;
    {
        // The lock ends before start(). If the slot holds no device, start() gets an empty type
        // name and version 0.
        cRankedLocker lock(&mListDev);
        if (m_slot <= listDevice.size() && listDevice.at(m_slot - 1)) {
            const cDevice* device = listDevice.at(m_slot - 1);
            typeName = cModuleInfoText::typeName(device->deviceType.load());
            software = device->softwareVersion;
        }
    }
    const QString path = QString::fromLatin1(updatesFolder) + ui->comboUpdateFiles->currentText();
    if (!m_upload->start(path, typeName, software)) {
        setButtonsEnabled(true);
        auto* box = new cMessageBox(QMessageBox::Warning, QStringLiteral("ОБНОВЛЕНИЕ"),
            m_upload->errorString(), QMessageBox::Ok, this);
        // open() does not block, so the page's timer goes on while the box stands; the box deletes
        // itself when closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setObjectName(QStringLiteral("updateRefused"));
        box->open();
        return;
    }
    // Clears the 100 that a completed update leaves in the bar before it is shown again.
    ui->progressBarUpdate->setValue(0);
    ui->progressBarUpdate->show();
}

void slotInfoWidget::uploadFinished(bool complete)
{
    emit updateEnd();
    // A finished flash stays at 100 until the next start; a failed one goes.
    ui->progressBarUpdate->setVisible(complete);
    // Back to the prompt, so another update needs a new choice of file.
    ui->comboUpdateFiles->setCurrentIndex(0);
    setButtonsEnabled(true);
}

void slotInfoWidget::showPortLost(const QString& text)
{
    auto* box = new cMessageBox(
        QMessageBox::Critical, QStringLiteral("Critical Error"), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("portLost"));
    box->open();
}

// Restores nothing itself: the buttons and updateEnd() follow from uploadFinished() once the
// upload reports its end.
void slotInfoWidget::abortUpdate()
{
    m_upload->abort();
}

void slotInfoWidget::on_bBackDevice_clicked()
{
    if (isUpdating())
        return;
    // Only the constructor starts this timer, so after back() the values stand still unless
    // updateInfo() is called from outside.
    m_refresh.stop();
    emit back();
}
