#pragma once

#include <QByteArray>
#include <QString>

#include <deque>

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
//
// A late reply (`delay`, `late`) waits on the side while the line goes on:
// other requests are taken and answered meanwhile, and it goes out when its
// time comes, at wire speed. Frames that would be on the line at once (judged
// by their wire times) collide as on a shared line: a late reply meeting a
// request garbles both (the request goes unanswered), a late reply meeting
// another reply is lost and garbles that one.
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
    // Hands a reply over, paced when asked; a reply that watches the line
    // (a late one) always goes at wire speed and is garbled from the moment
    // a request arrives, which then goes unanswered.
    void sendReply(const QByteArray& reply, qint64* startUs, qint64* endUs, bool watchLine = false);
    // Late replies that are due; rx holds the request bytes on the line now.
    void sendDueLateReplies(const QByteArray& rx, qint64 rxEndUs);
    qint64 nextLateDueUs() const;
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

    struct LateReply
    {
        qint64 dueUs = 0;
        QByteArray bytes;
        int slave = 0;
        int address = -1;
        int count = -1;
        QString note;
        int splitPauseMs = 0;
        bool startsLoader = false;
    };
    void sendLate(const LateReply& late, bool garbled);
    std::deque<LateReply> m_late; // by due time
    // The request now arriving met a late reply on the line.
    bool m_rxCollided = false;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};
