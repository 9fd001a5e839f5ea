/*
 * Checks the page that sends single Modbus writes, from the rules of its form to the bytes on a
 * serial line. The form tests drive the boxes through Page and read back lastSent(), the signals
 * and the result box, feeding replies in by hand. The line tests join two ends of a pty pair: a
 * write goes from the page to ext_modbus_master in a QThread, over the pty to RtuServer in a
 * std::thread, and the answer comes back to open the result box. Role, line settings and login are
 * globals, so init() and cleanup() save or reset them around every test, and the line must stand
 * before a page is made on it.
 */
#include "Access/cExpertAccess.h"
#include "Access/cPermissionPrompt.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "Drivers/ext_modbus_master.h"
#include "GUI/SendModbusTransactionWidget.h"
#include "GUI/dMenu.h"
#include "GUI/kvitirovanie.h"
#include "support/AccessRegistry.h"
#include "support/PageRecorder.h"
#include "support/QueuedSpy.h"
#include "support/SocatPty.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QThread>
#include <QtTest>

#include <modbus.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// A libmodbus RTU server for one slave on one end of a pty pair, in a thread
// of its own: keeps every request it read (the whole frame, check included)
// and answers it from its image, or with an exception while one is set.
class RtuServer
{
public:
    // A failure at any step returns before the thread is started, which isRunning() then reports;
    // the destructor frees whatever was made up to that point.
    RtuServer(const QString& device, int slave)
    {
        // The line format has to agree with what MasterLine::start() sets for the master, 9600
        // baud without parity. The mapping has 100 coils and 100 holding registers and no inputs,
        // so the accessors below, which check no range, take addresses 0 to 99.
        m_ctx = modbus_new_rtu(device.toLocal8Bit().constData(), 9600, 'N', 8, 2);
        m_map = modbus_mapping_new(100, 0, 100, 0);
        if (!m_ctx || !m_map)
            return;
        modbus_set_slave(m_ctx, slave);
        if (modbus_connect(m_ctx) != 0)
            return;
        // modbus_receive() gives up after 50 ms without a request, so loop() gets to look at
        // m_stop. Without this it could wait for a request forever and the join in the destructor
        // would hang.
        modbus_set_indication_timeout(m_ctx, 0, 50000);
        // Started last, since loop() uses the context and the mapping from its first pass on.
        m_thread = std::thread([this] { loop(); });
    }
    ~RtuServer()
    {
        // The thread must have ended before the context and the mapping are freed, because loop()
        // works on both.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_ctx) {
            modbus_close(m_ctx);
            modbus_free(m_ctx);
        }
        if (m_map)
            modbus_mapping_free(m_map);
    }
    // True from the start of the thread until the destructor joins it; it does not tell whether a
    // request was read.
    bool isRunning() const { return m_thread.joinable(); }
    // Holds for every request answered from now on; 0 goes back to normal replies. Being atomic,
    // it needs no lock.
    void setException(int code) { m_exception = code; }
    QList<QByteArray> requests()
    {
        QMutexLocker lock(&m_mutex);
        // A copy of its own: a shared one would be read here while the
        // server's thread appends to it (it does not see the share).
        QList<QByteArray> copy = m_requests;
        copy.detach();
        return copy;
    }
    // loop() keeps the mutex from storing a request until its reply is sent, so a caller sees the
    // image either before a write or after it, not halfway through.
    QList<int> registers(int addr, int count)
    {
        QMutexLocker lock(&m_mutex);
        QList<int> out;
        for (int i = 0; i < count; ++i)
            out << m_map->tab_registers[addr + i];
        return out;
    }
    QList<int> coils(int addr, int count)
    {
        QMutexLocker lock(&m_mutex);
        QList<int> out;
        for (int i = 0; i < count; ++i)
            out << m_map->tab_bits[addr + i];
        return out;
    }
    void setCoil(int addr, int value)
    {
        QMutexLocker lock(&m_mutex);
        m_map->tab_bits[addr] = quint8(value);
    }

