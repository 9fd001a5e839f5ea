#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class QLocalSocket;

// One line of the simulator's frame log.
struct SimFrame
{
    qint64 timeUs
        = 0; // CLOCK_MONOTONIC: request: its last byte arrived; reply: its first byte left
    qint64 endUs = 0; // reply: its last byte reached the recorder's end (paced: at wire speed);
                      // request: = timeUs
    bool reply = false; // false: recorder to module; true: module to recorder
    int slave = -1;
    int function = -1; // of the bytes as sent (0x83 / 0x90 for exception replies)
    int address = -1; // of the request (the reply carries the request's)
    int count = -1; // register count of the request
    QByteArray raw; // the bytes on the line
    QString
        note; // request: ok, silent, ignored, rejected; reply: ok or exception=N, plus ,ff ,badcrc
};

// A slot-module bus for end-to-end tests: socat makes a pseudo-terminal pair
// in a temporary folder, the slot-module simulator (tools/slotsim) serves one
// end, and the code under test opens devicePath() as its serial line.
//
//     SimBus bus({ "1=4AI", "2=8RP" });
//     QVERIFY2(bus.start(), qPrintable(bus.errorString()));
//     worker w(nullptr, bus.devicePath());
//     QVERIFY(bus.send("silent 2"));
//     QTRY_VERIFY_WITH_TIMEOUT(bus.waitForFrame(...), 10000);
//
// Control lines are those of the simulator (see tools/README.md). The
// destructor stops both processes; a sanitizer report of the simulator fails
// the test then (support/ChildReports.h). Use from one thread.
class SimBus
{
public:
    SimBus();
    explicit SimBus(const QStringList& slotSpecs, bool pace = false);
    ~SimBus();
    SimBus(const SimBus&) = delete;
    SimBus& operator=(const SimBus&) = delete;

    // Before start(): populate a slot ("4AI", ..., or a type code), pace the
    // replies at 115200 baud, pass more simulator arguments.
    void addSlot(int slot, const QString& type);
    void setPace(bool on) { m_pace = on; }
    void setExtraArguments(const QStringList& args) { m_extra = args; }

    bool start(int timeoutMs = 15000);
    void stop();
    bool isRunning() const;
    QString errorString() const { return m_error; }

    QString devicePath() const; // the recorder's end of the line
    QString folder() const { return m_dir.path(); }

    // Sends one control line and returns the answer ("ok ..." / "error ..."),
    // empty when the simulator did not answer.
    QString command(const QString& line, int timeoutMs = 5000);
    bool send(const QString& line) { return command(line).startsWith(QLatin1String("ok")); }

    // The frame log: all of it, or what came after the last markFrames().
    QList<SimFrame> frames() const;
    void markFrames();
    QList<SimFrame> framesSinceMark() const;
    // Waits until a frame after the mark matches.
    bool waitForFrame(
        const std::function<bool(const SimFrame&)>& match, int timeoutMs = 10000) const;

    QByteArray simulatorOutput();
    // After stop(): true when the simulator ended by itself with code 0.
    bool simulatorExitedCleanly() const;
    // The clock of the frame log, in microseconds.
    static qint64 monotonicUs();

private:
    QString reportPrefix() const; // the simulator's sanitizer reports
    QTemporaryDir m_dir;
    QStringList m_slots;
    QStringList m_extra;
    bool m_pace = false;
    QString m_error;
    QProcess m_socat;
    QProcess m_sim;
    std::unique_ptr<QLocalSocket> m_control;
    int m_mark = 0;
    bool m_quitAnswered = false;
};
