/*
 * Two libmodbus masters, one logged in at level 63 and one at 255, write and read a slave engine
 * over TCP, and the live lists, settings files and signals are compared with what was sent. The
 * lists are rebuilt around each case, but engine, connections and logins are shared, so a case
 * that drops a login must restore it. Master calls run on a helper thread while the GUI thread
 * serves the handler's queued calls; a write is waited for before probe() looks at its result. The
 * steel and settings-hold cases call a handler of their own directly.
 */
#include "Channels/ChannelOptions.h"
#include "Channels/Ustavka.h"
#include "Channels/analogOutput.h"
#include "Channels/cAnalogRangeTables.h"
#include "Channels/cChannelLists.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cMathChannel.h"
#include "Channels/cMb_channel.h"
#include "Channels/cRelay.h"
#include "Channels/cSteel.h"
#include "support/AccessRegistry.h"

#include "Access/cExpertAccess.h"
#include "CommunicatePC/cIpController.h"
#include "Core/cLogger.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "Drivers/cCommandRunner.h"
#include "ExtModbus/ModbusSlaveWorker.h"
#include "ExtModbus/cExtModbus.h"
#include "ExtModbus/cExtModbusLookup.h"
#include "Grafika/wValueBar.h"
#include "Modules/cDevice.h"
#include "Settings/cFileManager.h"
#include "Settings/cSettingsHold.h"
#include "support/AnalogReports.h"
#include "support/EventTurns.h"
#include "support/LogCapture.h"
#include "support/ModbusPeer.h"
#include "support/RegistryCleanup.h"
#include "support/SlaveRig.h"
#include "support/TempRoot.h"
#include "support/TransactionSink.h"
#include <cmath>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <modbus.h>

#include <cstring>
#include <functional>
#include <future>
#include <memory>

// The slave's data handlers driven by libmodbus masters over TCP: what a
// written item does to the live objects and files, what a read gives.
class tst_slavehandlers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test runs init() and cleanup() around every data row, not just around every function, so
    // each row starts from the same lists. What initTestCase() builds lives through all of them.
    void init();
    void cleanup();
    void cleanupTestCase();

    void writes_data();
    void writes();
    void reads_data();
    void reads();
    void relayCoil();
    void outputWithoutSourceValue();
    void formulaRefused();
    void listWritesWhileViewsHoldSetpoints();
    void listSizes();
    void settingsFilesAndSignals();
    void valuesNotTakenAreRefused_data();
    void valuesNotTakenAreRefused();
    void unsavedWritesFailAndAreUndone_data();
    void unsavedWritesFailAndAreUndone();
    void serviceAccessFollowsTheLogin();
    void schemeCodesNeedFactoryLogin();
    void sensorCodes_data();
    void sensorCodes();
    void dateAndTime_data();
    void dateAndTime();
    void clockCommandsLeaveTheEngineFree();
    void networkWriteIsApplied();
    void voltageRangeTable();
    void steelTechnology_data();
    void steelTechnology();
    void steelResults();
    void writeWaitsWhileTheMenuHoldsTheSettings();

private:
    // Chooses the connection, not just the rights: the slave keeps a login per connection, so each
    // of the two masters holds its own level for the whole run.
    enum Peer { Expert, Factory };
    // Runs a master call on a thread of its own while this (the GUI) thread
    // goes on serving the handler's queued calls.
    template <typename F> static auto spin(F f) -> decltype(f());
    // True only for a normal answer. An exception and a missing answer both give false, so a case
    // that cares which exception came must use answerTo().
    bool write(const QString& item, const QVector<quint16>& registers, Peer peer = Expert);
    // The exception code of the write's answer, 0 for a normal one, -1 for none.
    int answerTo(const QString& item, const QVector<quint16>& registers, Peer peer = Expert);
    QVector<quint16> read(const QString& item, Peer peer = Expert);
    // Returns once every write sent on the connection has been applied.
    void settle(Peer peer = Expert);
    bool login(Peer peer, const char* password);
    bool login(ModbusPeer& master, const char* password);
    ModbusPeer& peer(Peer p) { return p == Expert ? *m_expert : *m_factory; }
    // Static, because it reads nothing but the global lists and options. In the data-driven tests
    // a fetched variable has the same name, which is why they call it with the class name in
    // front.
    static QVariant probe(const QString& key);

    std::unique_ptr<TempRoot> m_root;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<SlaveRig> m_rig;
    std::unique_ptr<ModbusPeer> m_expert;
    std::unique_ptr<ModbusPeer> m_factory;
    std::unique_ptr<cManualClock> m_clock;
    TransactionSink m_sink;
    // Counts of the handler's three notices since init() last set them to zero. They are raised by
    // lambdas that have this object as context, so they run in the GUI thread and plain ints are
    // enough.
    int m_channelVisual = 0;
    int m_displayReinit = 0;
    int m_modbusSettings = 0;
};

namespace {

// login() compares its argument with these two texts to know which level to wait for: 255 for the
// factory one, 63 for the expert one. The same pairs are registered in initTestCase(), and the two
// places must agree.
const char* factoryPass = "8642";
const char* expertPass = "1357";

// Points into the handler's own lookup table, so the tests use item names and take address, area
// and width from the code under test. An unknown name gives null, which each caller has to check.
const tExtLookupRegisters* entry(const QString& name)
{
    const int index = cExtModbusLookup::indexOf(name);
    return index < 0 ? nullptr : &cExtModbusLookup::table()[index];
}

// The low word goes first: 12.5 is 0x41480000 and becomes { 0x0000, 0x4148 }. memcpy is used
// because reading a float through an integer pointer is undefined behaviour.
QVector<quint16> f(float value)
{
    quint32 bits;
    memcpy(&bits, &value, sizeof bits);
    return { quint16(bits & 0xFFFF), quint16(bits >> 16) };
}

// The count is in registers of two bytes, while Cyrillic letters take two bytes each in UTF-8:
// "Котёл" has five letters but fills ten bytes, which is five registers of the sixteen.
QVector<quint16> text(const char* utf8, int registers)
{
    return ModbusPeer::textRegisters(QByteArray(utf8), registers);
}

// The braces matter: they make a vector holding this one value. With parentheses the number would
// be taken as the size of a vector of zeros.
QVector<quint16> u(quint16 value)
{
    return { value };
}

// Deletes the objects at once, under the list's mutex, and then empties the list, so another
// thread that takes the same mutex finds either the full list or an empty one and no dangling
// pointers.
template <typename T> void clearList(QList<T*>& list, cRankedMutex& mutex)
{
    cRankedLocker locker(&mutex);
    qDeleteAll(list);
    list.clear();
}

// The address is part of the text on purpose. After an undone resize the list must hold the very
// objects it had before; new ones with the same names would give a different text.
template <typename T> QString objectsOf(const QList<T*>& list)
{
    QStringList all;
    for (const T* object : list)
        all << object->name + QLatin1Char('@') + QString::number(quintptr(object), 16);
    return all.join(QLatin1Char(' '));
}

// The index counts from 0 and -1 means no channel, so analog input 3 is TypeAnalog with index 2.
// Kind and index are compared together, which catches a write that changes only one of them.
QString channelOf(InputTypes kind, int index)
{
    return QStringLiteral("%1:%2").arg(int(kind)).arg(index);
}

} // namespace

// Blocks the caller until f has returned but keeps the GUI thread's events going meanwhile. A
// plain blocking call here could wait for an answer that itself waits for this thread. As f has
// finished when this returns, lambdas may capture the caller's locals by reference.
template <typename F> auto tst_slavehandlers::spin(F f) -> decltype(f())
{
    // The policy must be given. With the default one the library may defer f until get() is
    // called; wait_for() would then report deferred each time and the loop below would not end.
    auto done = std::async(std::launch::async, f);
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // processEvents() leaves DeferredDelete events alone when no event loop is running above
        // it, so objects released with deleteLater() would stay alive through the whole test
        // without this line.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // get() also passes on an exception thrown in f, so a failure on the helper thread comes up in
    // the test that called.
    return done.get();
}

bool tst_slavehandlers::write(const QString& item, const QVector<quint16>& registers, Peer p)
{
    return answerTo(item, registers, p) == 0;
}

// Sends the item as a coil write or as a multiple-register write, depending on its table entry,
// turns the result into a Modbus exception code, and settles the connection before returning. A
// caller can therefore look at the live objects straight away. The result is 0 when taken, 3 for
// an illegal value, 4 for a device failure, and -1 for an unknown item or no usable answer.
int tst_slavehandlers::answerTo(const QString& item, const QVector<quint16>& registers, Peer p)
{
    const tExtLookupRegisters* e = entry(item);
    if (!e)
        return -1;
    ModbusPeer* master = &peer(p);
    const int address = e->address;
    // Called inside the lambdas below, on the helper thread, because errno belongs to the thread
    // that made the libmodbus call. Read after spin() has returned, it would be the GUI thread's
    // errno and say nothing about the write.
    const auto answer = [](int rc) {
        if (rc > 0)
            return 0;
        // libmodbus reports an exception answer as MODBUS_ENOBASE plus the code, so an illegal
        // data value arrives as MODBUS_ENOBASE + 3 and gives 3. Codes 1 to 11 pass; a timeout or a
        // closed connection lies outside that range and gives -1.
        return errno > MODBUS_ENOBASE && errno < MODBUS_ENOBASE + 12 ? errno - MODBUS_ENOBASE : -1;
    };
    int code = -1;
    if (e->area == tExtLookupRegisters::Coil) {
        // value(0) gives 0 for an empty vector, so a coil write without data switches off instead
        // of reading past the end.
        const int on = registers.value(0) != 0;
        code = spin([master, address, on, answer] {
            return answer(modbus_write_bit(master->context(), address, on));
        });
    } else {
        code = spin([master, address, registers, answer] {
            // Throws away bytes left over from an earlier exchange, such as an answer that came
            // after its timeout, so that they are not taken for the answer to this write.
            modbus_flush(master->context());
            return answer(modbus_write_registers(
                master->context(), address, registers.size(), registers.constData()));
        });
    }
    // Also done after a refused write. Cases that check that nothing changed need the handler to
    // be finished just as much as those that check a change.
    settle(p);
    return code;
}