private:
    void loop()
    {
        // The largest RTU frame: modbus_receive() is given no buffer size and relies on this much
        // room.
        uint8_t req[MODBUS_RTU_MAX_ADU_LENGTH];
        while (!m_stop) {
            // -1 is a timeout or an error and 0 a request for another slave; neither is stored or
            // answered.
            const int rc = modbus_receive(m_ctx, req);
            if (rc <= 0)
                continue;
            // Locked only after the receive, so the test's thread is not held up while the line is
            // idle.
            QMutexLocker lock(&m_mutex);
            // rc counts the two check bytes too, which is why the comparisons allow for two bytes
            // more than the expected request.
            m_requests << QByteArray(reinterpret_cast<const char*>(req), rc);
            if (m_exception)
                modbus_reply_exception(m_ctx, req, m_exception);
            else
                modbus_reply(m_ctx, req, rc, m_map);
        }
    }

    modbus_t* m_ctx = nullptr;
    modbus_mapping_t* m_map = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_exception { 0 };
    // Guards m_requests and the contents of m_map, which both threads touch.
    QMutex m_mutex;
    QList<QByteArray> m_requests;
};

struct Page
{
    SendModbusTransactionWidget w;

    QComboBox* function() { return w.findChild<QComboBox*>("comboFunction"); }
    QComboBox* type() { return w.findChild<QComboBox*>("comboDataType"); }
    QSpinBox* box(const char* name) { return w.findChild<QSpinBox*>(name); }
    QDoubleSpinBox* real() { return w.findChild<QDoubleSpinBox*>("transaction_float"); }
    // The tests do not show the page itself, so isVisible() would be false for every child;
    // isHidden() reports what the form rules did to this one.
    bool shown(const char* name) { return !w.findChild<QWidget*>(name)->isHidden(); }
    void send() { w.findChild<QPushButton*>("bApplyModbusSetting")->click(); }
    QStringList types()
    {
        QStringList t;
        for (int i = 0; i < type()->count(); ++i)
            t << type()->itemText(i);
        return t;
    }
};

} // namespace

class tst_sendmodbus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formStartsAtFunction05();
    void functionAndTypeRules();
    void repliesMatchedToTheRequest();
    void refusedRightSendsNothing();
    void menuHostsThePage();
    void writesOverTheLine_data();
    void writesOverTheLine();
    void twoSendsTwoMessages();

private:
    int m_role = 0;
    modbusMasterSettings m_line;
};

// Runs before every test function and again before each data row, so one row's role and line
// settings do not reach the next.
void tst_sendmodbus::init()
{
    m_role = systemOptions.TypeModbusRTU;
    m_line = systemOptions.ModbusMaster;
    testAccess()->addPasswords({});
    // With this login a send goes through without a prompt being installed;
    // refusedRightSendsNothing() replaces it.
    testAccess()->setPanelLogin({ QStringLiteral("factory"), 255 });
}

void tst_sendmodbus::cleanup()
{
    // The prompt installed by refusedRightSendsNothing() is a local of that test and is gone by
    // now, so its pointer is dropped here, also after a failed check.
    cPermissionPrompt::install(nullptr);
    testAccess()->setPanelLogin({ cExpertAccess::ordinaryName(), 0 });
    systemOptions.TypeModbusRTU = m_role;
    systemOptions.ModbusMaster = m_line;
}

void tst_sendmodbus::formStartsAtFunction05()
{
    Page p;
    QCOMPARE(p.w.objectName(), QStringLiteral("SendModbusTransactionWidget"));
    QCOMPARE(p.function()->count(), 4);
    QCOMPARE(p.function()->itemText(0), QStringLiteral("05 Регистр флагов"));
    QCOMPARE(p.function()->itemText(3), QStringLiteral("16 Несколько регистров"));
    // The list index is not the function code: 0 stands for 05, 1 for 06, 2 for 15 and 3 for 16.
    QCOMPARE(p.function()->currentIndex(), 0);
    QCOMPARE(p.types(), QStringList({ "Short", "Word" }));
    QCOMPARE(p.box("countRegisterChModbus")->value(), 1);
    QVERIFY(!p.shown("countRegisterChModbus"));
    QVERIFY(!p.shown("label_count"));
    QVERIFY(!p.shown("transaction_float"));
    QVERIFY(p.shown("transaction"));
    QCOMPARE(p.box("addressChModbus")->minimum(), 1);
    QCOMPARE(p.box("addressChModbus")->maximum(), 247);
    QCOMPARE(p.box("addressFirst")->maximum(), 65535);
    QCOMPARE(p.box("countRegisterChModbus")->maximum(), 8);
    // Whole values end at 247, which is why the data rows below stay at or under it.
    QCOMPARE(p.box("transaction")->maximum(), 247);
    QCOMPARE(p.real()->maximum(), 99.99);
    QCOMPARE(p.real()->decimals(), 2);
    QCOMPARE(
        p.w.findChild<QLabel*>("label_count")->text(), QStringLiteral("КОЛИЧЕСТВО  РЕГИСТРОВ"));
    // The result box has no parent.
    QVERIFY(p.w.resultDialog());
    QVERIFY(!p.w.resultDialog()->parent());
}

