/*
 * Fills the global registry lists and options with known values, starts a slave over TCP and reads
 * its lookup table item by item, comparing the resulting text lines with a recorded file. The run
 * is repeated for two editions, and cleanup() empties the shared lists between them. The order
 * matters: data is seeded before the slave starts, both connections log in before anything is
 * selected, and selections are made before the full read. Client calls that block run on a worker
 * thread through spin(), because this thread has to keep processing events for replies to be
 * produced.
 */
#include "Access/cExpertAccess.h"
#include "Channels/ChannelOptions.h"
#include "Channels/Ustavka.h"
#include "Channels/analogOutput.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cMathChannel.h"
#include "Channels/cMb_channel.h"
#include "Channels/cRelay.h"
#include "Channels/cSteel.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "ExtModbus/cExtModbusLookup.h"
#include "Modules/cDevice.h"
#include "support/AccessRegistry.h"
#include "support/AnalogReports.h"
#include "support/LogCapture.h"
#include "support/ModbusPeer.h"
#include "support/RegistryCleanup.h"
#include "support/SlaveRig.h"
#include "support/TempRoot.h"

#include <QFile>
#include <QtTest>

#include <modbus.h>

#include <future>
#include <memory>

// Every item of the slave's map read over a libmodbus master, on objects of
// every family seeded with values of their own, against the replies recorded
// in slaveitems-*.txt (one line per item that reads anything but zeros:
// name and its registers or bits in hex). Any item whose reply changes, or
// which starts or stops reading something, fails with its name.
//
// SLAVEITEMS_RECORD=DIR writes the files there instead of comparing.
class tst_slaveitemreads : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void everyItem_data();
    void everyItem();

private:
    template <typename F> static auto spin(F f) -> decltype(f());
    static void seed(int edition);
    // Each item of the map in the edition's windows: "name hex" for those
    // that do not read zeros, "name refused" for those a read of the item's
    // address and width does not reach (the frequency inputs' "ImpWeight"
    // shares "Unit"'s address).
    static QStringList readAll(ModbusPeer& master, int edition);

    std::unique_ptr<TempRoot> m_root;
    std::unique_ptr<LogCapture> m_log;
    // Registered with cClock as a raw pointer, so cleanupTestCase() has to take it out of use
    // before this member is destroyed.
    std::unique_ptr<cManualClock> m_clock;
};

template <typename F> auto tst_slaveitemreads::spin(F f) -> decltype(f())
{
    // The master waits on its own thread while this (the GUI) thread serves
    // the handler's queued calls.
    auto done = std::async(std::launch::async, f);
    // Alternates a wait of up to 1 ms for the result with up to 5 ms of event processing. A plain
    // blocking wait would leave queued calls to this thread unserved, and the request that depends
    // on them could not finish.
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Hands over the result of f, or rethrows here an exception that f threw on the worker thread.
    return done.get();
}

void tst_slaveitemreads::initTestCase()
{
    m_root.reset(new TempRoot());
    QVERIFY(m_root->isValid());
    m_log.reset(new LogCapture());
    testAccess();
    // The numbers 255 and 63 are the access levels that everyItem() later expects to read back
    // after logging in with each password.
    expertAccess->addPasswords({ { "8642", { "Завод", 255 } }, { "1357", { "Эксперт", 63 } } });
    // Set exactly twelve hours after the start time that seed() stores, so values derived from the
    // two do not depend on when the test runs.
    m_clock.reset(new cManualClock(QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30))));
    cClock::setInstance(m_clock.get());
}

void tst_slaveitemreads::cleanup()
{
    // Carries out pending deleteLater() requests now, before the lists are emptied, instead of
    // leaving them for a later pass of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Deletes the objects and empties the list under that list's own mutex, so another thread that
    // takes the same mutex never finds dangling pointers in it.
    auto clear = [](auto& list, cRankedMutex& mutex) {
        cRankedLocker locker(&mutex);
        qDeleteAll(list);
        list.clear();
    };
    clear(listFreq, mListFreq);
    clear(listAnalogOut, mListAnalogOut);
    clear(listMath, mListMath);
    clear(listMbChannels, mListModbus);
    {
        // Both locks are held, the device one first, until deleteRegistryObjects() returns. The
        // block ends there so that they are released before mSysOpt is taken below.
        cRankedLocker a(&mListDev);
        cRankedLocker b(&mListUstvok);
        deleteRegistryObjects();
    }
    // This static counter outlives the steel objects, so it is put back for the next row, as
    // seed() also does before it creates new ones.
    cSteel::countSteel = 0;
    cRankedLocker locker(&mSysOpt);
    // The edition is a global option. Without this reset the steel edition would stay in force
    // after its row.
    systemOptions.TypeRavelstock = 0;
}

