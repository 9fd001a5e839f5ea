/*
 * Runs a firmware transfer as a state machine driven by three one-shot timers and the serial
 * port's signals. start() loads and checks the file, announces the update and waits in Requested;
 * when the open delay expires, the port is opened and the first frame sent. From there an accepted
 * reply starts a short pause whose expiry sends the next frame, while a refusal resends the last
 * one. Success, silence, a lost port and an abort all meet in end(), which resets the state before
 * emitting finished().
 */
#include "Modules/cFirmwareUpload.h"
#include "Core/cLogCategories.h"

#include "Core/cLogger.h"
#include "Drivers/cPlatformPaths.h"
#include "LookupTable/cRegistersMap.h"
#include "Modules/cFirmwareHex.h"

#include <QDebug>
#include <QFile>

#include <cstring>

cFirmwareUpload::cFirmwareUpload(int slot, QObject* parent)
    : QObject(parent)
    , m_slot(slot)
    , m_device(cPlatformPaths::busDevice())
{
    m_openDelay.setSingleShot(true);
    m_openDelay.setInterval(openDelayMs);
    connect(&m_openDelay, &cClockTimer::timeout, this, &cFirmwareUpload::startTransfer);
    m_watchdog.setSingleShot(true);
    m_watchdog.setInterval(watchdogMs);
    connect(&m_watchdog, &cClockTimer::timeout, this, &cFirmwareUpload::watchdogExpired);
    // The pause between an acknowledgement and the next frame, without
    // blocking the GUI thread.
    m_pause.setSingleShot(true);
    m_pause.setInterval(1);
    connect(&m_pause, &cClockTimer::timeout, this, &cFirmwareUpload::sendNext);
}

cFirmwareUpload::~cFirmwareUpload()
{
    // Here finished(false) goes out from inside the destructor, so a directly connected slot must
    // not delete the object or keep using it.
    if (m_state != Idle)
        end(false);
}

void cFirmwareUpload::setTimings(int openDelay, int watchdog)
{
    m_openDelay.setInterval(openDelay);
    m_watchdog.setInterval(watchdog);
}

bool cFirmwareUpload::start(
    const QString& filePath, const QString& typeName, quint32 softwareVersion)
{
    if (m_state != Idle) {
        m_error = QStringLiteral("Обновление уже идёт");
        return false;
    }
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcModules) << "Error open file";
        m_error = QStringLiteral("Нет доступа к файлу ") + filePath;
        return false;
    }
    const QByteArray content = file.readAll();
    file.close();
    const cFirmwareHex::Check check = cFirmwareHex::check(content);
    if (!check.ok) {
        qCDebug(lcModules) << "Firmware file refused:" << check.error;
        m_error = QStringLiteral("Файл прошивки не годится: ") + check.error;
        return false;
    }

    m_typeName = typeName;
    m_lines.clear();
    int from = 0;
    // Each piece keeps its line feed, which frame() reads as a zero digit. Unlike the split in
    // check(), a final line feed leaves no empty piece.
    while (from < content.size()) {
        int to = content.indexOf('\n', from);
        to = to < 0 ? content.size() : to + 1;
        m_lines.append(content.mid(from, to - from));
        from = to;
    }
    m_records = check.records;
    m_next = 0;
    m_framesSent = 0;
    m_acknowledged = 0;
    m_repeats = 0;
    m_progress = 0;
    m_awaitK = false;
    m_lastIsEnd = false;
    m_error.clear();
    m_state = Requested;

    log(QStringLiteral("Обновление прошивки модуля") + QString::number(m_slot)
        + QStringLiteral(" (") + m_typeName + QStringLiteral(") запущено"));
    Transaction request(
        WRITE, quint8(m_slot), cRegistersMap::getOffsetByName(QStringLiteral("updateSoftware")));
    request.count = 0;
    std::memcpy(request.data, &softwareVersion, sizeof softwareVersion);
    // The request is a local object passed by reference, so a receiver may use that reference only
    // until the emit returns.
    emit announce(request);
    m_openDelay.start();
    return true;
}

void cFirmwareUpload::abort()
{
    if (m_state != Idle)
        end(false);
}

