#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include "Drivers/cClockTimer.h"
#include "LookupTable/Transaction.h"

#include <atomic>

class cParrentChannel;
class cRelay;

// One slot of the recorder: finds out whether a module answers there and which
// one it is, keeps its personality in line with the edition, feeds its input
// values to the channels handed to it and drives and confirms its relays.
//
// Lives in the GUI thread with its timers. parseDeviceParam runs in the parser
// thread while the parser holds mListDev; the channel and relay lists are
// changed only in the GUI thread, under mListDev. A reply only notes its time
// for the watchdog, which on expiry waits out the rest of a period from the
// last reply.
//
// The module's state (present, announced, silent for a period) changes only
// under the state lock, in both threads, and each change is logged there: a
// module is announced ("включен") when it comes on and reported off
// ("выключен") when it goes off, once each and in order, whatever the
// interleaving of replies and watchdog expiries. A silent watchdog period
// that ends with a reply is no change.
//
// cDevice (one per slot, GUI thread, listDevice): watchdog probe, status,
// constants and data polls, "RelayControl" write-if-differ and confirm, the
// personality switch. Its timers run on the clock seam (cClockTimer) and the
// reply ages are monotonic readings of cClock, so a test's clock drives both.
// Its periods are multiplied by cDevice::setTimeScale (1 in the program). A module that refuses a
// personality, or keeps reporting another deviceMode, is re-commanded at most
// once per constants period and reported once (qWarning), never in a loop.
class cDevice : public QObject
{
    Q_OBJECT

public:
    explicit cDevice(QObject* parent = nullptr);
    ~cDevice() override;

    // Every period of every module object is multiplied by this factor, so
    // tests can run the seconds-long periods faster. Set it before the objects
    // are made; 1 in the program.
    static void setTimeScale(double factor);
    static double timeScale();
    static int scaled(int ms);

    // The periods of the module, unscaled.
    static constexpr int watchdogPeriod = 6000;
    static constexpr int statusPeriod = 5000;
    static constexpr int constantsPeriod = 100000;
    static constexpr int dataPeriod = 500;

    void setMode(int mode);
    void setHashRoot(bool grant);
    // The slot (1 to 6) this object serves; 0 until set.
    void setSlot(const unsigned char& slot);

    void clearChannelList();
    void addChannel(cParrentChannel* channel);
    void clearRelayList();
    void addRelay(cRelay* relay);
    const QList<cParrentChannel*>& channelList() const { return channels; }
    const QList<cRelay*>& relayList() const { return relays; }
    // The module type the lists were handed out for; the lists are not used
    // while the module reports another type.
    void setHandedType(int type) { handedType = type; }

    // One reply (or write echo) of a device register or "RelayControl".
    void parseDeviceParam(Transaction& tr);
    // Any reply of the slot, a channel's included (parser thread): the module
    // is present. Only parseDeviceParam announces it and holds off the
    // watchdog.
    void markPresent();

    // The 16-bit answer that unlocks the module's protected registers.
    static unsigned short accessAnswer(const unsigned char* uniqueId);

    bool isDataTimerActive() const { return dataTimer.isActive(); }
    bool isStatusTimerActive() const { return statusTimer.isActive(); }

    unsigned char slot;
    std::atomic<bool> online { false };
    // The switch-on entry is logged and the switch-off one not yet.
    std::atomic<bool> announced { false };
    std::atomic<bool> paused { false };
    std::atomic<int> deviceType { 0 };
    quint32 protocolVersion = 0;
    quint32 hardwareVersion = 0;
    quint32 softwareVersion = 0;
    quint32 serialNumber = 0;
    quint32 factoryDate = 0;
    quint32 softwareCrc32 = 0;
    // Written by the parser thread, read by others: a plain array, so a
    // reader never meets a half-replaced heap buffer.
    unsigned char uniqueId[12] = {};
    std::atomic<quint16> deviceMode { 0 };
    quint16 accessType = 0;
    quint32 mbCommCount = 0;
    quint32 mbCommError = 0;
    quint32 uptime = 0;
    qint16 devErrors = 0;

    // Asks the slot which module sits there ("deviceType"), as the watchdog
    // does; the core asks every slot at once at start-up rather than a
    // watchdog period later.
    void probe();

signals:
    void updateParam(Transaction& tr);
    void changeUpdateParamTimerSignal(bool val);
    // A module type was adopted and the polls started (GUI thread): the
    // module detection can hand out the objects now, and the first data poll
    // follows at once.
    void moduleTypeAdopted();

public slots:
    void resetOnline();
    void resetTimerReload();
    void updateStatus();
    void updateConstParam();
    void updateChannelsAndRelay();
    void changeUpdateParamTimer(bool on);

private slots:
    void stopDataTimer();
    // The watchdog timer's expiry: resetOnline() once a whole period has
    // passed without a reply.
    void watchdogExpired();

private:
    void read(const QString& name, int count = 0);
    void write(const QString& name, quint16 value);
    bool handleRegister(const QString& name, const Transaction& tr, int pos);
    void checkPersonality();
    void checkMode(quint16 reported, bool isEcho);
    bool calibrationRunning() const;
    // A watchdog expiry; from the timer only once a whole period has passed
    // since the last reply.
    void expire(bool fromTimer);
    // With the state lock held: one watchdog period without a reply; true
    // when the module went off now.
    bool silentPeriodLocked();
    void wentOff();

    static double s_timeScale;

    // Written only in the GUI thread under mListDev; the parser reads them
    // under mListDev.
    QList<cParrentChannel*> channels;
    QList<cRelay*> relays;
    int handedType = 0;
    cClockTimer watchdogTimer;
    // Monotonic reading (cClock) of the last reply handled, -1 before the first;
    // written by the parser thread.
    std::atomic<qint64> m_lastReplyMs { -1 };
    // Guards the changes of online, announced and m_silent and their log
    // entries; taken by the parser (under mListDev) and the GUI thread; only
    // the event log's queue lock is taken inside it.
    QMutex m_stateLock;
    // A watchdog period has passed without a reply: the next one without
    // a reply declares the module off.
    bool m_silent = false;
    cClockTimer statusTimer;
    cClockTimer constantsTimer;
    cClockTimer dataTimer;

    // A module that refuses a personality or keeps another mode is
    // re-commanded at most once per constants period and reported once.
    // Monotonic readings (cClock) of the last commands; -1 before the first.
    qint64 m_personalityCommandMs = -1;
    bool personalityRefusalLogged = false;
    qint64 m_modeCommandMs = -1;
    bool modeMismatchLogged = false;
};
