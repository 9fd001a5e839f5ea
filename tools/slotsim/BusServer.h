#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdio>
#include <thread>

struct _modbus;
class ModuleRack;

// The serial side of the simulator. Bytes from the line are cut into frames
// (by the length their function code implies, else by 20 ms of quiet); each
// frame for a populated slot is handed, through an internal pseudo-terminal,
// to a libmodbus RTU server context that checks it and writes the reply. The
// reply is then read back, changed by any scripted fault and sent on the line,
// paced at the wire speed of 115200 baud when asked.
class BusServer
{
public:
    explicit BusServer(ModuleRack& rack);
    ~BusServer();
    BusServer(const BusServer&) = delete;
    BusServer& operator=(const BusServer&) = delete;

    // Opens an existing device (one end of a pty pair), or makes a pty pair
    // and links linkPath to its far end.
    bool openDevice(const QString& path, QString* error);
    bool createPty(const QString& linkPath, QString* error);
    bool openFrameLog(const QString& path, QString* error);
    void setPace(bool on) { m_pace = on; }

    void start();
    void stop();

private:
    bool openServerContext(QString* error);
    void run();
    void handleFrame(const QByteArray& frame, qint64 endUs);
    void handleLoaderFrame(const QByteArray& frame, qint64 endUs);
    QByteArray serve(int slave, const QByteArray& frame, bool* served, QString* note);
    void sendReply(const QByteArray& reply, qint64* startUs, qint64* endUs);
    void logFrame(const char* dir, qint64 t, qint64 end, const QByteArray& bytes, int address,
        int count, const QString& note);

    ModuleRack& m_rack;
    int m_front = -1;
    int m_frontHold = -1; // our own slave end of a pty we made, so the line never hangs up
    QString m_link;
    int m_backMaster = -1;
    int m_backHold = -1;
    _modbus* m_back = nullptr;
    FILE* m_log = nullptr;
    bool m_pace = false;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};