void tst_slaveitemreads::cleanupTestCase()
{
    // The clock is unregistered first, since m_clock is destroyed together with the test object,
    // later than this.
    cClock::setInstance(nullptr);
    m_log.reset();
    m_root.reset();
}

void tst_slaveitemreads::seed(int edition)
{
    {
        cRankedLocker locker(&mSysOpt);
        cSystemOptions& o = systemOptions;
        o.TypeRavelstock = edition;
        // No fixed port is configured; everyItem() asks the rig which one to connect to.
        o.Modbus.Port = 0;
        o.Modbus.Addr = 17;
        o.Modbus.Baudrate = 19200;
        o.Modbus.Parity = 2;
        o.TypeModbusRTU = 1;
        o.Display = 3;
        o.Autoscale = true;
        o.Arrows = true;
        o.Brightness = 70;
        o.deviceMode = 1;
        o.SN = 987654;
        o.manufactureDate = QDate(2021, 11, 4);
        o.startTime = QDateTime(QDate(2024, 3, 14), QTime(22, 20, 30));
        o.ethernet0.type = 1;
        o.ethernet0.address = QStringLiteral("10.1.2.3");
        o.ethernet0.mask = QStringLiteral("255.255.252.0");
        o.ethernet0.gateway = QStringLiteral("10.1.0.254");
    }
    {
        cRankedLocker locker(&mListDev);
        // Adding the slot number keeps the two devices apart: protocolVersion is 0x00010003 in
        // slot 1 and 0x00010004 in slot 2. The high and low halves differ as well, so swapped
        // words would show.
        for (int s = 1; s <= 2; ++s) {
            auto* d = new cDevice();
            d->setSlot(uchar(s));
            d->online = true;
            d->protocolVersion = 0x00010002u + quint32(s);
            d->hardwareVersion = 0x00020003u + quint32(s);
            d->softwareVersion = 0x00030004u + quint32(s);
            d->serialNumber = 0x00123450u + quint32(s);
            d->factoryDate = 0x07E50A00u + quint32(s);
            d->deviceType = 2 + s;
            d->accessType = s == 1 ? 1 : 3;
            // Gives -3 and -4, which are 0xfffd and 0xfffc as 16-bit words, so the sign has to
            // survive the conversion to a register.
            d->devErrors = qint16(-2 - s);
            d->deviceMode = 0x8000 + s;
            listDevice.append(d);
        }
    }
    {
        cRankedLocker locker(&mListRelay);
        for (int i = 0; i < 3; ++i) {
            auto* r = new cRelay(uchar(i), 1);
            // The three relays cover different mixes: enabled but not confirmed, enabled and
            // confirmed, disabled but confirmed. Mistaking one flag for the other therefore
            // changes the values.
            r->setEnable(i != 2);
            r->confirmedState = i != 0;
            listRelays.append(r);
        }
    }
    {
        cRankedLocker locker(&mListAnalogIn);
        for (int i = 0; i < 3; ++i) {
            auto* c = new ChannelOptions();
            // Reported while the input is off, so no calibration poll starts.
            AnalogReports::state(*c, 0, quint16(0x0102 + i), 0);
            quint32 words[ChannelOptions::calibrationWordCount];
            // The top byte holds the input's number and the low part the position of the word:
            // input 1 gets 0x01000001, 0x01000002 and so on, and input 2 starts at 0x02000001. A
            // word from the wrong input or place is recognisable.
            for (int k = 0; k < ChannelOptions::calibrationWordCount; ++k)
                words[k] = 0x01000000u * quint32(i + 1) + quint32(k + 1);
            AnalogReports::calibration(*c, quint16(0x1111 + i), quint16(0x2222 + i), words);
            // Only the middle input is off, which puts a disabled channel between two enabled
            // ones.
            c->enabled = i != 1;
            c->currentValue = 12.5 + i;
            c->setName(QStringLiteral("Вход %1").arg(i + 1));
            c->setUnits(QStringLiteral("кПа"));
            c->setLowerMeasLimit(-10 - i);
            c->setHigherMeasLimit(250 + i);
            c->setUpdatePeriodMs(1500 + 100 * i);
            c->signalType = i == 0 ? ChannelOptions::MeasureVoltage : ChannelOptions::MeasureTC;
            c->diapason = 5 + i;
            c->subDiapason = 2 + i;
            c->scheme = 1;
            c->enShiftCJ = true;
            c->shiftCJ = 1.25f + i;
            // Damping on reads the damped history, empty here: only input 1
            // shows its value.
            c->setDempher(i == 0 ? 0 : 0x8004 + i);
            c->setValueType(i == 2 ? 2 : 0);
            c->calibrationProgress = 37.5f;
            c->needCalibrationRead = i == 0;
            // The fields are changed on a local copy, so none of them reaches the channel before
            // setCounter(). The counter's value is then set separately.
            Counter counter = c->getCounter();
            counter.state = true;
            counter.name = QStringLiteral("Итог %1").arg(i + 1);
            counter.unit = QStringLiteral("м3");
            counter.resetTime = QTime(6, 30 + i);
            // 0x12345 does not fit in 16 bits; keeping only the low word would give 0x2345.
            counter.delimiter = 0x12345 + i;
            counter.totalValue = 1000.5f + i;
            c->setCounter(counter);
            c->setCounterValue(44.25 + i);
            listAnalogIn.append(c);
        }
    }
    {
        cRankedLocker locker(&mListFreq);
        for (int i = 0; i < 3; ++i) {
            auto* c = new cFreqChannel();
            c->enabled = i != 1;
            c->currentValue = 50.5 + i;
            c->setName(QStringLiteral("Обороты"));
            c->setUnits(QStringLiteral("Гц"));
            c->setLowerMeasLimit(1);
            c->setHigherMeasLimit(400);
            c->setUpdatePeriodMs(2500);
            c->signalType = 3;
            c->impulseDuration = 12.5f;
            c->impulseWeight = 0.25f;
            // 0x18003 is wider than one register. Cut to 16 bits it becomes 0x8003, which is
            // negative if taken as signed; 0x18002 below has the same property.
            c->setDempher(i == 0 ? 0 : 0x18003);
            c->setValueType(i == 2 ? 0x18002 : 0);
            listFreq.append(c);
        }
    }
    {
        cRankedLocker locker(&mListAnalogOut);
        for (int i = 0; i < 3; ++i) {
            auto* c = new analogOutput();
            c->enabled = true;
            c->setOutputOn(i != 0);
            // The values are 25, 75 and 125 against limits of 30 to 70, so the first lies below
            // the range and the other two above it.
            c->currentValue = 25 + 50 * i;
            c->setName(QStringLiteral("Выход %1").arg(i + 1));
            c->setUnits(QStringLiteral("мА"));
            c->setLowerMeasLimit(30);
            c->setHigherMeasLimit(70);
            c->setSourceLow(4);
            c->setSourceHigh(20);
            c->setSource(1, TypeFreq);
            listAnalogOut.append(c);
        }
    }
    {
        cRankedLocker locker(&mListMath);
        for (int i = 0; i < 2; ++i) {
            auto* m = new cMathChannel();
            m->setName(QStringLiteral("Расход %1").arg(i + 1));
            m->setUnits(QStringLiteral("т/ч"));
            m->setLowerMeasLimit(-1);
            m->setHigherMeasLimit(99);
            m->setUpdatePeriodMs(3000);
            m->currentValue = 3.5;
            m->setArguments({ 1, 26, 0, 3 });
            listMath.append(m);
        }
    }
    {
        cRankedLocker locker(&mListModbus);
        for (int i = 0; i < 2; ++i) {
            auto* c = new cMb_channel();
            c->enabled = i == 0;
            // The second channel's value, 8, falls exactly on the upper limit set below, while the
            // first, 7, lies inside.
            c->currentValue = 7 + i;
            c->setName(QStringLiteral("Счётчик"));
            c->setUnits(QStringLiteral("кВт"));
            c->setSlaveAddress(33);
            c->setMbFunction(4);
            c->setFirstRegister(0x1234);
            c->setDataType(5);
            c->setUpdatePeriodMs(4000);
            c->setLowerMeasLimit(2);
            c->setHigherMeasLimit(8);
            listMbChannels.append(c);
        }
    }
    {
        // The setpoints are built completely before the lock is taken, so mListUstvok is held just
        // for the append and no half-filled setpoint is ever in the list.
        QList<Ustavka*> setpoints;
        for (int i = 0; i < 2; ++i) {
            auto* u = new Ustavka();
            u->setUstavka(QStringLiteral("Предел %1").arg(i + 1), 2, TypeAnalog,
                Ustavka::TypeFixEnum(1), 42.5, 1.5, 1);
            u->messOn = QStringLiteral("Перегрев");
            u->messOff = QStringLiteral("Норма");
            u->kvitir = true;
            u->setTimeUpdate(2500);
            setpoints << u;
        }
        cRankedLocker locker(&mListUstvok);
        listUstavok << setpoints;
    }
    // Steel channels are created for edition 1 alone; in the standard edition nothing is added to
    // listSteel.
    if (edition == 1) {
        cSteel::countSteel = 0;
        typeSteelTech* tech = steelTech;
        tech[0].SensorActivity = 1;
        tech[0].LowTemp = 1100;
        tech[0].HiTemp = 1800;
        tech[0].RangeTemp = 5;
        tech[0].TimeSquareTemp = 2.5f;
        tech[0].RangeEDS = 12;
        tech[0].TimeMeasureEDS = 3.5f;
        tech[0].TimeSquareEDS = 1.5f;
        tech[0].TimeMeasureTemp = 6;
        tech[0].Crystallization = 1450;
        tech[0].MassCoeff = 55;
        tech[0].MassMelting = 120;
        tech[0].TermoCouple = 3;
        tech[0].FinalOx = 7.5f;
        tech[0].Assimilation = 65;
        cRankedLocker locker(&mListSteel);
        for (int i = 0; i < 2; ++i) {
            auto* s = new cSteel();
            // Both channels point at the same technology entry, which was filled in above, so a
            // change to it affects the two of them.
            s->technology = &tech[0];
            s->SetEnable(i == 0);
            s->tempSquare = 1598.5f;
            s->primaryActivity = 11.25f;
            s->cjValue = 24.5f;
            s->oxActivity = 0.75f;
            s->massAl = 2.5f;
            s->carbon = 0.125f;
            s->steelStatus = 8;
            s->steelError = 2;
            for (int k = 0; k < s->tempArray.size(); ++k)
                s->tempArray[k] = 1500.0f + k;
            // For k = 0 this gives negative zero, whose sign bit is set; the following entries are
            // -1, -2 and so on.
            for (int k = 0; k < s->emfArray.size(); ++k)
                s->emfArray[k] = -float(k);
            listSteel.append(s);
        }
    }
}