// An empty result stands for an item the table does not know. Function 4 is used for input
// registers and function 3 for everything else, so this is not the way to read a coil; relayCoil()
// calls libmodbus for that.
QVector<quint16> tst_slavehandlers::read(const QString& item, Peer p)
{
    const tExtLookupRegisters* e = entry(item);
    if (!e)
        return {};
    ModbusPeer* master = &peer(p);
    const int function = e->area == tExtLookupRegisters::InputRegister ? 4 : 3;
    const int address = e->address;
    const int count = e->width();
    return spin([=] { return master->read(function, address, count); });
}

// Waits for the handler and then for the GUI thread. The two lines after the read run what the
// handler had posted by then, including deferred deletes, so that signal counters and lists are up
// to date for the caller.
void tst_slavehandlers::settle(Peer p)
{
    // The engine serves one request at a time: the answer to this read comes
    // after the handler has finished the write before it.
    ModbusPeer* master = &peer(p);
    // The value is of no interest, only the fact that an answer has come, so the result is
    // dropped.
    spin([master] { return master->read(4, 6, 1); });
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool tst_slavehandlers::login(Peer p, const char* password)
{
    return login(peer(p), password);
}

// Works in two steps under one 20 s limit: it writes the password until the slave takes the
// request, then reads the connection's level until it is the expected one. The second step is
// needed because a taken request says nothing about the password; the check runs afterwards.
bool tst_slavehandlers::login(ModbusPeer& master, const char* password)
{
    const quint16 level = qstrcmp(password, factoryPass) == 0 ? 255
        : qstrcmp(password, expertPass) == 0                  ? 63
                                                              : 0;
    const QVector<quint16> registers = ModbusPeer::textRegisters(password, 16);
    ModbusPeer* m = &master;
    // Both connections share one address: after a wrong password its next
    // attempt is refused ("busy") until the back-off has passed.
    QElapsedTimer clock;
    // Started once for both loops: time lost to a back-off in the first one shortens the wait in
    // the second, and the whole login ends after about 20 s at worst.
    clock.start();
    while (!spin([m, registers] { return m->write(300, registers); })) {
        if (clock.elapsed() > 20000)
            return false;
        QTest::qWait(50); // a master that tries again, polled with a deadline
    }
    // The connection is served again once the check is done; it reads its
    // own level.
    while (clock.elapsed() < 20000) {
        // value(0) turns an empty read into level 0, so a read without data counts as not logged
        // in yet and is simply tried again.
        if (spin([m] { return m->read(4, 300, 1); }).value(0) == level)
            return true;
        QTest::qWait(20); // polled with a deadline
    }
    return false;
}

void tst_slavehandlers::initTestCase()
{
    m_root.reset(new TempRoot());
    QVERIFY(m_root->isValid());
    m_log.reset(new LogCapture());
    testAccess();
    // The number beside each name is the level the connection reads back after its login. Level 63
    // may write the range item but not every code in it, which schemeCodesNeedFactoryLogin()
    // depends on.
    expertAccess->addPasswords(
        { { factoryPass, { "Завод", 255 } }, { expertPass, { "Эксперт", 63 } } });
    m_clock.reset(new cManualClock(QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30))));
    // Installed before the engine starts, so that its handler finds the fixed time from the first
    // request on. The date and time rows of reads_data() expect exactly this moment.
    cClock::setInstance(m_clock.get());
    {
        cRankedLocker locker(&mSysOpt);
        // No fixed port is asked for; the masters use the one that waitForPort() reports, so the
        // test does not depend on a certain port being free.
        systemOptions.Modbus.Port = 0;
        // Must be set before the rig is made: a handler settles which items it serves while it is
        // constructed. steelTechnology() uses the same rule the other way round.
        systemOptions.TypeRavelstock = 0;
    }
    m_rig.reset(new SlaveRig(BackendTcp));
    const int port = m_rig->waitForPort();
    QVERIFY(port > 0);
    connect(&m_rig->handler(), &ModbusSlaveWorker::updateChannelVisual, this,
        [this] { ++m_channelVisual; });
    connect(
        &m_rig->handler(), &ModbusSlaveWorker::displayReinit, this, [this] { ++m_displayReinit; });
    connect(&m_rig->handler(), &ModbusSlaveWorker::modbusSettingsUpdated, this,
        [this] { ++m_modbusSettings; });
    m_expert.reset(new ModbusPeer(ModbusPeer::tcp(port)));
    m_factory.reset(new ModbusPeer(ModbusPeer::tcp(port)));
    QVERIFY(m_expert->isConnected() && m_factory->isConnected());
    m_expert->setTimeoutMs(20000);
    m_factory->setTimeoutMs(20000);
    QVERIFY(login(Factory, factoryPass));
    QVERIFY(login(Expert, expertPass));
}

// Taken down against the order of construction: masters first, then the engine, and only then the
// clock, log and directory that the engine may still use while it stops.
void tst_slavehandlers::cleanupTestCase()
{
    m_expert.reset();
    m_factory.reset();
    m_rig.reset();
    // Unhooks the manual clock while it still exists. m_clock is destroyed later, with the test
    // object, and the global pointer must not outlive it.
    cClock::setInstance(nullptr);
    m_log.reset();
    m_root.reset();
}

// Fills every list with a small known set on which the expected values of the data rows rest.
// Changing a number here means going through those rows, for example the kept values such as slave
// address 17 or baud rate 9600.
void tst_slavehandlers::init()
{
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.Display = 0;
        systemOptions.Brightness = 80;
        systemOptions.Modbus.Baudrate = 9600;
        systemOptions.Modbus.Addr = 17;
        systemOptions.Modbus.Parity = 0;
        systemOptions.TypeModbusRTU = 2;
        systemOptions.ethernet0.type = 1;
        systemOptions.ethernet0.address = QStringLiteral("10.0.0.5");
        systemOptions.ethernet0.mask = QStringLiteral("255.255.255.0");
        systemOptions.ethernet0.gateway = QStringLiteral("10.0.0.1");
        systemOptions.SN = 123456;
    }
    {
        cRankedLocker locker(&mListDev);
        for (int s = 1; s <= 2; ++s) {
            auto* d = new cDevice();
            d->setSlot(uchar(s));
            // One module online and one offline. countModules must therefore read 1, and the
            // offline one must read mode 0 although both hold the same deviceMode.
            d->online = s == 1;
            d->serialNumber = 0x00123456;
            d->accessType = 3;
            d->deviceMode = 0x8001;
            // Direct, so that the sink notes a transaction in the moment and thread in which it is
            // emitted, without waiting for an event loop turn.
            connect(
                d, &cDevice::updateParam, &m_sink, &TransactionSink::record, Qt::DirectConnection);
            listDevice.append(d);
        }
    }
    {
        cRankedLocker locker(&mListRelay);
        for (int i = 0; i < 4; ++i) {
            auto* r = new cRelay(uchar(i), 1);
            r->setEnable(true);
            listRelays.append(r);
        }
        // Only the confirmed state of relay 2 is set. As requested and confirmed state are
        // separate, relayCoil() can tell which of them a coil read returns.
        listRelays.at(1)->confirmedState = true;
    }
    {
        cRankedLocker locker(&mListAnalogIn);
        for (int i = 0; i < 3; ++i) {
            auto* c = new ChannelOptions();
            // All three inputs get the same status word 0x0102, also the second one, which is off.
            // That it reads 0 for input 2 thus shows that being off wins over the stored status.
            AnalogReports::state(*c, 0, 0x0102, 0);
            c->enabled = i != 1;
            c->currentValue = 12.5;
            c->setName(QStringLiteral("AI%1").arg(i + 1));
            c->signalType = ChannelOptions::MeasureVoltage;
            // Only input 3 is set up to count. Counter items written to input 1 are answered
            // normally but have no effect, and the rows for both inputs show the difference.
            c->setValueType(i == 2 ? 2 : 0);
            listAnalogIn.append(c);
        }
    }
    {
        cRankedLocker locker(&mListFreq);
        for (int i = 0; i < 2; ++i) {
            auto* c = new cFreqChannel();
            c->enabled = true;
            listFreq.append(c);
        }
    }
    {
        cRankedLocker locker(&mListAnalogOut);
        for (int i = 0; i < 2; ++i) {
            auto* c = new analogOutput();
            c->enabled = true;
            // Output 1 is off and output 2 is on with the value 25, which gives the two status
            // rows: 2 for off and 4 for above the range.
            c->setOutputOn(i == 1);
            c->currentValue = 25;
            listAnalogOut.append(c);
        }
    }
    {
        cRankedLocker locker(&mListMath);
        auto* m = new cMathChannel();
        m->setName(QStringLiteral("Math 1"));
        // The first argument, 1, is analog input 1, and 0 means no source. The rows for x1 and x2
        // read both back.
        m->setArguments({ 1, 0, 0, 0 });
        listMath.append(m);
    }
    {
        cRankedLocker locker(&mListModbus);
        auto* c = new cMb_channel();
        c->enabled = true;
        c->currentValue = 7;
        listMbChannels.append(c);
    }
    auto* first = new Ustavka();
    auto* second = new Ustavka();
    first->name = QStringLiteral("Limit 1");
    // Channel indexes count from 0 here, while the registers count from 1: index 2 is analog input
    // 3 and index 1 is frequency input 2.
    first->setChannel(2, TypeAnalog);
    second->setChannel(1, TypeFreq);
    {
        cRankedLocker locker(&mListUstvok);
        listUstavok << first << second;
    }
    // Cleared after the objects are built, so that transactions and notices from setting them up
    // are not counted as results of the test.
    m_sink.clear();
    m_channelVisual = m_displayReinit = m_modbusSettings = 0;
    // The handler keeps its selections from one case to the next, and some cases move them, for
    // example to setpoint 3, which does not exist. Writing them again makes the items of setpoint,
    // computed channel and Modbus channel 1 available to each case.
    QVERIFY(write(QStringLiteral("currentSetpointNum"), u(1)));
    QVERIFY(write(QStringLiteral("currentMathNum"), u(1)));
    QVERIFY(write(QStringLiteral("currentMbChannel"), u(1)));
}