// Checks how function and type set the count: 1 register for Word, 2 for DWord and Float, 4 for
// Int64 and Double. From Float on each type needs another count than the one before it, so a value
// left over from the last step would show.
void tst_sendmodbus::functionAndTypeRules()
{
    Page p;
    p.function()->setCurrentIndex(3);
    QVERIFY(p.shown("countRegisterChModbus"));
    QCOMPARE(p.types().size(), 7);
    p.type()->setCurrentIndex(1); // Word
    QCOMPARE(p.box("countRegisterChModbus")->value(), 1);
    p.type()->setCurrentIndex(4); // Float
    QCOMPARE(p.box("countRegisterChModbus")->value(), 2);
    QVERIFY(p.shown("transaction_float"));
    QVERIFY(p.shown("label_float"));
    QVERIFY(!p.shown("transaction"));
    QVERIFY(!p.shown("label_int"));
    p.type()->setCurrentIndex(5); // Int64
    QCOMPARE(p.box("countRegisterChModbus")->value(), 4);
    QVERIFY(p.shown("transaction"));
    p.type()->setCurrentIndex(2); // DWord
    QCOMPARE(p.box("countRegisterChModbus")->value(), 2);
    p.type()->setCurrentIndex(6); // Double
    QCOMPARE(p.box("countRegisterChModbus")->value(), 4);
    // From 16 to 06: no count row, two types, "Short", count 1.
    p.function()->setCurrentIndex(1);
    QVERIFY(!p.shown("countRegisterChModbus"));
    QCOMPARE(p.types(), QStringList({ "Short", "Word" }));
    QCOMPARE(p.type()->currentIndex(), 0);
    QCOMPARE(p.box("countRegisterChModbus")->value(), 1);
    QVERIFY(p.shown("transaction"));
    // A count set by hand to 0 is sent as 0.
    p.function()->setCurrentIndex(3);
    // Choosing a type rewrites the count, so a count set by hand has to come after the type.
    p.box("countRegisterChModbus")->setValue(0);
    p.send();
    QCOMPARE(int(p.w.lastSent().num), 0);
    QCOMPARE(int(p.w.lastSent().func), 16);
}

// Plays the master by calling getTransSendModbus() directly. A reply counts only if it equals the
// last sent packet apart from its result, where 1 means success and -1 failure.
void tst_sendmodbus::repliesMatchedToTheRequest()
{
    Page p;
    QSignalSpy sent(&p.w, &SendModbusTransactionWidget::sendTrans);
    QSignalSpy good(&p.w, &SendModbusTransactionWidget::success);
    QSignalSpy bad(&p.w, &SendModbusTransactionWidget::badRequest);
    // Nothing sent yet: not even an equal-looking write matches the start values.
    ExtMBPacket reply;
    reply.result = 1;
    p.w.getTransSendModbus(reply);
    p.box("addressChModbus")->setValue(9);
    p.function()->setCurrentIndex(1);
    p.box("addressFirst")->setValue(40);
    p.send();
    QCOMPARE(sent.count(), 1);
    reply = p.w.lastSent();
    // The boxes change after the send: the comparison is with what was sent.
    p.box("addressFirst")->setValue(41);
    ExtMBPacket poll = reply;
    poll.dir = 0;
    poll.result = 1;
    p.w.getTransSendModbus(poll);
    ExtMBPacket other = reply;
    other.slave = 8;
    other.result = 1;
    p.w.getTransSendModbus(other);
    // Covers all three replies so far: the one before any send, the one with dir 0 and the one
    // from slave 8 instead of 9.
    QCOMPARE(good.count() + bad.count(), 0);
    reply.result = 1;
    p.w.getTransSendModbus(reply);
    QCOMPARE(good.count(), 1);
    QCOMPARE(p.w.resultDialog()->message(), QStringLiteral("Команда успешно выполнена"));
    QCOMPARE(p.w.resultDialog()->header(), QStringLiteral("Сообщение"));
    // The same packet is accepted a second time: a first answer does not use up what was sent.
    reply.result = -1;
    p.w.getTransSendModbus(reply);
    QCOMPARE(bad.count(), 1);
    QCOMPARE(p.w.resultDialog()->message(), QStringLiteral("Команда не выполнена"));
    p.w.resultDialog()->close();
}

