#pragma once

#include "Drivers/cClockTimer.h"
#include "LookupTable/Transaction.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QString>

// Sends a firmware file to one slot module's loader over the internal bus.
//
// start() reads and checks the whole file first (cFirmwareHex), so a bad file
// never reaches the module; then it logs the start and emits announce(): the
// write of "updateSoftware" that makes the bus worker let go of the line. The
// line is opened 5000 ms later at 115200 8N1 and the records go one frame at a
// time, each after the module's 'O' (any other reply sends the same frame
// again, at most maxRepeats times in a row). 10 s without any reply ends the
// update. finished() is emitted once for every started update, however it
// ends (also by abort() or destruction), so the bus is always restarted.
//
// A reply may come in pieces: the 'K' that follows an 'O' in a later read is
// not taken for a refusal. Progress counts acknowledged records; it reaches
// 100 when the end-of-file record is acknowledged.
//
// Everything runs in the thread of the object (the GUI thread).
class cFirmwareUpload : public QObject
{
    Q_OBJECT

public:
    enum State { Idle, Requested, Transferring };

    static constexpr int openDelayMs = 5000;
    static constexpr int watchdogMs = 10000;
    static constexpr int maxRepeats = 20;

    explicit cFirmwareUpload(int slot, QObject* parent = nullptr);
    ~cFirmwareUpload() override;

    // Tests run the waits shorter and name their own line.
    void setTimings(int openDelay, int watchdog);
    void setDevice(const QString& device) { m_device = device; }

    // False, with errorString(), when the file cannot be read or is not a
    // firmware file the loader can take; nothing is logged or sent then.
    bool start(const QString& filePath, const QString& typeName, quint32 softwareVersion);
    QString errorString() const { return m_error; }

    State state() const { return m_state; }
    int progress() const { return m_progress; }
    int framesSent() const { return m_framesSent; }
    int records() const { return m_records; }

public slots:
    // Ends a running update now; finished(false) follows.
    void abort();

signals:
    void announce(Transaction& request);
    void progressChanged(int percent);
    void finished(bool complete);
    // The line went away under the transfer (the update has then ended).
    void portLost(const QString& text);

private slots:
    void startTransfer();
    void readData();
    void watchdogExpired();
    void handleError(QSerialPort::SerialPortError error);

private:
    void sendNext();
    void writeLast();
    void end(bool complete);
    void log(const QString& text) const;

    const int m_slot;
    QString m_device;
    QString m_typeName;
    QString m_error;
    State m_state = Idle;
    QList<QByteArray> m_lines;
    int m_next = 0;
    int m_records = 0;
    int m_framesSent = 0;
    int m_acknowledged = 0;
    int m_repeats = 0;
    int m_progress = 0;
    bool m_awaitK = false;
    bool m_lastIsEnd = false;
    QByteArray m_lastFrame;
    QSerialPort* m_port = nullptr;
    cClockTimer m_openDelay;
    cClockTimer m_watchdog;
    cClockTimer m_pause;
};