void tst_slavehandlers::cleanup()
{
    // Objects already handed to deleteLater() go first, before the lists and the objects they may
    // refer to are taken away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    clearList(listFreq, mListFreq);
    clearList(listAnalogOut, mListAnalogOut);
    clearList(listMath, mListMath);
    clearList(listMbChannels, mListModbus);
    // Both locks are held across the call, modules before setpoints. Keep this order: two threads
    // that take the same pair in opposite orders can block each other for good.
    cRankedLocker a(&mListDev);
    cRankedLocker b(&mListUstvok);
    deleteRegistryObjects();
}

// Looks a value up by key at the moment of the call. The table is built once but holds functions,
// not values, so it follows the lists as init() rebuilds them. The entries that use at(0) need a
// list that is not empty; for lists that a test empties use the count, list or lastName keys.
QVariant tst_slavehandlers::probe(const QString& key)
{
    static const QHash<QString, std::function<QVariant()>> probes {
        { "sp1.name", [] { return QVariant(listUstavok.at(0)->name); } },
        { "sp1.channel",
            [] {
                return QVariant(channelOf(
                    listUstavok.at(0)->getChannelType(), listUstavok.at(0)->getChannelIndex()));
            } },
        { "module1.mode", [] { return QVariant(int(listDevice.at(0)->deviceMode.load())); } },
        { "sp1.typeFix", [] { return QVariant(int(listUstavok.at(0)->getTypeFix())); } },
        { "sp1.value", [] { return QVariant(listUstavok.at(0)->getValue()); } },
        { "sp1.hysteresis", [] { return QVariant(listUstavok.at(0)->getHysteresis()); } },
        { "sp1.relay", [] { return QVariant(listUstavok.at(0)->getNumRelay()); } },
        { "sp1.overMess", [] { return QVariant(listUstavok.at(0)->messOn); } },
        { "sp1.confirm", [] { return QVariant(listUstavok.at(0)->kvitir); } },
        { "sp1.timeFilter", [] { return QVariant(double(listUstavok.at(0)->getTimeUpdate())); } },
        { "sp.count", [] { return QVariant(listUstavok.size()); } },
        // The objects of a list, in order, by name and address.
        { "sp.list", [] { return QVariant(objectsOf(listUstavok)); } },
        { "math.list", [] { return QVariant(objectsOf(listMath)); } },
        { "mb.list", [] { return QVariant(objectsOf(listMbChannels)); } },
        { "sp.lastName",
            [] { return QVariant(listUstavok.isEmpty() ? QString() : listUstavok.last()->name); } },
        { "math1.name", [] { return QVariant(listMath.at(0)->name); } },
        { "math1.formula", [] { return QVariant(listMath.at(0)->GetMathString()); } },
        { "math1.x1", [] { return QVariant(listMath.at(0)->arguments.at(0)); } },
        { "math1.x2", [] { return QVariant(listMath.at(0)->arguments.at(1)); } },
        { "math1.period", [] { return QVariant(int(listMath.at(0)->updatePeriod)); } },
        { "math.count", [] { return QVariant(listMath.size()); } },
        { "mb1.type",
            [] {
                return QVariant(QStringLiteral("%1/%2")
                                    .arg(listMbChannels.at(0)->dataType)
                                    .arg(listMbChannels.at(0)->registerCount));
            } },
        { "mb1.enabled", [] { return QVariant(listMbChannels.at(0)->enabled.load()); } },
        { "mb1.device", [] { return QVariant(listMbChannels.at(0)->slaveAddress); } },
        { "mb.count", [] { return QVariant(listMbChannels.size()); } },
        { "ai1.signalType", [] { return QVariant(int(listAnalogIn.at(0)->signalType)); } },
        { "ai1.range",
            [] {
                const ChannelOptions* c = listAnalogIn.at(0);
                return QVariant(
                    QStringLiteral("%1/%2/%3").arg(c->diapason).arg(c->subDiapason).arg(c->scheme));
            } },
        { "ai1.name", [] { return QVariant(listAnalogIn.at(0)->name); } },
        { "ai2.name", [] { return QVariant(listAnalogIn.at(1)->name); } },
        { "ai1.low", [] { return QVariant(listAnalogIn.at(0)->lowerMeasLimit); } },
        { "ai1.period", [] { return QVariant(int(listAnalogIn.at(0)->updatePeriod)); } },
        { "ai1.counterName", [] { return QVariant(listAnalogIn.at(0)->getCounter().name); } },
        { "ai3.counterName", [] { return QVariant(listAnalogIn.at(2)->getCounter().name); } },
        { "ai3.counterReset", [] { return QVariant(listAnalogIn.at(2)->getCounter().resetTime); } },
        { "ai3.counterUnit", [] { return QVariant(listAnalogIn.at(2)->getCounter().delimiter); } },
        { "ai1.dempher", [] { return QVariant(listAnalogIn.at(0)->dempher); } },
        { "freq1.name", [] { return QVariant(listFreq.at(0)->name); } },
        { "freq1.impulse", [] { return QVariant(double(listFreq.at(0)->impulseDuration)); } },
        { "out1.source",
            [] {
                return QVariant(channelOf(
                    listAnalogOut.at(0)->getSourceType(), listAnalogOut.at(0)->getSourceIndex()));
            } },
        { "out1.range",
            [] {
                const analogOutput* o = listAnalogOut.at(0);
                return QVariant(QStringLiteral("%1/%2/%3")
                                    .arg(o->sourceLow)
                                    .arg(o->sourceHigh)
                                    .arg(o->sourceSpan));
            } },
        { "out1.on", [] { return QVariant(listAnalogOut.at(0)->outputOn); } },
        { "sys.display", [] { return QVariant(systemOptions.Display); } },
        { "sys.brightness", [] { return QVariant(systemOptions.Brightness); } },
        { "sys.baud", [] { return QVariant(systemOptions.Modbus.Baudrate); } },
        { "sys.addr", [] { return QVariant(int(systemOptions.Modbus.Addr)); } },
        { "sys.parity", [] { return QVariant(systemOptions.Modbus.Parity); } },
        { "sys.role", [] { return QVariant(systemOptions.TypeModbusRTU); } },
        { "sys.network",
            [] {
                const networkSettings& n = systemOptions.ethernet0;
                return QVariant(
                    QStringLiteral("%1 %2 %3 %4").arg(n.type).arg(n.address, n.mask, n.gateway));
            } },
    };
    const auto it = probes.constFind(key);
    // An unknown key gives a text that names it, so a typing error in a data row shows up in the
    // comparison instead of passing as an empty value.
    return it == probes.constEnd() ? QVariant(QStringLiteral("no probe ") + key) : (*it)();
}