void tst_sendmodbus::refusedRightSendsNothing()
{
    testAccess()->setPanelLogin({ cExpertAccess::ordinaryName(), 0 });
    DecliningPrompt prompt;
    cPermissionPrompt::install(&prompt);
    // Made after the login and the prompt are in place, and destroyed before the prompt, which is
    // declared above it.
    Page p;
    QSignalSpy sent(&p.w, &SendModbusTransactionWidget::sendTrans);
    p.send();
    QCOMPARE(sent.count(), 0);
    // Still the value from before any send, so the refused request was not recorded either.
    QCOMPARE(p.w.lastSent().dir, 0);
}

void tst_sendmodbus::menuHostsThePage()
{
    dMenu menu;
    QVERIFY(QMetaObject::invokeMethod(&menu, "on_bSendModbus_clicked"));
    QCOMPARE(menu.title(), QStringLiteral("SendModbus"));
    // QPointer turns null when the page is destroyed, which lets the last line see the deletion;
    // that line waits because the page may go only in a later turn of the event loop.
    QPointer<QWidget> hosted = menu.hostedWidget();
    QVERIFY(qobject_cast<SendModbusTransactionWidget*>(hosted.data()));
    hosted->findChild<QPushButton*>("bBackModbusSetting")->click();
    QCOMPARE(menu.currentPage(), int(dMenu::PageWork));
    QTRY_VERIFY(!hosted);
}

namespace {

// The master on one end of the line in its own thread, as the program runs it.
struct MasterLine
{
    // Declared first and so destroyed last: the server, which works on one end of this pair, is
    // gone before the pair is.
    SocatPty line;
    std::unique_ptr<RtuServer> server;
    ext_modbus_master* master = nullptr;
    QThread thread;

    // Returns false if the pty pair, the server or the master's line did not come up; the
    // destructor copes with each of these stages.
    bool start(int slave)
    {
        if (!line.start())
            return false;
        {
            // Written under the settings' lock and before the master is made; cleanup() puts the
            // old values back.
            cRankedLocker locker(&mSysOpt);
            systemOptions.TypeModbusRTU = 2;
            systemOptions.ModbusMaster.Baudrate = 9600;
            systemOptions.ModbusMaster.Parity = 0;
        }
        server = std::make_unique<RtuServer>(line.endB(), slave);
        master = new ext_modbus_master(nullptr, line.endA());
        // moveToThread() comes before start(), so that run(), called through started(), executes
        // in the new thread and not in the test's.
        master->moveToThread(&thread);
        QObject::connect(&thread, &QThread::started, master, &ext_modbus_master::run);
        // Set before start() returns, so a page made afterwards finds this master.
        modbusMaster = master;
        thread.start();
        return server->isRunning() && master->hasLine();
    }
    ~MasterLine()
    {
        // The master is told to stop before its thread is asked to quit, and wait() comes before
        // the delete, since an object may be deleted from another thread only once its own has
        // ended. If start() failed early, master is null and the thread never ran, so quit() and
        // wait() return at once.
        thread.requestInterruption();
        if (master)
            master->finish();
        thread.quit();
        thread.wait();
        modbusMaster = nullptr;
        delete master;
    }
};

} // namespace