QStringList tst_slaveitemreads::readAll(ModbusPeer& master, int edition)
{
    // Indexed by the item's area: 0 reads discrete inputs, 1 coils, 2 input registers and 3
    // holding registers. The order must match the numbering of the area field.
    static const int functionOfArea[] = { 2, 1, 4, 3 };
    QStringList lines;
    const tExtLookupRegisters* table = cExtModbusLookup::table();
    for (int i = 0; i < numLookupRegisters; ++i) {
        const tExtLookupRegisters& e = table[i];
        const int function = functionOfArea[e.area];
        // Items outside the edition's windows leave no line at all, which keeps them distinct from
        // those marked refused.
        if (!cExtModbusLookup::inWindow(e.address, function, edition))
            continue;
        QStringList words;
        bool any = false;
        if (function == 1 || function == 2) {
            uint8_t bit = 0;
            // libmodbus returns the number of bits read, or -1 on failure, so anything but 1
            // counts as a refusal.
            const int got = function == 1
                ? modbus_read_bits(master.context(), e.address, 1, &bit)
                : modbus_read_input_bits(master.context(), e.address, 1, &bit);
            if (got != 1) {
                lines << QString::fromLatin1(e.name) + QStringLiteral(" refused");
                continue;
            }
            any = bit != 0;
            words << QString::number(bit);
        } else {
            const QVector<quint16> got = master.read(function, e.address, e.width());
            // An empty or short reply is treated as refused, so only complete items reach the
            // conversion below.
            if (got.size() != e.width()) {
                lines << QString::fromLatin1(e.name) + QStringLiteral(" refused");
                continue;
            }
            for (quint16 w : got) {
                any = any || w != 0;
                // Padding to four digits keeps each register the same width: 26 is written as
                // 001a.
                words << QStringLiteral("%1").arg(w, 4, 16, QLatin1Char('0'));
            }
        }
        // An item of several registers is listed with all its words as soon as one of them is not
        // zero; its zero words are kept, so positions stay readable.
        if (any)
            lines << QString::fromLatin1(e.name) + QLatin1Char(' ') + words.join(QLatin1Char(' '));
    }
    return lines;
}