void tst_slavehandlers::writes_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QVector<quint16>>("written");
    QTest::addColumn<int>("peer");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<int>("answer");

    // The peer goes in as an int, because the enum is not registered as a test data type; writes()
    // casts it back. Normal rows expect answer 0 even where the value is adjusted or has no
    // effect.
    auto row = [](const char* tag, const char* item, QVector<quint16> written, const char* probe,
                   QVariant expected, int peer = Expert, int answer = 0) {
        QTest::newRow(tag) << QString::fromLatin1(item) << written << peer
                           << QString::fromLatin1(probe) << expected << answer;
    };
    // A value the item does not take changes nothing and is answered as an
    // illegal value (3).
    auto refused
        = [&row](const char* tag, const char* item, QVector<quint16> written, const char* probe,
              QVariant kept, int peer = Expert) { row(tag, item, written, probe, kept, peer, 3); };
    // Setpoint 1 (watches analog input 3) is selected.
    row("setpoint name", "setpointIdentifikator", text("Котёл", 16), "sp1.name",
        QStringLiteral("Котёл"));
    // The twenty letters fit in the 16 registers, which hold 32 bytes. The cut is made by the
    // setpoint's own limit of 16 bytes, not by the width of the item.
    row("setpoint name cut at 16 bytes", "setpointIdentifikator", text("ABCDEFGHIJKLMNOPQRST", 16),
        "sp1.name", QStringLiteral("ABCDEFGHIJKLMNOP"));
    // On a write the low byte is the kind and the high byte the number, counted from 1: 2 * 256 +
    // 1 = 513 is kind 1, input 2, and is stored as TypeFreq with index 1.
    row("setpoint on frequency input 2", "setpointNumChan", u(2 * 256 + 1), "sp1.channel",
        channelOf(TypeFreq, 1));
    row("setpoint on analog input 3", "setpointNumChan", u(3 * 256 + 0), "sp1.channel",
        channelOf(TypeAnalog, 2));
    // An unknown kind and, in the next row, an input that does not exist are both taken with a
    // normal answer and leave the setpoint without a channel. The computed channel's x1 below
    // behaves otherwise: there a missing input is refused.
    row("setpoint on kind 5", "setpointNumChan", u(1 * 256 + 5), "sp1.channel",
        channelOf(TypeNone, -1));
    row("setpoint on a missing input", "setpointNumChan", u(9 * 256 + 0), "sp1.channel",
        channelOf(TypeNone, -1));
    row("setpoint below", "setpointTypeFix", u(1), "sp1.typeFix", 1);
    refused("setpoint mode 3", "setpointTypeFix", u(3), "sp1.typeFix", 0);
    row("setpoint level", "setpointValue", f(42.5f), "sp1.value", 42.5);
    row("setpoint hysteresis", "setpointHisteresis", f(1.5f), "sp1.hysteresis", 1.5);
    // The register counts relays from 1 and 0 means none; the object counts from 0 and uses -1. So
    // 1 is stored as 0, and 5, with only four relays in the list, ends as no relay instead of
    // being refused.
    row("setpoint relay 1", "setpointNumRelay", u(1), "sp1.relay", 0);
    row("setpoint relay 0", "setpointNumRelay", u(0), "sp1.relay", -1);
    row("setpoint relay beyond", "setpointNumRelay", u(5), "sp1.relay", -1);
    row("setpoint message", "setpointOverMess", text("Перегрев котла", 32), "sp1.overMess",
        QStringLiteral("Перегрев котла"));
    row("setpoint acknowledgement", "setpointUserConfirm", u(1), "sp1.confirm", true);
    row("setpoint delay", "setpointTimeFilter", f(2500), "sp1.timeFilter", 2500.0);
    // One step outside each end: 99 is below the shortest delay and 60001 above the longest. The
    // expected 100 is what a new setpoint starts with, so it also shows that the value was not
    // moved to the nearest limit.
    refused("setpoint delay 99", "setpointTimeFilter", f(99), "sp1.timeFilter", 100.0);
    refused("setpoint delay 60001", "setpointTimeFilter", f(60001), "sp1.timeFilter", 100.0);
    refused("setpoints 81", "totalSetpoint", u(81), "sp.count", 2);
    row("setpoints 5", "totalSetpoint", u(5), "sp.lastName", QStringLiteral("Limit 5"));
    row("setpoints 0", "totalSetpoint", u(0), "sp.count", 0);

    // Computed channel 1 (x1 = analog input 1) is selected.
    row("math name", "mathName", text("Расход", 8), "math1.name", QStringLiteral("Расход"));
    row("math formula", "mathFormula", text("x1*2+sin(x2)", 16), "math1.formula",
        QStringLiteral("x1*2+sin(x2)"));
    refused("math formula script", "mathFormula", text("this.quit()", 16), "math1.formula",
        QStringLiteral("x1 + x2 + x3 + x4"));
    refused("math formula broken", "mathFormula", text("x1*(2", 16), "math1.formula",
        QStringLiteral("x1 + x2 + x3 + x4"));
    // The number kept in the argument list is not the register value. Frequency input 2 is written
    // as 513 and kept as 26, and Modbus channel 1 of kind 7 is written as 263 and kept as 85.
    row("math x1 frequency input 2", "mathX1", u(2 * 256 + 1), "math1.x1", 26);
    row("math x1 none", "mathX1", u(0), "math1.x1", 0);
    refused("math x1 missing input", "mathX1", u(9 * 256 + 0), "math1.x1", 1);
    row("math x2 kind 7 is a Modbus channel", "mathX2", u(1 * 256 + 7), "math1.x2", 85);
    // Written in seconds, kept in milliseconds: 2.5 becomes 2500.
    row("math period", "mathPeriod", f(2.5f), "math1.period", 2500);
    refused("math channels 9", "totalMath", u(9), "math.count", 1);
    row("math channels 3", "totalMath", u(3), "math.count", 3);

    // Modbus channel 1 is selected.
    row("modbus type 4", "mbChannelType", u(4), "mb1.type", QStringLiteral("4/2"));
    // The type also sets how many registers the channel spans: one for type 1, two for type 4 and
    // four for type 6. The probe shows both, so a type stored without its width fails.
    row("modbus type 1", "mbChannelType", u(1), "mb1.type", QStringLiteral("1/1"));
    row("modbus type 6", "mbChannelType", u(6), "mb1.type", QStringLiteral("6/4"));
    row("modbus off", "mbChannelEnable", u(0), "mb1.enabled", false);
    row("modbus device", "mbChannelDevice", u(17), "mb1.device", 17);
    // Too many Modbus channels are cut down to 6 with a normal answer, whereas too many setpoints
    // or computed channels are refused with 3 and the list stays as it was.
    row("modbus channels 9", "totalMbChannels", u(9), "mb.count", 6);

    // Analog input 1 measures voltage; input 2 is off; input 3 counts.
    row("analog signal type", "analogInChan1SignalType", u(3), "ai1.signalType", 3);
    // The probe shows diapason, subDiapason and scheme. The low byte picks the entry and the high
    // byte the scheme, so 1 * 256 + 6 is entry 6 with scheme 1. Entry 0 gives diapason 3, which
    // shows that the code kept is looked up and not just copied.
    row("analog ±150 mV", "analogInChan1SensorTypeSchema", u(0), "ai1.range",
        QStringLiteral("3/0/0"));
    row("analog ±10 V", "analogInChan1SensorTypeSchema", u(1 * 256 + 6), "ai1.range",
        QStringLiteral("1/6/1"));
    row("analog 0-5 V", "analogInChan1SensorTypeSchema", u(4), "ai1.range",
        QStringLiteral("1/4/0"));
    refused("analog range 10", "analogInChan1SensorTypeSchema", u(10), "ai1.range",
        QStringLiteral("0/0/0"));
    refused("analog scheme 2", "analogInChan1SensorTypeSchema", u(2 * 256 + 4), "ai1.range",
        QStringLiteral("0/0/0"));
    // The item itself may be written at level 63; only this scheme code needs more. That is why
    // the answer is 3, for the value, and not 1, which a connection without a login gets.
    refused("analog scheme 48 at level 63", "analogInChan1SensorTypeSchema", u(48 * 256 + 4),
        "ai1.range", QStringLiteral("0/0/0"));
    row("analog name", "analogInChan1Name", text("Давление", 8), "ai1.name",
        QStringLiteral("Давление"));
    // An input that is off takes no settings, yet the master gets a normal answer. Only the
    // unchanged name tells the two cases apart.
    row("analog name of an input that is off", "analogInChan2Name", text("X", 8), "ai2.name",
        QStringLiteral("AI2"));
    row("analog low limit", "analogInChan1LowMeasureLim", f(-5), "ai1.low", -5.0);
    // 1.25 s would be 1250 ms, but 1200 is kept, so a master that reads the period back does not
    // get exactly what it wrote.
    row("analog period", "analogInChan1Period", f(1.25f), "ai1.period", 1200);
    row("counter name of a measuring input", "analogInChan1CounterName", text("Итог", 8),
        "ai1.counterName", QString());
    row("counter name", "analogInChan3CounterName", text("Итог", 8), "ai3.counterName",
        QStringLiteral("Итог"));
    // The hour is in the high byte and the minute in the low one: 6 * 256 + 30 = 1566 is 6:30.
    row("counter reset 6:30", "analogInChan3CounterResetTime", u(6 * 256 + 30), "ai3.counterReset",
        QTime(6, 30));
    row("counter unit 60 s", "analogInChan3CounterTimeDelta", u(60), "ai3.counterUnit", 60);

    row("frequency name", "freqChan1Name", text("Обороты", 8), "freq1.name",
        QStringLiteral("Обороты"));
    row("frequency impulse", "freqChan1ImpulseDuration", f(20), "freq1.impulse", 20.0);

    row("output source", "analogOutChan1Source", u(3 * 256 + 0), "out1.source",
        channelOf(TypeAnalog, 2));
    row("output source kind 6", "analogOutChan1Source", u(1 * 256 + 6), "out1.source",
        channelOf(TypeNone, -1));
    // The span follows the limits: with the lower one at 0 and the upper one set to 50 it becomes
    // 50. The probe lists all three, so a limit stored without a new span fails.
    row("output upper limit", "analogOutChan1HiLim", f(50), "out1.range",
        QStringLiteral("0/50/50"));
    row("output on", "analogOutChan1EnableGen", u(1), "out1.on", true);

    row("display 3", "displayMode", u(3), "sys.display", 3);
    row("display 7", "displayMode", u(7), "sys.display", 7);
    refused("display 8", "displayMode", u(8), "sys.display", 0);
    // Brightness is adjusted, not refused: 5 is raised to 10, 57 goes down to 50 and 250 is held
    // at 100.
    row("brightness 5", "brightness", u(5), "sys.brightness", 10);
    row("brightness 57", "brightness", u(57), "sys.brightness", 50);
    row("brightness 250", "brightness", u(250), "sys.brightness", 100);
    // A 32-bit value with the low word first: 115200 is 65536 + 49664, so the registers are 49664
    // and 1.
    row("baud rate 115200", "modbusRtuBaudrate", { 115200 & 0xFFFF, 115200 >> 16 }, "sys.baud",
        115200);
    // Line values outside the pages' rules leave the stored ones.
    refused("baud rate 4800 refused", "modbusRtuBaudrate", { 4800, 0 }, "sys.baud", 9600);
    row("slave address 5", "modbusSlaveAddress", u(5), "sys.addr", 5);
    refused("slave address 0 refused", "modbusSlaveAddress", u(0), "sys.addr", 17);
    refused("slave address 248 refused", "modbusSlaveAddress", u(248), "sys.addr", 17);
    // 261 is 256 + 5. If the value were cut to one byte before the check, it would pass as address
    // 5.
    refused("slave address 261 refused, not wrapped", "modbusSlaveAddress", u(261), "sys.addr", 17);
    row("parity 2", "modbusRtuParity", u(2), "sys.parity", 2);
    refused("parity 3 refused", "modbusRtuParity", u(3), "sys.parity", 0);
    // The role rows go over the factory connection and the others over the expert one.
    row("role 1", "modbusSlaveType", u(1), "sys.role", 1, Factory);
    refused("role 3", "modbusSlaveType", u(3), "sys.role", 2, Factory);
    // Two address bytes per register, the first in the low byte: 192 and 168, then 1 and 10. Mask
    // and gateway must stay as init() set them, and the leading 1 is the type for a static
    // address.
    row("static address", "ipAddress", { 192 + 168 * 256, 1 + 10 * 256 }, "sys.network",
        QStringLiteral("1 192.168.1.10 255.255.255.0 10.0.0.1"));
    // All zeros change only the type, to 0. The stored address stays, so it is still there when
    // the unit goes back to a static one.
    row("address 0 is DHCP", "ipAddress", { 0, 0 }, "sys.network",
        QStringLiteral("0 10.0.0.5 255.255.255.0 10.0.0.1"));
    // The item is named broadcast, but what it sets is the gateway, as the last field of the probe
    // shows.
    row("gateway", "broadcast", { 192 + 168 * 256, 1 + 254 * 256 }, "sys.network",
        QStringLiteral("1 10.0.0.5 255.255.255.0 192.168.1.254"));
}

void tst_slavehandlers::writes()
{
    QFETCH(QString, item);
    QFETCH(QVector<quint16>, written);
    QFETCH(int, peer);
    QFETCH(QString, probe);
    QFETCH(QVariant, expected);
    QFETCH(int, answer);
    // Analog input 1 starts at the first voltage range with scheme 0.
    listAnalogIn.at(0)->setSensorAndSchema(0, 0);
    // The answer is compared before the live value: a row that was not answered at all then fails
    // here with -1 and not with a puzzling value.
    QCOMPARE(answerTo(item, written, Peer(peer)), answer);
    QCOMPARE(tst_slavehandlers::probe(probe), expected);
}