void tst_sendmodbus::writesOverTheLine_data()
{
    // function and type are list indices, not codes. whole and real are both entered in every row,
    // and the type decides which of them is sent.
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("count"); // -1: as the type sets it
    QTest::addColumn<int>("whole");
    QTest::addColumn<double>("real");
    QTest::addColumn<int>("exception");
    QTest::addColumn<QByteArray>("request"); // without the check bytes
    QTest::addColumn<QString>("message");
    QTest::addColumn<QList<int>>("image"); // registers (or coils) from 10 afterwards

    const QString ok = QStringLiteral("Команда успешно выполнена");
    const QString failed = QStringLiteral("Команда не выполнена");
    // The request reads: slave 05, function 05, address 000a = 10, value 0000. Switching on sends
    // ff00 whatever the number entered, as the next row shows with 200.
    QTest::newRow("05 value 0 switches off")
        << 0 << 0 << -1 << 0 << 0.0 << 0 << QByteArray::fromHex("0505000a0000") << ok
        << QList<int> { 0 };
    QTest::newRow("05 value 200 switches on")
        << 0 << 0 << -1 << 200 << 0.0 << 0 << QByteArray::fromHex("0505000aff00") << ok
        << QList<int> { 1 };
    QTest::newRow("06 Word 247") << 1 << 1 << -1 << 247 << 0.0 << 0
                                 << QByteArray::fromHex("0506000a00f7") << ok << QList<int> { 247 };
    // 0002 registers, 04 data bytes, then 200 = 00c8 in the first register and the high half 0000
    // in the second.
    QTest::newRow("16 DWord 200: 200 then 0")
        << 3 << 2 << -1 << 200 << 0.0 << 0 << QByteArray::fromHex("0510000a00020400c80000") << ok
        << QList<int> { 200, 0 };
    // 12.5 as a float is 0x41480000, so 0000 goes to register 10 and 4148 to register 11.
    QTest::newRow("16 Float 12.5: low half first") << 3 << 4 << -1 << 0 << 12.5 << 0
                                                   << QByteArray::fromHex("0510000a0002040000"
                                                                          "4148")
                                                   << ok << QList<int> { 0, 0x4148 };
    // 1.5 as a double is 0x3ff8000000000000: three zero registers, then 3ff8 in the last one.
    QTest::newRow("16 Double 1.5: lowest 16 bits first") << 3 << 6 << -1 << 0 << 1.5 << 0
                                                         << QByteArray::fromHex("0510000a000408"
                                                                                "000000000000"
                                                                                "3ff8")
                                                         << ok << QList<int> { 0, 0, 0, 0x3ff8 };
    QTest::newRow("16 Int64 200") << 3 << 5 << -1 << 200 << 0.0 << 0
                                  << QByteArray::fromHex("0510000a000408"
                                                         "00c8000000000000")
                                  << ok << QList<int> { 200, 0, 0, 0 };
    // The count box holds 1, which function 15 sends as 8 coils in one byte. 5 is binary 101 and
    // the lowest bit goes to coil 10, so coils 10 and 12 are on.
    QTest::newRow("15 Short 5: coils 1 0 1")
        << 2 << 0 << -1 << 5 << 0.0 << 0 << QByteArray::fromHex("050f000a00080105") << ok
        << QList<int> { 1, 0, 1, 0, 0, 0, 0, 0 };
    // Count 2 gives 0010 = 16 coils in 2 bytes. 201 is 0xc9, binary 11001001, read from its lowest
    // bit: 1 0 0 1 0 0 1 1; the ninth entry is the first coil of the second byte.
    QTest::newRow("15 Word 201 count 2")
        << 2 << 1 << 2 << 201 << 0.0 << 0 << QByteArray::fromHex("050f000a001002c900") << ok
        << QList<int> { 1, 0, 0, 1, 0, 0, 1, 1, 0 };
    // The request still reaches the server and is stored, but an exception reply leaves the image
    // alone, so the registers stay 0.
    QTest::newRow("16 exception 2") << 3 << 2 << -1 << 7 << 0.0 << 2
                                    << QByteArray::fromHex("0510000a0002040007"
                                                           "0000")
                                    << failed << QList<int> { 0, 0 };
    QTest::newRow("06 exception 4")
        << 1 << 0 << -1 << 9 << 0.0 << 4 << QByteArray::fromHex("0506000a0009") << failed
        << QList<int> { 0 };
}