void tst_slaveitemreads::everyItem_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("file");
    QTest::newRow("standard") << 0 << QStringLiteral("slaveitems-standard.txt");
    QTest::newRow("steel") << 1 << QStringLiteral("slaveitems-steel.txt");
}

void tst_slaveitemreads::everyItem()
{
    QFETCH(int, edition);
    QFETCH(QString, file);
    // Comes before the rig is created, so the slave starts on finished data.
    seed(edition);
    SlaveRig rig(BackendTcp);
    const int port = rig.waitForPort();
    QVERIFY(port > 0);
    // The factory login reads every item; the expert one (the level the
    // selections are written at) selects the first setpoint, computed and
    // Modbus channel.
    ModbusPeer master = ModbusPeer::tcp(port);
    ModbusPeer expert = ModbusPeer::tcp(port);
    QVERIFY(master.isConnected() && expert.isConnected());
    // The timeouts are generous because a reply can depend on work done between the event passes
    // in spin().
    master.setTimeoutMs(20000);
    expert.setTimeoutMs(20000);
    ModbusPeer* m = &master;
    ModbusPeer* x = &expert;
    // Each connection logs in with its own password and must then report its own level, 255 or 63.
    for (const auto& login : { qMakePair(m, quint16(255)), qMakePair(x, quint16(63)) }) {
        ModbusPeer* peer = login.first;
        const QByteArray password = login.second == 255 ? "8642" : "1357";
        QVERIFY(spin([peer, password] {
            return peer->write(300, ModbusPeer::textRegisters(password, 16));
        }));
        // Polled instead of read once, as the new level need not be in force when the write
        // returns. value(0) turns an empty reply into 0, which matches neither level, so a failed
        // read simply leads to another try.
        QTRY_COMPARE_WITH_TIMEOUT(
            spin([peer] { return peer->read(4, 300, 1); }).value(0), login.second, 20000);
    }
    // These writes go through the expert connection and finish before readAll(), so the selection
    // stays the same for the whole pass.
    if (edition == 0) {
        for (int address : { 1001, 2001, 4001 })
            QVERIFY(spin([x, address] { return x->write(address, { 1 }); }));
    }

    // The whole table is read within one spin(), so this thread processes events throughout. The
    // edition is captured by value for the worker.
    const QStringList lines = spin([m, edition] { return readAll(*m, edition); });

    const QByteArray recordDir = qgetenv("SLAVEITEMS_RECORD");
    if (!recordDir.isEmpty()) {
        QFile out(QString::fromLocal8Bit(recordDir) + QLatin1Char('/') + file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toLatin1());
        // QSKIP leaves the function here, so a recording run is reported as skipped and never
        // compares the new file with itself.
        QSKIP("recorded");
    }
    // The macro is joined to the neighbouring literal at compile time, so it has to expand to a
    // quoted string.
    QFile in(QStringLiteral(RAVELSTOCK_SOURCE_DIR "/tests/ExtModbus/") + file);
    QVERIFY2(in.open(QIODevice::ReadOnly), qPrintable(in.fileName()));
    const QStringList expected
        = QString::fromLatin1(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The first item that differs, by name, before the whole comparison.
    for (int i = 0; i < qMin(lines.size(), expected.size()); ++i)
        QCOMPARE(lines.at(i), expected.at(i));
    // The loop stops at the shorter list, so lines gained or lost at the end are caught only here.
    QCOMPARE(lines.size(), expected.size());
}

QTEST_MAIN(tst_slaveitemreads)
#include "tst_slaveitemreads.moc"