void tst_slavehandlers::reads_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("setpoint");
    QTest::addColumn<QVector<quint16>>("expected");

    // A quiet NaN, 0x7FC00000, with the low word first. It is the answer for a channel that does
    // not exist, so a master can tell a missing channel from one that measures 0.
    const QVector<quint16> nan { 0x0000, 0x7FC0 };
    auto row = [](const char* tag, const char* item, QVector<quint16> expected, int setpoint = 1) {
        QTest::newRow(tag) << QString::fromLatin1(item) << setpoint << expected;
    };
    row("analog input 1", "analogInChan1", f(12.5f));
    row("analog input 4 does not exist", "analogInChan4", nan);
    row("status of an input that is off", "analogInChan2Status", u(0));
    row("status", "analogInChan1Status", u(0x0102));
    row("modbus channel 1", "modbusChan1Value", f(7));
    row("modbus channel 2 does not exist", "modbusChan2Value", nan);
    row("modbus channel status", "modbusChan1Status", u(0));
    row("computed channel 1", "mathChan1Value", f(0));
    row("computed channel 2 does not exist", "mathChan2Value", nan);
    // Reading turns the bytes round compared with writing: here the kind is in the high byte and
    // the number in the low one. Frequency input 2 reads as 1 * 256 + 2 = 258 but is written as 2
    // * 256 + 1 = 513.
    row("setpoint channel analog 3", "setpointNumChan", u(3));
    row("setpoint channel frequency 2", "setpointNumChan", u(258), 2);
    // 0xFFFF is -1 in 16 bits, the object's own mark for no relay; a write uses 0 for the same
    // thing.
    row("setpoint without relay", "setpointNumRelay", u(0xFFFF));
    row("setpoint name", "setpointIdentifikator", text("Limit 1", 16));
    row("setpoints", "totalSetpoint", u(2));
    row("selected setpoint", "currentSetpointNum", u(2), 2);
    // Setpoint 3 does not exist, since init() makes two. Selecting it is answered normally, but
    // the selection then reads 0, and the setpoint's items read as zeros.
    row("no setpoint selected", "currentSetpointNum", u(0), 3);
    row("nothing for no setpoint", "setpointIdentifikator", QVector<quint16>(16, 0), 3);
    row("math x1", "mathX1", u(1));
    row("math x2 none", "mathX2", u(0));
    row("math formula", "mathFormula", text("x1 + x2 + x3 + x4", 16));
    row("output generation off", "analogOutChan1Status", u(2));
    row("output above its range", "analogOutChan2Status", u(4));
    row("frequency input on", "freqChan1Status", u(1));
    row("module online", "module1Online", u(1));
    row("module offline", "module2Online", u(0));
    // Both modules have the serial number 0x00123456, sent with the low word first.
    row("module serial", "module1SerialNumber", { 0x3456, 0x0012 });
    row("module access 3", "module1AccessType", u(2));
    row("module mode", "module1Mode", u(1));
    row("offline module mode", "module2Mode", u(0));
    row("modules online", "countModules", u(1));
    row("software version", "softwareVersion", { 1 + 184 * 256, 0 });
    // Sent as characters and not as a number, the first one in the low byte: 123456 begins with
    // the bytes 1, 2, 3, 4.
    row("serial number text", "serialNumber", { '1' + '2' * 256, '3' + '4' * 256 });
    row("brightness", "brightness", u(80));
    row("address", "ipAddress", { 10 + 0 * 256, 0 + 5 * 256 });
    // Day in the low byte and month in the high byte of the first register, the year in the
    // second. The time in the next row starts with the seconds, in the high byte, then minutes low
    // and hours high: 10:20:30 is { 30 * 256, 20 + 10 * 256 }.
    row("date", "currentDate", { 15 + 256 * 3, 2024 });
    row("time", "currentTime", { 30 * 256, 20 + 10 * 256 });
    // The password item reads back as asterisks, two per register: 257 is 256 + 1, so multiplying
    // puts the same character into both bytes.
    row("password", "accessPass", QVector<quint16>(16, '*' * 257));
}

void tst_slavehandlers::reads()
{
    QFETCH(QString, item);
    QFETCH(int, setpoint);
    QVERIFY(write(QStringLiteral("currentSetpointNum"), u(quint16(setpoint))));
    const QVector<quint16> got = read(item);
    QTEST(got, "expected");
}

void tst_slavehandlers::outputWithoutSourceValue()
{
    // Output 2 (switched on) follows analog input 2, which is off: no value.
    cChannelLists::modifyAs<analogOutput>(TypeAnalogOut, 1, [](analogOutput& out) {
        out.setSourceLow(0);
        out.setSourceHigh(100);
        out.setSourceSpan(100);
        out.setSource(1, TypeAnalog);
    });
    // Called by hand, so that the output is worked out now from its new source and the test does
    // not depend on an update from elsewhere.
    listAnalogOut.at(1)->slotUpdate();
    // The low failure current, which a master reads as below the range.
    QCOMPARE(read(QStringLiteral("analogOutChan2")), f(3.2f));
    QCOMPARE(read(QStringLiteral("analogOutChan2Status")), u(3));
    cChannelLists::modifyAs<analogOutput>(
        TypeAnalogOut, 1, [](analogOutput& out) { out.setOutputOn(false); });
    // The source still has no value, yet the status changes from 3 to 2: being switched off wins
    // over being below the range.
    QCOMPARE(read(QStringLiteral("analogOutChan2Status")), u(2));
}

void tst_slavehandlers::formulaRefused()
{
    // Answered with an exception (the write fails), the formula stays.
    for (const char* formula : { "this.quit()", "x1*(2", "x10", "x1 > x2" }) {
        QVERIFY2(!write(QStringLiteral("mathFormula"), text(formula, 16)), formula);
        QCOMPARE(
            probe(QStringLiteral("math1.formula")), QVariant(QStringLiteral("x1 + x2 + x3 + x4")));
    }
}

void tst_slavehandlers::relayCoil()
{
    // Relay 2 is confirmed on; a write asks relay 1 to switch.
    ModbusPeer* master = m_expert.get();
    // The lambda fills this array on the helper thread. That works because spin() does not return
    // before the call is over.
    uint8_t bits[4] = {};
    QCOMPARE(spin([master, &bits] { return modbus_read_bits(master->context(), 0, 4, bits); }), 4);
    // The length is given because the expected bytes begin with a zero, at which a plain C string
    // would end. Only the second bit is set: the coils show the confirmed state.
    QCOMPARE(QByteArray(reinterpret_cast<char*>(bits), 4), QByteArray("\0\1\0\0", 4));
    QVERIFY(write(QStringLiteral("relayState1"), u(1)));
    QVERIFY(listRelays.at(0)->requestedState.load());
    // A relay that is not on a module is left alone.
    listRelays.at(2)->setEnable(false);
    // The write is answered normally although the relay is off; the proof that nothing happened is
    // that no request was noted.
    QVERIFY(write(QStringLiteral("relayState3"), u(1)));
    QVERIFY(!listRelays.at(2)->requestedState.load());
    QCOMPARE(spin([master, &bits] { return modbus_read_bits(master->context(), 2, 1, bits); }), 1);
    QCOMPARE(int(bits[0]), 0);
}

void tst_slavehandlers::listWritesWhileViewsHoldSetpoints()
{
    // Tiles of a view keep their setpoints; the list is cut and grown under them.
    wValueBar bar;
    bar.setChanType(TypeAnalog);
    bar.setChannel(listAnalogIn.at(2));
    // The bar keeps plain pointers to the setpoints, which is the point of the case: when the
    // network empties the list, the view has to let go of them before they are destroyed.
    for (Ustavka* u : qAsConst(listUstavok))
        bar.addUst(u);
    bar.ustStateChanged(true);
    QCOMPARE(bar.setpointLooks().size(), 2);

    QCOMPARE(answerTo(QStringLiteral("totalSetpoint"), u(81)), 3);
    QCOMPARE(listUstavok.size(), 2);
    QVERIFY(write(QStringLiteral("totalSetpoint"), u(0)));
    QCOMPARE(listUstavok.size(), 0);
    QTRY_COMPARE(bar.setpointLooks().size(), 0);
    // Called again once the setpoints are gone, so that a pointer still held by the bar would be
    // used here.
    bar.ustStateChanged(true);
    EventTurns::drain();
    // The selected setpoint is gone: its items serve nothing.
    QCOMPARE(read(QStringLiteral("setpointValue")), QVector<quint16>(2, 0));
    QVERIFY(write(QStringLiteral("setpointValue"), f(3)));
    // Exactly one notice: the cut to 0 raised it, while the refused 81 and the write to a setpoint
    // that is gone raised none.
    QCOMPARE(m_displayReinit, 1);

    QVERIFY(write(QStringLiteral("totalSetpoint"), u(3)));
    QCOMPARE(listUstavok.size(), 3);
    QCOMPARE(listUstavok.at(2)->name, QStringLiteral("Limit 3"));
    // The request comes in on the engine's side, but the new objects must belong to the GUI
    // thread, or their queued calls and timers would not be served by its loop.
    QVERIFY(listUstavok.at(0)->thread() == thread());
    QVERIFY(m_log->contains(QStringLiteral("Добавлена уставка через Modbus"), 1, 4));
    // The file has the new list.
    QJsonDocument doc;
    QCOMPARE(cFileManager::readFile(&doc, QStringLiteral("./appoptions.txt")), 0);
    QCOMPARE(doc.object().value(QStringLiteral("countUst")).toInt(), 3);
}

void tst_slavehandlers::listSizes()
{
    // A math channel removed under a setpoint and an output that use it.
    listUstavok.at(0)->setChannel(0, TypeMath);
    listAnalogOut.at(0)->setSource(0, TypeMath);
    // A guarded pointer turns null when its object is destroyed. The channel leaves the list at
    // once but is deleted in a later event loop turn, hence the plain check on the list and the
    // waiting one on the pointer.
    QPointer<cMathChannel> math = listMath.at(0);
    QVERIFY(write(QStringLiteral("totalMath"), u(0)));
    QCOMPARE(listMath.size(), 0);
    QTRY_VERIFY(math.isNull());
    QTRY_COMPARE_WITH_TIMEOUT(
        read(QStringLiteral("mathChan1Value")), QVector<quint16>({ 0x0000, 0x7FC0 }), 5000);
    QVERIFY(write(QStringLiteral("totalMath"), u(2)));
    QCOMPARE(listMath.size(), 2);
    QCOMPARE(listMath.at(1)->name, QStringLiteral("Math 2"));
    QVERIFY(listMath.at(1)->thread() == thread());
    QVERIFY(write(QStringLiteral("totalMbChannels"), u(0)));
    QCOMPARE(listMbChannels.size(), 0);
    QCOMPARE(read(QStringLiteral("modbusChan1Value")), QVector<quint16>({ 0x0000, 0x7FC0 }));
    QVERIFY(write(QStringLiteral("totalMbChannels"), u(2)));
    QCOMPARE(listMbChannels.at(1)->name, QStringLiteral("Modbus 2"));
    QCOMPARE(read(QStringLiteral("totalMbChannels")), u(2));
    // The selection is kept and serves again once its object exists.
    QCOMPARE(read(QStringLiteral("currentMbChannel")), u(1));
}