void tst_sendmodbus::writesOverTheLine()
{
    QFETCH(int, function);
    QFETCH(int, type);
    QFETCH(int, count);
    QFETCH(int, whole);
    QFETCH(double, real);
    QFETCH(int, exception);
    QFETCH(QByteArray, request);
    QFETCH(QString, message);
    QFETCH(QList<int>, image);

    // Declared before the page, so the page is destroyed while the master still exists.
    MasterLine rig;
    QVERIFY2(rig.start(5), qPrintable(rig.line.errorString()));
    rig.server->setException(exception);
    if (function == 0)
        rig.server->setCoil(10, whole == 0 ? 1 : 0); // the write must change it

    Page p;
    p.box("addressChModbus")->setValue(5);
    // The order matters: the function resets the type to the first one, and the type sets the
    // count, so a count given by the row is entered after both.
    p.function()->setCurrentIndex(function);
    p.box("addressFirst")->setValue(10);
    p.type()->setCurrentIndex(type);
    if (count >= 0)
        p.box("countRegisterChModbus")->setValue(count);
    p.box("transaction")->setValue(whole);
    p.real()->setValue(real);
    p.send();

    // The answer travels through two other threads, so the event loop is kept running for up to 10
    // s. Once the box shows, the request is stored and the image final.
    QTRY_VERIFY_WITH_TIMEOUT(p.w.resultDialog()->isVisible(), 10000);
    QCOMPARE(p.w.resultDialog()->message(), message);
    const QList<QByteArray> requests = rig.server->requests();
    // One press makes one request on the line, with no repeat even after an exception.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().size(), request.size() + 2);
    QCOMPARE(requests.first().left(request.size()).toHex(), request.toHex());
    // Coils and registers are separate tables of the server: functions 05 and 15 change the first,
    // 06 and 16 the second.
    if (function == 0)
        QCOMPARE(rig.server->coils(10, 1), image);
    else if (function == 2)
        QCOMPARE(rig.server->coils(10, image.size()), image);
    else
        QCOMPARE(rig.server->registers(10, image.size()), image);
    p.w.resultDialog()->close();
}

void tst_sendmodbus::twoSendsTwoMessages()
{
    MasterLine rig;
    QVERIFY2(rig.start(3), qPrintable(rig.line.errorString()));
    Page p;
    // The answer comes in the master's thread.
    QueuedSpy good(&p.w, &SendModbusTransactionWidget::success);
    p.box("addressChModbus")->setValue(3);
    p.function()->setCurrentIndex(1);
    p.box("transaction")->setValue(11);
    p.send();
    QTRY_COMPARE_WITH_TIMEOUT(good.count(), 1, 10000);
    // The second write is identical to the first and must still be sent and reported. It waits for
    // the first answer, so the two messages can be counted apart.
    p.send();
    QTRY_COMPARE_WITH_TIMEOUT(good.count(), 2, 10000);
    // A poll of a Modbus channel of the same device shows nothing. The page
    // hears the master's answer first (its direct connection came before this
    // spy's), so a wrong success is queued ahead of the answer's record here.
    qRegisterMetaType<ExtMBPacket>();
    // Made only after both writes are answered, so its first record can only be the poll. The
    // packet type is registered above because it has to travel as a queued signal argument.
    QueuedSpy answers(rig.master, &ext_modbus_master::sendTrans);
    ExtMBPacket poll;
    poll.slave = 3;
    poll.func = 3;
    poll.num = 1;
    rig.master->getTransSlot(poll);
    QVERIFY(answers.wait(10000));
    QCOMPARE(answers.first().first().value<ExtMBPacket>().func, 3);
    // Two writes and the poll. The poll must have gone over the line for the unchanged count of
    // messages below to mean anything.
    QCOMPARE(rig.server->requests().size(), 3);
    QCOMPARE(good.count(), 2);
    // The address box was not touched, so the writes went to register 0.
    QCOMPARE(rig.server->registers(0, 1), QList<int> { 11 });
    p.w.resultDialog()->close();
}

QTEST_MAIN(tst_sendmodbus)
#include "tst_sendmodbus.moc"
