#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

// One exchange as the server saw it (tools/mbserver "frames").
struct MbFrame
{
    int slave = -1;
    int func = -1;
    int addr = -1;
    int count = -1;
    qint64 firstUs = 0; // CLOCK_MONOTONIC, the request's first byte read
    qint64 endUs = 0; // the reply's last byte written, 0 without a reply
    QString note; // ok, silent, badcrc, exception=N, corrupt
};

// An external Modbus RTU line for tests of the RS-485 master: socat makes a
// pseudo-terminal pair, tools/mbserver (Debian's libmodbus answering) serves
// one end for the given slave addresses, and the code under test opens
// devicePath(). Use from one thread; the destructor stops both processes.
class MbServer
{
public:
    MbServer(const QList<int>& slaves, int baud = 9600, bool pace = false);
    ~MbServer();
    MbServer(const MbServer&) = delete;
    MbServer& operator=(const MbServer&) = delete;

    bool start(int timeoutMs = 10000);
    QString errorString() const { return m_error; }
    QString devicePath() const;

    // One control line; its answer line ("" on time-out).
    QString command(const QString& line, int timeoutMs = 5000);
    bool set(int slave, const QString& table, int addr, const QList<int>& values);
    QList<int> get(int slave, const QString& table, int addr, int count);
    QVector<MbFrame> frames();
    bool clear() { return command(QStringLiteral("clear")) == QLatin1String("ok"); }

private:
    QString reportPrefix() const; // the server's sanitizer reports
    QString readLine(int timeoutMs);

    QList<int> m_slaves;
    int m_baud;
    bool m_pace;
    QTemporaryDir m_dir;
    QProcess m_socat;
    QProcess m_server;
    QString m_error;
};