void tst_slavehandlers::settingsFilesAndSignals()
{
    QVERIFY(write(QStringLiteral("analogInChan1Name"), text("Датчик", 8)));
    QJsonDocument doc;
    QCOMPARE(cFileManager::readFile(&doc, QStringLiteral("./options.txt")), 0);
    QVERIFY(doc.toJson().contains("Датчик"));
    // Each notice is expected once per accepted write: the channel name raises this one, the
    // display mode the next, and the baud rate the one for the Modbus settings.
    QTRY_COMPARE(m_channelVisual, 1);

    QVERIFY(write(QStringLiteral("displayMode"), u(2)));
    QTRY_COMPARE(m_displayReinit, 1);
    QCOMPARE(cFileManager::readFile(&doc, QStringLiteral("./systemoptions.txt")), 0);
    QCOMPARE(doc.object().value(QStringLiteral("Display")).toInt(), 2);
    QVERIFY(write(QStringLiteral("modbusRtuBaudrate"), { 19200, 0 }));
    QTRY_COMPARE(m_modbusSettings, 1);
    // Values a setter refuses save nothing and tell nobody.
    QCOMPARE(answerTo(QStringLiteral("displayMode"), u(9)), 3);
    // A notice is posted before the answer: it would have run by now.
    EventTurns::drain();
    QCOMPARE(m_displayReinit, 1);

    QVERIFY(write(QStringLiteral("setpointValue"), f(77)));
    QCOMPARE(cFileManager::readFile(&doc, QStringLiteral("./appoptions.txt")), 0);
    QVERIFY(doc.toJson(QJsonDocument::Compact).contains("77"));

    // A file that cannot be written is logged and answered as a failure;
    // the object keeps the value the file holds.
    const QString name = listFreq.at(0)->name;
    QVERIFY(QFile::remove(QStringLiteral("./options.txt")));
    // A directory of the same name stands in the file's place, so the settings cannot be written
    // there whatever rights the test runs with.
    QVERIFY(QDir().mkdir(QStringLiteral("./options.txt")));
    // Kept in a variable and compared only after the directory is gone. A failing QCOMPARE leaves
    // the function at once and would leave the obstacle in place for the following tests.
    const int answer = answerTo(QStringLiteral("freqChan1Name"), text("F1", 8));
    QVERIFY(QDir().rmdir(QStringLiteral("./options.txt")));
    QCOMPARE(answer, 4);
    QCOMPARE(listFreq.at(0)->name, name);
    QVERIFY(m_log->contains(QStringLiteral("Ошибка записи в файл настроек./options.txt"), 8, 0));
}

void tst_slavehandlers::valuesNotTakenAreRefused_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<quint16>("value");
    QTest::addColumn<int>("peer");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QVariant>("kept");
    QTest::addColumn<int>("answer");
    auto row = [](const char* tag, const char* item, quint16 value, const char* probe,
                   QVariant kept, int answer = 3, int peer = Expert) {
        QTest::newRow(tag) << QString::fromLatin1(item) << value << peer
                           << QString::fromLatin1(probe) << kept << answer;
    };
    row("counter unit 0 s", "analogInChan3CounterTimeDelta", 0, "ai3.counterUnit", 60);
    row("counter reset 25:00", "analogInChan3CounterResetTime", 25 * 256, "ai3.counterReset",
        QTime(6, 30));
    row("counter reset 12:60", "analogInChan3CounterResetTime", 12 * 256 + 60, "ai3.counterReset",
        QTime(6, 30));
    row("display 8", "displayMode", 8, "sys.display", 0);
    row("display 9", "displayMode", 9, "sys.display", 0);
    row("role 3", "modbusSlaveType", 3, "sys.role", 2, 3, Factory);
    row("setpoint mode 3", "setpointTypeFix", 3, "sp1.typeFix", 0);
    row("setpoints 81", "totalSetpoint", 81, "sp.count", 2);
    row("math channels 9", "totalMath", 9, "math.count", 1);
    // The whole word 0x8001 is compared, not just the mode, so a refused write that touched the
    // upper bit would show as well.
    row("module mode 2", "module1Mode", 2, "module1.mode", 0x8001);
    // A value that is already so changes nothing and is taken.
    row("display already 0", "displayMode", 0, "sys.display", 0, 0);
    row("role already 2", "modbusSlaveType", 2, "sys.role", 2, 0, Factory);
    row("setpoints already 2", "totalSetpoint", 2, "sp.count", 2, 0);
    row("math channels already 1", "totalMath", 1, "math.count", 1, 0);
}

void tst_slavehandlers::valuesNotTakenAreRefused()
{
    QFETCH(QString, item);
    QFETCH(quint16, value);
    QFETCH(int, peer);
    QFETCH(QString, probe);
    QFETCH(QVariant, kept);
    QFETCH(int, answer);
    // Gives the counter of input 3 the values that its rows expect to be kept, 60 s and 6:30.
    // init() makes a new input for each row, so this is needed every time.
    QCOMPARE(answerTo(QStringLiteral("analogInChan3CounterTimeDelta"), u(60)), 0);
    QCOMPARE(answerTo(QStringLiteral("analogInChan3CounterResetTime"), u(6 * 256 + 30)), 0);
    // 03: illegal data value, and the object keeps what it had.
    QCOMPARE(answerTo(item, u(value), Peer(peer)), answer);
    QCOMPARE(tst_slavehandlers::probe(probe), kept);
    // The counter's read-back as well.
    if (item.startsWith(QLatin1String("analogInChan")))
        QCOMPARE(read(item), u(kept.type() == QVariant::Time ? 6 * 256 + 30 : 60));
}

void tst_slavehandlers::unsavedWritesFailAndAreUndone_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QVector<quint16>>("written");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QString>("logged");
    QTest::newRow("channel damping") << "analogInChan1Dempher" << u(7) << "./options.txt"
                                     << "ai1.dempher"
                                     << "Ошибка записи в файл настроек./options.txt";
    QTest::newRow("counter unit") << "analogInChan3CounterTimeDelta" << u(60) << "./options.txt"
                                  << "ai3.counterUnit"
                                  << "Ошибка записи в файл настроек./options.txt";
    QTest::newRow("display") << "displayMode" << u(2) << "./systemoptions.txt"
                             << "sys.display"
                             << "Ошибка записи в файл системных настроек./systemoptions.txt";
    QTest::newRow("network") << "ipAddress" << QVector<quint16> { 192 + 168 * 256, 1 + 10 * 256 }
                             << "./systemoptions.txt"
                             << "sys.network"
                             << "Ошибка записи в файл системных настроек./systemoptions.txt";
    // The value written must differ from the one init() leaves, because the test ends by checking
    // that the second, successful write did change the probe.
    QTest::newRow("setpoint") << "setpointValue" << f(77) << "./appoptions.txt"
                              << "sp1.value"
                              << "Ошибка записи в файл настроек приложения./appoptions.txt";
    // A resized list is put back: appended objects go, removed ones return.
    const char* app = "Ошибка записи в файл настроек приложения./appoptions.txt";
    // init() leaves two setpoints, one computed channel and one Modbus channel, so each list has
    // one row that makes it longer and one that empties it. Both directions are undone in
    // different ways and need their own row.
    QTest::newRow("setpoints 5") << "totalSetpoint" << u(5) << "./appoptions.txt"
                                 << "sp.list" << app;
    QTest::newRow("setpoints 0") << "totalSetpoint" << u(0) << "./appoptions.txt"
                                 << "sp.list" << app;
    QTest::newRow("math channels 3") << "totalMath" << u(3) << "./appoptions.txt"
                                     << "math.list" << app;
    QTest::newRow("math channels 0") << "totalMath" << u(0) << "./appoptions.txt"
                                     << "math.list" << app;
    QTest::newRow("modbus channels 6") << "totalMbChannels" << u(6) << "./appoptions.txt"
                                       << "mb.list" << app;
    QTest::newRow("modbus channels 0") << "totalMbChannels" << u(0) << "./appoptions.txt"
                                       << "mb.list" << app;
}

void tst_slavehandlers::unsavedWritesFailAndAreUndone()
{
    QFETCH(QString, item);
    QFETCH(QVector<quint16>, written);
    QFETCH(QString, file);
    QFETCH(QString, probe);
    QFETCH(QString, logged);
    // For the lists this includes the objects' addresses, so undoing must bring back the same
    // objects; pointers held elsewhere would otherwise be left hanging.
    const QVariant before = tst_slavehandlers::probe(probe);
    // The file cannot be replaced: the settings layer's rename fails, as on
    // a full disk.
    QFile::remove(file);
    QVERIFY(QDir().mkdir(file));
    // Only stored here. The directory must be removed before the first check that can leave the
    // function.
    const int answer = answerTo(item, written);
    QVERIFY(QDir().rmdir(file));
    // 04: slave device failure; the live setting is still what the file has.
    QCOMPARE(answer, 4);
    QCOMPARE(tst_slavehandlers::probe(probe), before);
    QVERIFY(m_log->contains(logged, 8, 0));
    // With the file writable again the same write is taken.
    QCOMPARE(answerTo(item, written), 0);
    QVERIFY(tst_slavehandlers::probe(probe) != before);
}

