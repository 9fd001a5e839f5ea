#pragma once

#include "Core/Edition.h"
#include "ExtModbus/ExtModbusTypes.h"
#include "ExtModbus/cExtModbusLookup.h"
#include "ExtModbus/cModbusLogins.h"
#include "ExtModbus/cModbusRtuLine.h"
#include "ExtModbus/cModbusTcpLoop.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <QMutex>
#include <QThread>

#include "Access/cLoginBackoff.h"

#include <atomic>
#include <memory>
#include <vector>

struct _modbus;
struct modbusSlaveSettings;

// One Modbus slave engine: the TCP server (several clients, one thread) or the
// RTU slave on the RS-485 line. run() is the thread loop; requests are judged
// against the register map (window, tiling, access class of the connection's
// login) and answered by libmodbus from the shared register image. A write's
// items are taken from the image under the same lock that stores them and
// handed to the data handler before the answer, which is the handler's
// refusal (refuseWrite) when it gives one, else the echo; and a
// read answers with the bytes of its own refresh, so the other engine's
// master never lends this one its values, its password or its level. The
// data handler is reached only through signals connected Direct, so it runs in
// the engine's thread.
//
// Logins are held per connection (per TCP socket; the RS-485 line is
// connection 0) and end with it; the data handler reads the level of the
// connection being answered (currentLevel). A password written to
// "accessPass" is checked on the engine's one password checker (a thread of
// its own, one check at a time), so the hashing never holds up other clients;
// until the check is done the connection is not served (TCP: its requests
// wait in its socket; RTU: the line answers "busy"). Wrong passwords are
// counted per peer address (the RS-485 line is one peer) in a bounded
// cLoginBackoff table (the recorder's one budget, shared with FTP and the
// other engine), so fresh connections do not reset the count: while an
// address is held, one of its attempts is being checked, or the next turn of
// all addresses is another's, a further "accessPass" write from it is refused
// unchecked with exception 06 (slave busy); its other requests are served. A run of wrong passwords
// from one address is logged once. Since a login is the connection's own, a factory login (255) may
// also write "SensorTypeSchema" (class 1, else level 63 only): its factory-only connection codes
// would otherwise be out of every connection's reach.
//
// The TCP side (listener, masters, their caps and time-outs, the poll() the
// thread sleeps in) is cModbusTcpLoop; this engine answers its requests and
// holds a connection while its password is checked.
//
// Locks: mExtModbus (a leaf) only around the image copies and the library's
// answer; never while the handler runs.
//
// cExtModbus: one engine per link, in its own thread (run() loop, ends on
// finish() or the thread's interruption request). TCP: cModbusTcpLoop hands
// whole requests, answered by libmodbus from a mapping of just the requested
// range.
// RTU: modbus_receive on the RS-485 line (0.5 s bound), after a failed exchange
// cModbusRtuLine (the one place the line is recovered). The RS-485 engine
// re-opens or closes its line by the role at every re-open request (slotReinit,
// set by MainWindow::signalReinitExtModbus). A re-open request that finds the
// backend open with the settings it would take (the TCP port, client cap and
// idle time, or the line's device, baud rate, parity and address, and the
// edition) keeps it: every settings change and the start-up apply the options,
// and a master connected meanwhile keeps its connection.
class cExtModbus : public QObject, private cModbusTcpLoop::Handler
{
    Q_OBJECT
public:
    using Login = cModbusLogins::Login;

    explicit cExtModbus(QObject* parent = nullptr);
    ~cExtModbus() override;

    // 1 for type none, 0 when a backend was opened or none could be made,
    // -1 when the RTU port did not open.
    int init(BackendTypes type);
    int reinit(BackendTypes type);
    void closeInterfase();

    int reply(int length);
    bool isAccess(unsigned char function, unsigned char accessClass);
    const tExtLookupRegisters* getLookupElementByOffsetAndFunc(
        unsigned short address, unsigned char function) const;
    int getIndexFirstMapElement(int area) const;

    // State for the program's diagnostics and tests; any thread.
    BackendTypes backend() const { return m_type.load(); }
    bool hasContext() const { return m_hasContext.load(); }
    // The TCP port being listened on, 0 while there is no listening socket.
    int listeningPort() const { return m_tcp.listeningPort(); }
    bool isRunning() const { return m_running.load(); }
    // TCP masters connected now.
    int clientCount() const { return m_tcp.clientCount(); }