void cFirmwareUpload::startTransfer()
{
    // An update that ended before the delay ran out is no longer Requested and must not open the
    // port.
    if (m_state != Requested)
        return;
    m_state = Transferring;
    m_watchdog.start();
    m_port = new QSerialPort(this);
    m_port->setPortName(m_device);
    connect(m_port, &QSerialPort::readyRead, this, &cFirmwareUpload::readData);
    connect(m_port, &QSerialPort::errorOccurred, this, &cFirmwareUpload::handleError);
    if (!m_port->open(QIODevice::ReadWrite)) {
        // The watchdog ends the update.
        qCDebug(lcModules) << "Error open Port";
        return;
    }
    m_port->setBaudRate(QSerialPort::Baud115200);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    m_port->clear();
    emit progressChanged(0);
    sendNext();
}

void cFirmwareUpload::sendNext()
{
    if (m_state != Transferring)
        return;
    // Blank lines may follow the end-of-file record; they are not sent.
    if (m_lastIsEnd || m_next >= m_lines.size()) {
        // The pause that leads here starts only on an acknowledgement, so the end record counts as
        // complete only once the module has accepted it.
        m_watchdog.stop();
        log(QStringLiteral("Обновление прошивки модуля ") + QString::number(m_slot)
            + QStringLiteral(" (") + m_typeName + QStringLiteral(") завершено"));
        end(true);
        return;
    }
    // m_next advances only here; a resend uses m_lastFrame, so a refusal cannot skip a record.
    m_lastFrame = cFirmwareHex::frame(m_lines.at(m_next++));
    m_lastIsEnd = cFirmwareHex::isEndOfFile(m_lastFrame);
    m_repeats = 0;
    ++m_framesSent;
    writeLast();
}

void cFirmwareUpload::writeLast()
{
    if (m_port && m_port->isOpen())
        m_port->write(m_lastFrame);
}

void cFirmwareUpload::readData()
{
    if (m_state != Transferring || !m_port)
        return;
    m_watchdog.start();
    QByteArray reply = m_port->readAll();
    // If "OK" arrives as "O" and then "K", the first read counts the frame and the second is
    // emptied here. A late "KO" keeps its "O", which can then acknowledge the next frame.
    if (m_awaitK && reply.startsWith('K'))
        reply.remove(0, 1);
    m_awaitK = false;
    if (reply.isEmpty() || m_pause.isActive())
        return; // the rest of a reply already taken
    if (reply.at(0) == 'O') {
        m_awaitK = reply.size() == 1;
        ++m_acknowledged;
        // Integer division limits the signals: with 300 records the first two acknowledgements
        // give 0 and emit nothing, the third gives 1.
        const int percent = m_records > 0 ? qMin(100, m_acknowledged * 100 / m_records) : 100;
        if (percent != m_progress) {
            m_progress = percent;
            emit progressChanged(percent);
        }
        m_pause.start();
        return;
    }
    // sendNext() clears the count, so the limit holds per frame: 20 refusals each cause a resend
    // and the 21st ends the update.
    if (++m_repeats > maxRepeats) {
        qCDebug(lcModules) << "Firmware frame refused" << m_repeats << "times, update stopped";
        end(false);
        return;
    }
    writeLast();
}

void cFirmwareUpload::watchdogExpired()
{
    qCDebug(lcModules) << "Firmware update: no reply from the module";
    end(false);
}

void cFirmwareUpload::handleError(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::ResourceError || m_state != Transferring || !m_port)
        return;
    // The text must be read first, because end() clears m_port. Receivers get finished(false)
    // before portLost().
    const QString text = m_port->errorString();
    end(false);
    emit portLost(text);
}

void cFirmwareUpload::end(bool complete)
{
    m_openDelay.stop();
    m_watchdog.stop();
    m_pause.stop();
    if (m_port) {
        if (m_port->isOpen())
            m_port->close();
        qCDebug(lcModules) << "Disconnected";
        // end() can run inside a slot called by the port's own signal, so deletion waits for the
        // event loop, and disconnecting keeps later port signals away from this object.
        disconnect(m_port, nullptr, this, nullptr);
        m_port->deleteLater();
        m_port = nullptr;
    }
    m_lines.clear();
    qCDebug(lcModules) << "File is closed";
    // Set before the emit, so a slot of finished() sees Idle and start() does not refuse it as
    // already running.
    m_state = Idle;
    qCDebug(lcModules) << "Signal Restart Modbus";
    emit finished(complete);
}

void cFirmwareUpload::log(const QString& text) const
{
    // Without a logger the entry is dropped and the update goes on.
    if (myLogger)
        myLogger->addMess(text, cLogger::KindDevice, cLogger::CategoryService);
}