void tst_slavehandlers::serviceAccessFollowsTheLogin()
{
    // Picks the writes to the modules' access registers out of everything the sink noted. There is
    // one per module, online or not, so two mean that a login result has reached both.
    auto hashWrites = [this] { return m_sink.of(QStringLiteral("hashRoot")); };
    const quint16 answer = cDevice::accessAnswer(listDevice.at(0)->uniqueId);
    QVERIFY(login(Factory, factoryPass));
    QTRY_COMPARE(hashWrites().size(), 2);
    QCOMPARE(hashWrites().at(0).word(0), answer);
    m_sink.clear();
    // A wrong password closes the service access of every module.
    QVERIFY(write(QStringLiteral("accessPass"), ModbusPeer::textRegisters("0000", 16), Factory));
    QTRY_COMPARE_WITH_TIMEOUT(hashWrites().size(), 2, 10000);
    QCOMPARE(hashWrites().at(0).word(0), quint16(0));
    QCOMPARE(hashWrites().at(1).word(0), quint16(0));
    // The levels are kept apart: the wrong password takes this connection down to 0 while the
    // expert connection keeps 63.
    QTRY_COMPARE(read(QStringLiteral("accessType"), Factory), u(0));
    QCOMPARE(read(QStringLiteral("accessType"), Expert), u(63));
    // An expert login does not open it either.
    m_sink.clear();
    QVERIFY(login(Expert, expertPass));
    QTRY_COMPARE(hashWrites().size(), 2);
    QCOMPARE(hashWrites().at(0).word(0), quint16(0));
    // Puts back both logins from initTestCase(), because the connections serve the remaining tests
    // too. login() also waits out the refusals that follow the wrong password.
    QVERIFY(login(Factory, factoryPass));
    QVERIFY(login(Expert, expertPass));
}

void tst_slavehandlers::schemeCodesNeedFactoryLogin()
{
    listAnalogIn.at(0)->setSensorAndSchema(0, 0);
    const int port = m_rig->engine().listeningPort();
    // Held by pointer so that it can be closed in the middle of the test, while the second
    // connection stays open throughout.
    auto a = std::make_unique<ModbusPeer>(ModbusPeer::tcp(port));
    ModbusPeer b = ModbusPeer::tcp(port);
    QVERIFY(a->isConnected() && b.isConnected());
    a->setTimeoutMs(20000);
    b.setTimeoutMs(20000);
    ModbusPeer* pa = a.get();
    ModbusPeer* pb = &b;
    // Connection code 48 on input 1 (register 5001), range entry 2.
    const QByteArray scheme48("06 1389 3002");
    QVERIFY(login(*a, factoryPass));
    // A's factory login lends nothing to B, which has none.
    QCOMPARE(spin([pb, scheme48] { return pb->exceptionOf(scheme48); }), 1);
    QCOMPARE(spin([pb] { return pb->read(4, 300, 1); }), u(0));
    QCOMPARE(probe(QStringLiteral("ai1.range")), QVariant(QStringLiteral("0/0/0")));
    // Nor to the expert connection: the item is written, the code refused.
    QCOMPARE(answerTo(QStringLiteral("analogInChan1SensorTypeSchema"), u(48 * 256 + 2)), 3);
    QCOMPARE(probe(QStringLiteral("ai1.range")), QVariant(QStringLiteral("0/0/0")));
    // A's own write is accepted.
    QCOMPARE(spin([pa, scheme48] { return pa->exceptionOf(scheme48); }), 0);
    // The job of settle() for a connection that is not one of the two fixed ones: once this read
    // is answered, the write before it has been handled.
    spin([pa] { return pa->read(4, 6, 1); });
    QCOMPARE(probe(QStringLiteral("ai1.range")), QVariant(QStringLiteral("0/2/48")));
    QCOMPARE(spin([pa] { return pa->read(4, 300, 1); }), u(255));
    // A connection that closes loses its login.
    a.reset(new ModbusPeer(ModbusPeer::tcp(port)));
    // The old object is gone after reset(), so the plain pointer has to be fetched again before it
    // is used.
    pa = a.get();
    QVERIFY(pa->isConnected());
    QCOMPARE(spin([pa] { return pa->read(4, 300, 1); }), u(0));
    QCOMPARE(spin([pa, scheme48] { return pa->exceptionOf(scheme48); }), 1);
}

void tst_slavehandlers::sensorCodes_data()
{
    QTest::addColumn<int>("signalType");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("code"); // -1: nothing changes
    // These are the codes kept in diapason. For entries 5 and 6 they are 1, while
    // cAnalogRangeTables::rangeCode() gives 2 in voltageRangeTable(), so one list cannot stand in
    // for the other.
    const int voltage[] = { 3, 3, 0, 0, 1, 1, 1, 2 };
    for (int s = 0; s < 8; ++s)
        QTest::addRow("voltage %d", s) << 2 << s << voltage[s];
    // Entries 8 and 9 have no voltage range of their own but are still taken, with code 0; only
    // entry 10 is refused. Thermocouple 9 and current 3 end at code 0 in the same way.
    QTest::newRow("voltage 8") << 2 << 8 << 0;
    QTest::newRow("voltage 9") << 2 << 9 << 0;
    QTest::newRow("voltage 10") << 2 << 10 << -1;
    QTest::newRow("thermocouple 0") << 3 << 0 << 0;
    QTest::newRow("thermocouple 4") << 3 << 4 << 4;
    QTest::newRow("thermocouple 8") << 3 << 8 << 8;
    QTest::newRow("thermocouple 9") << 3 << 9 << 0;
    QTest::newRow("resistance 1") << 4 << 1 << 1;
    QTest::newRow("resistance 9") << 4 << 9 << 9;
    QTest::newRow("resistance 10") << 4 << 10 << -1;
    QTest::newRow("current 0") << 1 << 0 << 0;
    QTest::newRow("current 2") << 1 << 2 << 2;
    QTest::newRow("current 3") << 1 << 3 << 0;
    QTest::newRow("type 5") << 5 << 2 << 0;
}

void tst_slavehandlers::sensorCodes()
{
    QFETCH(int, signalType);
    QFETCH(int, index);
    QFETCH(int, code);
    // Starting from a value that is in none of the rows separates a code that was written from one
    // that was merely left alone, above all for the many rows that expect 0.
    const int before = 6; // a code no row expects
    {
        cRankedLocker locker(&mListAnalogIn);
        listAnalogIn.at(0)->signalType = signalType;
        listAnalogIn.at(0)->setSensorAndSchema(before, 0);
    }
    // A range entry beyond the table is an illegal value (3).
    QCOMPARE(answerTo(QStringLiteral("analogInChan1SensorTypeSchema"), u(quint16(index))),
        code < 0 ? 3 : 0);
    QCOMPARE(listAnalogIn.at(0)->diapason, code < 0 ? before : code);
}

void tst_slavehandlers::dateAndTime_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QVector<quint16>>("written");
    QTest::addColumn<QStringList>("commands");

    // The clock reads 2026-03-15 10:20:30 UTC: a date keeps its time of day,
    // a time its date.
    const QStringList none;
    // The argument of date is month, day, hour, minute, year and seconds: 03 15 10 20 2024 .30.
    // The date comes from the registers, with 0x07E8 = 2024, and 10:20:30 from the clock. The
    // second command carries the new time over to the hardware clock.
    QTest::newRow("2024-3-15") << QStringLiteral("currentDate")
                               << QVector<quint16> { 15 + 3 * 256, 0x07E8 }
                               << QStringList { "date -u 031510202024.30", "hwclock -w" };
    QTest::newRow("month 13") << QStringLiteral("currentDate")
                              << QVector<quint16> { 15 + 13 * 256, 0x07E8 } << none;
    QTest::newRow("day 0") << QStringLiteral("currentDate")
                           << QVector<quint16> { 0 + 3 * 256, 0x07E8 } << none;
    // Each byte is within its range here, yet there is no such day, so day and month have to be
    // checked together.
    QTest::newRow("30 February") << QStringLiteral("currentDate")
                                 << QVector<quint16> { 30 + 2 * 256, 0x07E8 } << none;
    // Seconds are in the high byte of the first register, minutes and hours in the second:
    // 03:04:05. The date in the command is that of the clock, 15 March 2026.
    QTest::newRow("3:04:05") << QStringLiteral("currentTime")
                             << QVector<quint16> { 5 * 256, 4 + 3 * 256 }
                             << QStringList { "date -u 031503042026.05", "hwclock -w" };
    QTest::newRow("hour 24") << QStringLiteral("currentTime")
                             << QVector<quint16> { 5 * 256, 4 + 24 * 256 } << none;
    QTest::newRow("minute 60") << QStringLiteral("currentTime")
                               << QVector<quint16> { 5 * 256, 60 + 3 * 256 } << none;
    QTest::newRow("second 255") << QStringLiteral("currentTime")
                                << QVector<quint16> { 255 * 256, 4 + 3 * 256 } << none;
}

namespace {

// Takes the length of the record from before the action, so commands of earlier tests are left
// out.
QStringList clockCommandsSince(int first)
{
    // Only the clock tools: the event log's 1 s flush records its "sync"
    // whenever the GUI thread gets to it, which on a loaded machine can fall
    // inside any case.
    QStringList got;
    for (const QString& c : cCommandRunner::recorded().mid(first))
        if (c.startsWith(QLatin1String("date ")) || c.startsWith(QLatin1String("hwclock")))
            got << c;
    return got;
}

} // namespace

void tst_slavehandlers::dateAndTime()
{
    QFETCH(QString, item);
    QFETCH(QVector<quint16>, written);
    QFETCH(QStringList, commands);
    const QDateTime before = m_clock->now();
    m_clock->set(QDateTime(QDate(2026, 3, 15), QTime(10, 20, 30), Qt::UTC));
    const int first = cCommandRunner::recorded().size();
    // Bytes that name no date or time are an illegal value (3).
    QCOMPARE(answerTo(item, written), commands.isEmpty() ? 3 : 0);
    // Needed for the rows that expect no commands: waiting for an empty list succeeds at once, so
    // a command that was wrongly queued must get the chance to run before the comparison.
    QCoreApplication::processEvents();
    QTRY_COMPARE(clockCommandsSince(first), commands);
    // The clock is shared by the whole run, so the time it had before is put back.
    m_clock->set(before);
}

// The clock tools run from the GUI thread: the engine answers its masters
// without waiting for them.
void tst_slavehandlers::clockCommandsLeaveTheEngineFree()
{
    const int first = cCommandRunner::recorded().size();
    const tExtLookupRegisters* e = entry(QStringLiteral("currentTime"));
    QVERIFY(e);
    ModbusPeer* master = &peer(Expert);
    const int address = e->address;
    // This thread serves nothing while the master writes and reads again.
    auto done = std::async(std::launch::async, [master, address] {
        return master->write(address, { 5 * 256, 4 + 3 * 256 })
            && master->read(4, 6, 1).size() == 1;
    });
    QVERIFY(done.get());
    // Still nothing, because the commands are queued for this thread, which has been blocked in
    // get(). The next line lets events run, and then both appear.
    QCOMPARE(clockCommandsSince(first), QStringList());
    QTRY_COMPARE(clockCommandsSince(first).size(), 2);
}