    // The recorder's one password budget (the main window hands the same one
    // to every engine); tests hand in one with their own clock. Not owned;
    // set before the loop runs. Without it the engine keeps its own.
    void setLoginBackoff(cLoginBackoff* table) { m_backoff = table ? table : &m_ownBackoff; }
    cLoginBackoff& loginBackoff() { return *m_backoff; }
    // The object whose thread checks passwords (tests hold that thread up).
    QObject* passwordChecker() const;
    // The login level of the connection whose request this thread is
    // answering (the data handler runs inside it); 0 outside a request.
    static unsigned char currentLevel();
    // Called by the data handler while it takes a written item: the item was
    // not taken, and the write is answered with this exception code
    // (MODBUS_EXCEPTION_*) instead of its echo.
    static void refuseWrite(int exceptionCode);

public slots:
    void run();
    void finish();
    void slotReinit();
    void updateData(QStringList names, tModbusBuffer data);

signals:
    void signalActualizeParam(QStringList names, QList<int> sizes);
    void signalToWorkerWrite(QString name, tModbusBuffer data);

private:
    // An item of a write as the image held it right after that write.
    struct WrittenItem
    {
        const tExtLookupRegisters* entry = nullptr;
        tModbusBuffer bytes {};
    };
    // Called with mExtModbus held: the items the write over [address, end)
    // covers; a password is cleared from the image as it is taken.
    std::vector<WrittenItem> takeWritten(uint16_t address, int end, int function);
    // Hands an item to its handler, or a password to its check; 0, or the
    // exception code the handler refused it with.
    int applyWritten(const WrittenItem& item);
    // Puts the values a write request carries into the mapping at its start
    // address; false for a coil value other than on or off.
    bool takeRequestValues(int function, int quantity, uint8_t* bits, uint16_t* registers) const;
    // The bytes the handler's last refresh gave (updateData, in this engine's
    // thread) and their image offset.
    QByteArray m_fresh;
    quint64 m_freshOffset = 0;

    // The TCP loop's handler.
    void opened(int connection, quint32 peer) override;
    void closed(int connection) override;
    bool answer(int connection, const QByteArray& request) override;
    bool isHeld(int connection) const override;

    void serveRtu();
    void startLoginCheck(const QString& password);
    void collectLoginChecks();
    // True when a password from the current connection's peer must not be
    // checked now (held after wrong ones, one already being checked, or the
    // next turn is another address's); the peer waits for a turn meanwhile.
    // attempt: a fingerprint of the written password; the same one written
    // again (a master retrying after "busy") is not another guess.
    bool passwordHeld(quint64 attempt);
    QHostAddress peerAddress(quint32 peer) const;
    int exception(int code);
    void reopen();

    // What a backend is made of; the fields of the other backend stay 0.
    struct LinkSettings
    {
        BackendTypes type = BackendNone;
        int edition = EditionStandard;
        int port = 0;
        int maxClients = 0;
        int idleSeconds = 0;
        QString device;
        int baud = 0;
        int parity = 0;
        int address = 0;
        bool operator==(const LinkSettings& other) const;
    };
    static LinkSettings linkSettings(
        BackendTypes type, const modbusSlaveSettings& line, int edition);
    // The open backend's, while m_ctx is set.
    LinkSettings m_opened;

    _modbus* m_ctx = nullptr; // the TCP context, or the open line's
    cModbusRtuLine m_line;
    std::atomic<BackendTypes> m_type { BackendNone };
    std::vector<uint8_t> m_req;
    int m_header = 0;
    int m_counts[4] = {};
    int m_current = 0;
    int m_edition = EditionStandard;
    bool m_tcpEngine = false;
    std::atomic<bool> m_reinit { false };
    std::atomic<bool> m_running { false };
    std::atomic<bool> m_hasContext { false };
    // Its wake-up descriptor outlives the logins, whose checker thread wakes it.
    cModbusTcpLoop m_tcp { *this };
    std::unique_ptr<cModbusLogins> m_logins;
    cLoginBackoff m_ownBackoff;
    cLoginBackoff* m_backoff = &m_ownBackoff;
    // Seeds the fingerprints of password writes (kept in memory only).
    const uint m_attemptSeed;
};