void tst_slavehandlers::networkWriteIsApplied()
{
    cIpController controller(QStringLiteral("eth0"));
    // Lets the controller finish what it starts by itself, so that its first commands do not land
    // behind the mark taken below.
    QVERIFY(controller.waitForIdle(30000));
    ethernet = &controller;
    const int before = cCommandRunner::recorded().size();
    QVERIFY(write(QStringLiteral("ipAddress"), { 192 + 168 * 256, 1 + 10 * 256 }));
    QVERIFY(controller.waitForIdle(30000));
    // The controller is a local object, so the global pointer is cleared before it goes out of
    // scope.
    ethernet = nullptr;
    const QStringList commands = cCommandRunner::recorded().mid(before);
    QVERIFY2(commands.contains(QStringLiteral("ifconfig eth0 192.168.1.10 netmask 255.255.255.0 "
                                              "broadcast 192.168.1.255")),
        qPrintable(commands.join(QLatin1Char('|'))));
}

void tst_slavehandlers::voltageRangeTable()
{
    // The eight voltage ranges and the codes their board reads.
    const QStringList names { "±150 мВ", "±300 мВ", "0-1   В", "±1    В", "0-5   В", "0-10  В",
        "±10   В", "±30   В" };
    QCOMPARE(cAnalogRangeTables::voltageNames(), names);
    const int codes[] = { 3, 3, 0, 0, 1, 2, 2, 2 };
    for (int i = 0; i < 8; ++i)
        QCOMPARE(cAnalogRangeTables::rangeCode(2, i), codes[i]);
    // -1 marks an entry beyond the eight voltage ranges, so callers can tell it from code 0, which
    // is a valid one.
    QCOMPARE(cAnalogRangeTables::rangeCode(2, 8), -1);
    QCOMPARE(cAnalogRangeTables::thermocouple(4)->name, "Тип А1");
    QCOMPARE(cAnalogRangeTables::resistance(9)->name, "Pt1000");
    QCOMPARE(cAnalogRangeTables::getIndexTablePrecisions(7), 0);
    QCOMPARE(cAnalogRangeTables::getIndexTablePrecisions(3), 3);
}

void tst_slavehandlers::steelTechnology_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QVector<quint16>>("written");
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("expected");

    QTest::newRow("low temperature 1700")
        << QStringLiteral("steelChan1LowTemp") << f(1700) << QStringLiteral("LowTemp") << 1700.0;
    // 1700 is taken and 1700.5 is not, so the limit itself is still allowed. A refused value
    // leaves the 1000 that the test sets beforehand; the NaN row expects the same.
    QTest::newRow("low temperature 1700.5")
        << QStringLiteral("steelChan1LowTemp") << f(1700.5f) << QStringLiteral("LowTemp") << 1000.0;
    QTest::newRow("low temperature NaN")
        << QStringLiteral("steelChan1LowTemp") << QVector<quint16> { 0, 0x7FC0 }
        << QStringLiteral("LowTemp") << 1000.0;
    QTest::newRow("thermocouple 3")
        << QStringLiteral("steelChan1TypeTC") << u(3) << QStringLiteral("TermoCouple") << 3.0;
    QTest::newRow("thermocouple 2")
        << QStringLiteral("steelChan1TypeTC") << u(2) << QStringLiteral("TermoCouple") << 0.0;
    QTest::newRow("time 0.5") << QStringLiteral("steelChan1TimeSquareEDS") << f(0.5f)
                              << QStringLiteral("TimeSquareEDS") << 0.5;
    // Only the first of the two objects is enabled, so a value that would be fine for input 1 must
    // not reach input 2.
    QTest::newRow("second input off")
        << QStringLiteral("steelChan2LowTemp") << f(1500) << QStringLiteral("LowTemp2") << 1000.0;
}

void tst_slavehandlers::steelTechnology()
{
    QFETCH(QString, item);
    QFETCH(QVector<quint16>, written);
    QFETCH(QString, field);
    // A handler of the steel edition, called as its engine would.
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.TypeRavelstock = 1;
    }
    // Built while the option says steel, which settles its set of items. The option is set back
    // right afterwards, because the running engine shares it; the two checks below confirm that
    // this handler kept the steel items.
    ModbusSlaveWorker handler;
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.TypeRavelstock = 0;
    }
    QVERIFY(handler.servesWrite(QStringLiteral("steelChan1LowTemp")));
    QVERIFY(!handler.servesRead(QStringLiteral("analogInChan1")));
    // The technology array is global, so both entries are copied here and written back at the end.
    const typeSteelTech saved[2] = { steelTech[0], steelTech[1] };
    typeSteelTech* tech = steelTech;
    tech[0].LowTemp = tech[1].LowTemp = 1000;
    tech[0].TermoCouple = 0;
    tech[0].TimeSquareEDS = 1;
    {
        cRankedLocker locker(&mListSteel);
        for (int i = 0; i < 2; ++i) {
            auto* s = new cSteel();
            s->technology = &tech[i];
            s->SetEnable(i == 0);
            listSteel.append(s);
        }
    }
    tModbusBuffer buffer {};
    for (int i = 0; i < written.size(); ++i) {
        // Does the engine's work by hand: two bytes per register, the low one first. 1700.0 is
        // 0x44D48000, sent as { 0x8000, 0x44D4 }, and lies in the buffer as 00 80 D4 44.
        buffer.data[2 * i] = uint8_t(written.at(i) & 0xFF);
        buffer.data[2 * i + 1] = uint8_t(written.at(i) >> 8);
    }
    handler.slotFromExtModbus(item, buffer);
    const double got = field == "LowTemp" ? tech[0].LowTemp
        : field == "LowTemp2"             ? tech[1].LowTemp
        : field == "TermoCouple"          ? tech[0].TermoCouple
                                          : tech[0].TimeSquareEDS;
    QTEST(got, "expected");
    // The value reads back from the technology.
    QSignalSpy values(&handler, &ModbusSlaveWorker::signalToExtModbus);
    // The second list gives the size of each item in bytes. The handler answers with one signal
    // whose second argument is the filled buffer.
    handler.slotUpdateExtIntefaceData({ QStringLiteral("steelChan1LowTemp") }, { 4 });
    QCOMPARE(values.size(), 1);
    float low;
    memcpy(&low, values.at(0).at(1).value<tModbusBuffer>().data, 4);
    QCOMPARE(double(low), double(tech[0].LowTemp));
    cRankedLocker locker(&mListSteel);
    qDeleteAll(listSteel);
    listSteel.clear();
    steelTech[0] = saved[0];
    steelTech[1] = saved[1];
}

void tst_slavehandlers::steelResults()
{
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.TypeRavelstock = 1;
    }
    ModbusSlaveWorker handler;
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.TypeRavelstock = 0;
    }
    // A static counter shared by all objects of the class; it is set to 0 before and after, so
    // this case neither depends on steelTechnology() nor affects later ones.
    cSteel::countSteel = 0;
    {
        cRankedLocker locker(&mListSteel);
        auto* s = new cSteel();
        s->SetEnable(true);
        s->tempSquare = 1598.5f;
        s->steelStatus = 8;
        s->tempArray[33] = 1555.25f;
        listSteel.append(s);
    }
    // The results of the last measurement, as the master reads them.
    QSignalSpy values(&handler, &ModbusSlaveWorker::signalToExtModbus);
    // Four items in one request are packed without gaps in the order asked: 4, 2, 4 and 128 bytes
    // put them at offsets 0, 4, 6 and 10, where the checks below look for them.
    handler.slotUpdateExtIntefaceData(
        { QStringLiteral("steelChan1TempSquare"), QStringLiteral("steelChan1Status"),
            QStringLiteral("steelChan1Carbon"), QStringLiteral("steelChan1TEMParray1") },
        { 4, 2, 4, 128 });
    QCOMPARE(values.size(), 1);
    const tModbusBuffer b = values.at(0).at(1).value<tModbusBuffer>();
    float v;
    memcpy(&v, b.data, 4);
    QCOMPARE(v, 1598.5f);
    QCOMPARE(int(b.data[4] | (b.data[5] << 8)), 8);
    memcpy(&v, b.data + 6, 4);
    QVERIFY(std::isnan(v)); // no carbon value yet
    // A block of 128 bytes holds 32 floats, so block 1 starts at point 32. Point 33 is its second
    // float, 4 bytes after the block's start at 10.
    memcpy(&v, b.data + 10 + 4, 4); // point 33 = block 1, point 1
    QCOMPARE(v, 1555.25f);
    cRankedLocker locker(&mListSteel);
    qDeleteAll(listSteel);
    listSteel.clear();
    cSteel::countSteel = 0;
}

void tst_slavehandlers::writeWaitsWhileTheMenuHoldsTheSettings()
{
    ModbusSlaveWorker handler;
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.Arrows = false;
    }
    const auto arrows = [] {
        cRankedLocker locker(&mSysOpt);
        return systemOptions.Arrows;
    };
    tModbusBuffer buffer {};
    buffer.data[0] = 1;
    // The hold is taken before the thread starts, so the write is sure to meet it. Taken later,
    // the write could slip through first and the case would prove nothing.
    cSettingsHold::instance()->hold();
    std::unique_ptr<QThread> engine(QThread::create([&handler, buffer] {
        handler.slotFromExtModbus(QStringLiteral("displayArrows"), buffer);
    }));
    engine->start();
    // Parked while the hold lasts.
    QVERIFY(!engine->wait(300));
    QVERIFY(!arrows());
    cSettingsHold::instance()->release();
    // After the release the parked write goes on by itself, without being sent again; the option
    // then shows that it was delayed and not dropped.
    QVERIFY(engine->wait(10000));
    QVERIFY(arrows());
    cRankedLocker locker(&mSysOpt);
    systemOptions.Arrows = false;
}

QTEST_MAIN(tst_slavehandlers)
#include "tst_slavehandlers.moc"
