/*
 * Drives the module page of the panel and its firmware upload, from child widgets up to frames on
 * a simulated bus. The lighter tests fill the global device list, build a page for a slot and read
 * its widgets by object name. In the full bus run a simulator, a Modbus worker and the uploader
 * share one device path: the page's request goes to the worker, the worker stops, the uploader
 * sends the records, and the end signal sets the worker polling again. Init gives each test a new
 * temporary root and log capture; cleanup deletes the widgets before the registry objects and the
 * root.
 */
#include "Access/cExpertAccess.h"
#include "Core/cLogger.h"
#include "Core/registry.h"
#include "GUI/dMenu.h"
#include "GUI/slotInfoWidget.h"
#include "LookupTable/cRegistersMap.h"
#include "Modules/cDevice.h"
#include "Modules/cFirmwareUpload.h"
#include "support/AccessRegistry.h"
#include "support/DrivenClock.h"
#include "support/EventTurns.h"
#include "support/LogCapture.h"
#include "support/RegistryCleanup.h"
#include "support/SimBus.h"
#include "support/TempRoot.h"
#include "support/WorkerRig.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QtTest>

#include <ctime>
#include <memory>

namespace {

// An Intel HEX data record of 16 bytes at this address, checksum included.
QByteArray dataRecord(int address, int seed)
{
    // Length, address with the high byte first, type 0, 16 data bytes and checksum make 21 bytes,
    // or 42 hex digits. dataRecord(0x0010, 2) begins 10 00 10 00 and goes on 20 27 2E, as the data
    // starts at seed * 16 and rises by 7.
    QByteArray bytes;
    bytes.append(char(16));
    bytes.append(char(address >> 8));
    bytes.append(char(address & 0xFF));
    bytes.append(char(0));
    for (int i = 0; i < 16; ++i)
        bytes.append(char((seed * 16 + i * 7) & 0xFF));
    // The checksum is the two's complement of the byte sum, so all 21 bytes add up to 0 modulo
    // 256. For a sum of 0 the cast turns 0x100 into 0.
    quint8 sum = 0;
    for (char b : bytes)
        sum = quint8(sum + quint8(b));
    bytes.append(char(quint8(0x100 - sum)));
    return ':' + bytes.toHex().toUpper() + "\r\n";
}

const QByteArray endRecord(":00000001FF\r\n");

// The frame the loader must see for a 16-byte record: its 21 bytes behind ':'.
QByteArray wireFrame(const QByteArray& record)
{
    // Taking 42 digits after the ':' drops the line end; with 3A in front the frame has 22 bytes.
    // This fits 16-byte records only, so updateOverBus spells out the frame of the shorter end
    // record itself.
    return QByteArray::fromHex("3a" + record.mid(1, 42));
}

QList<QByteArray> loaderFramesOnWire(const SimBus& bus)
{
    // Keeps the bus order and counts a repeated frame again, so callers can check retries as well
    // as content.
    QList<QByteArray> out;
    for (const SimFrame& f : bus.frames())
        if (!f.reply && f.note == QLatin1String("loader"))
            out.append(f.raw);
    return out;
}

template <typename T> T* child(QWidget* page, const char* name)
{
    // Searches the whole tree below the page. An unknown name gives null, which callers
    // dereference directly, so the names here must stay in step with the page's object names.
    return page->findChild<T*>(QString::fromLatin1(name));
}

} // namespace

class tst_slotinfowidget : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once, but init and cleanup around each test function and, where a
    // _data function exists, around each of its rows.
    void initTestCase();
    void init();
    void cleanup();

    void information();
    void refreshWhileShown();
    void updateFrameHiddenAtEveryLevel_data();
    void updateFrameHiddenAtEveryLevel();
    void fileList();
    void noFileNothingHappens();
    void badFileRefusedBeforeAnything();

    void updateOverBus_data();
    void updateOverBus();
    void refusalsAreBounded();
    void lineVanishesMidUpdate();
    void menuExitMidUpdateRestartsBus();

private:
    cDevice* addDevice(int slot, int type);
    std::unique_ptr<TempRoot> root;
    std::unique_ptr<LogCapture> log;
};

void tst_slotinfowidget::initTestCase()
{
    // The factory date is shown as a calendar day, which depends on the zone: 22:13 UTC on the
    // 14th is already the 15th two hours further east. tzset makes the C library take up the new
    // value.
    qputenv("TZ", "UTC0");
    tzset();
}

void tst_slotinfowidget::init()
{
    root = std::make_unique<TempRoot>();
    log = std::make_unique<LogCapture>();
    // Level 255 is the highest a quint8 holds; cleanup goes back to level 0 so that the login does
    // not leak into the next test.
    testAccess()->setPanelLogin({ QStringLiteral("ЗАВОД"), 255 });
}

void tst_slotinfowidget::cleanup()
{
    // Pages left open by a test, such as one that failed half way, go before the registry objects
    // are deleted.
    for (QWidget* w : QApplication::topLevelWidgets())
        delete w;
    // Objects given to deleteLater are destroyed here, not during the next test's event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    deleteRegistryObjects();
    log.reset();
    testAccess()->setPanelLogin({ QStringLiteral("ОБЫЧНЫЙ"), 0 });
    root.reset();
}

cDevice* tst_slotinfowidget::addDevice(int slot, int type)
{
    // Slots count from 1 and the list from 0, so the list must reach the slot's length first. On
    // an empty list addDevice(3, 4) appends slots 1 to 3 and sets the type of the third only; a
    // later call for slot 2 reuses that entry.
    cRankedLocker lock(&mListDev);
    while (listDevice.size() < slot) {
        auto* device = new cDevice();
        device->setSlot(static_cast<unsigned char>(listDevice.size() + 1));
        listDevice.append(device);
    }
    cDevice* device = listDevice.at(slot - 1);
    device->deviceType = type;
    return device;
}

void tst_slotinfowidget::information()
{
    cDevice* d = addDevice(2, 5);
    d->online = true;
    // 0x0109 has bits 0, 3 and 8 set, hence three errors in the count and in the list.
    d->devErrors = qint16(0x0109);
    d->protocolVersion = 0x01020304;
    d->hardwareVersion = 0x0A000001;
    d->softwareVersion = 0x00030207;
    // Above 2147483647, the largest signed 32-bit number, so the page must treat it as unsigned.
    d->serialNumber = 4000000000u;
    d->uptime = 86400;
    d->factoryDate = 1700000000; // 2023-11-14 22:13:20 UTC

    slotInfoWidget page(nullptr, 2);
    QCOMPARE(child<QLabel>(&page, "deviceType")->text(), QStringLiteral("4AO"));
    QCOMPARE(child<QLabel>(&page, "deviceStatus")->text(), QStringLiteral("РАБОТАЕТ"));
    QCOMPARE(child<QLabel>(&page, "devErrors")->text(), QStringLiteral("3"));
    auto* list = child<QListWidget>(&page, "listDeviceErrors");
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(0)->text(), QStringLiteral("MODEL"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("CRC32"));
    QCOMPARE(list->item(2)->text(), QStringLiteral("REZERV"));
    QCOMPARE(child<QLabel>(&page, "protocolVersion")->text(), QStringLiteral("1.2.3.4"));
    QCOMPARE(child<QLabel>(&page, "hardwareVersion")->text(), QStringLiteral("10.0.0.1"));
    QCOMPARE(child<QLabel>(&page, "softwareVersion")->text(), QStringLiteral("0.3.2.7"));
    QCOMPARE(child<QLabel>(&page, "serialNumber")->text(), QStringLiteral("4000000000"));
    QCOMPARE(child<QLabel>(&page, "uptime")->text(), QStringLiteral("86400"));
    QCOMPARE(child<QLabel>(&page, "dataOrder")->text(), QStringLiteral("14.11.2023"));

    // No slot: nothing is read, nothing shown.
    slotInfoWidget none(nullptr, 0);
    QVERIFY(child<QLabel>(&none, "deviceType")->text().isEmpty());
    QVERIFY(!child<QWidget>(&none, "frameSoftUpdate")->isVisibleTo(&none));
}

void tst_slotinfowidget::refreshWhileShown()
{
    cDevice* d = addDevice(1, 1);
    d->online = true;
    // The clock is set up before the page, whose refresh is then driven by advanceMSecs without
    // real waiting.
    DrivenClock clock;
    slotInfoWidget page(nullptr, 1);
    QCOMPARE(child<QLabel>(&page, "deviceStatus")->text(), QStringLiteral("РАБОТАЕТ"));
    d->online = false;
    // As a qint16 this is -1; the page must still count 16 set bits and list 16 errors.
    d->devErrors = qint16(0xFFFF);
    // Read again once a second.
    clock.advanceMSecs(999);
    QCOMPARE(child<QLabel>(&page, "deviceStatus")->text(), QStringLiteral("РАБОТАЕТ"));
    clock.advanceMSecs(1);
    QCOMPARE(child<QLabel>(&page, "deviceStatus")->text(), QStringLiteral("НЕ ПОДКЛ."));
    QCOMPARE(child<QLabel>(&page, "devErrors")->text(), QStringLiteral("16"));
    QCOMPARE(child<QListWidget>(&page, "listDeviceErrors")->count(), 16);
}

void tst_slotinfowidget::updateFrameHiddenAtEveryLevel_data()
{
    QTest::addColumn<int>("level");
    QTest::newRow("ordinary") << 0;
    QTest::newRow("expert") << 63;
    QTest::newRow("quality") << 127;
    QTest::newRow("factory") << 255;
}

void tst_slotinfowidget::updateFrameHiddenAtEveryLevel()
{
    QFETCH(int, level);
    addDevice(1, 1);
    testAccess()->setPanelLogin({ QStringLiteral("X"), quint8(level) });
    slotInfoWidget page(nullptr, 1);
    // isVisible is false for any child of a page that is not shown, so the checks below mean
    // something only once the window is up. isVisibleTo looks at the frame's own hiding.
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(!child<QWidget>(&page, "frameSoftUpdate")->isVisibleTo(&page));
    QVERIFY(!child<QWidget>(&page, "comboUpdateFiles")->isVisible());
    QVERIFY(!child<QWidget>(&page, "bUpdateStart")->isVisible());
}

void tst_slotinfowidget::fileList()
{
    const QDateTime base(QDate(2026, 1, 1), QTime(12, 0));
    const struct
    {
        const char* name;
        int age;
    } files[] = { { "new.hex", 0 }, { "old.hex", 300 }, { ".hidden.hex", 200 }, { "mid.hex", 100 },
        { "notes.txt", 400 } };
    // The times are set after writing, as writing itself would stamp the present. An age of 300
    // puts old.hex five minutes before new.hex.
    for (const auto& f : files) {
        QVERIFY(root->write(QStringLiteral("updates/") + f.name, endRecord));
        QFile file(root->file(QStringLiteral("updates/") + f.name));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(base.addSecs(-f.age), QFileDevice::FileModificationTime));
    }
    QVERIFY(QFile::link(root->file("updates/old.hex"), root->file("updates/link.hex")));
    QVERIFY(QDir().mkpath(root->file("updates/folder.hex")));
    addDevice(1, 1);
    slotInfoWidget page(nullptr, 1);
    auto* combo = child<QComboBox>(&page, "comboUpdateFiles");
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i)
        shown << combo->itemText(i);
    // Oldest first, behind the prompt at index 0. The hidden file counts; the text file, the link
    // and the folder do not, although notes.txt is the oldest of all.
    QCOMPARE(shown, QStringList({ "Выбрать ПО", "old.hex", ".hidden.hex", "mid.hex", "new.hex" }));
    QCOMPARE(combo->currentIndex(), 0);
    QVERIFY(child<QAbstractButton>(&page, "bUpdateStart")->isEnabled());
    QVERIFY(!child<QWidget>(&page, "progressBarUpdate")->isVisibleTo(&page));
}

void tst_slotinfowidget::noFileNothingHappens()
{
    addDevice(1, 1);
    slotInfoWidget page(nullptr, 1);
    int request = 0;
    connect(&page, &slotInfoWidget::signalToParent, this, [&request](Transaction&) { ++request; });
    auto* combo = child<QComboBox>(&page, "comboUpdateFiles");
    QCOMPARE(combo->count(), 1);
    QCOMPARE(combo->itemText(0), QStringLiteral("Выбрать ПО"));
    // The prompt is still selected, so the click must end without a request and leave the uploader
    // idle.
    QTest::mouseClick(child<QAbstractButton>(&page, "bUpdateStart"), Qt::LeftButton);
    QCOMPARE(request, 0);
    QCOMPARE(page.upload()->state(), cFirmwareUpload::Idle);
    QVERIFY(child<QAbstractButton>(&page, "bBackDevice")->isEnabled());
}

void tst_slotinfowidget::badFileRefusedBeforeAnything()
{
    // The second record's bytes add up to 0xE2, so its checksum would be 1E, not 1F. The first
    // record is good: no request may go out on its strength, the whole file has to pass first.
    QVERIFY(
        root->write("updates/broken.hex", dataRecord(0, 1) + ":0300300002337A1F\r\n" + endRecord));
    addDevice(1, 1);
    slotInfoWidget page(nullptr, 1);
    page.show();
    int request = 0;
    connect(&page, &slotInfoWidget::signalToParent, this, [&request](Transaction&) { ++request; });
    QSignalSpy ended(&page, &slotInfoWidget::updateEnd);
    child<QComboBox>(&page, "comboUpdateFiles")->setCurrentIndex(1);
    QTest::mouseClick(child<QAbstractButton>(&page, "bUpdateStart"), Qt::LeftButton);
    QCOMPARE(request, 0);
    QCOMPARE(ended.count(), 0);
    QVERIFY(log->texts().isEmpty());
    QVERIFY(child<QAbstractButton>(&page, "bUpdateStart")->isEnabled());
    QVERIFY(child<QAbstractButton>(&page, "bBackDevice")->isEnabled());
    // The click has returned with the box still there as a child of the page, so the message does
    // not block in a loop of its own.
    auto* box = page.findChild<QMessageBox*>(QStringLiteral("updateRefused"));
    QVERIFY(box);
    QVERIFY2(box->text().contains(QStringLiteral("строка 2: неверная контрольная сумма")),
        qPrintable(box->text()));
}

void tst_slotinfowidget::updateOverBus_data()
{
    QTest::addColumn<QStringList>("script"); // simulator lines before the start
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QList<int>>("wire"); // record index per frame on the line

    QTest::newRow("clean") << QStringList() << true << QList<int> { 0, 1, 2, 3 };
    // A refusal makes the uploader send the same record again, so index 0 stands twice. Index 3 is
    // the end record.
    QTest::newRow("refused once, then taken")
        << QStringList { "loader nak 1" } << true << QList<int> { 0, 0, 1, 2, 3 };
    QTest::newRow("'O' and 'K' apart")
        << QStringList { "loader split 150" } << true << QList<int> { 0, 1, 2, 3 };
    // Silence, unlike a refusal, brings no repeat: one frame goes out and the upload fails.
    QTest::newRow("silent module") << QStringList { "loader silent" } << false << QList<int> { 0 };
}

void tst_slotinfowidget::updateOverBus()
{
    QFETCH(QStringList, script);
    QFETCH(bool, complete);
    QFETCH(QList<int>, wire);

    const QList<QByteArray> records
        = { dataRecord(0x0000, 1), dataRecord(0x0010, 2), dataRecord(0x0020, 3), endRecord };
    QVERIFY(root->write("updates/module.hex", records.join()));

    SimBus bus({ "1=4AI" });
    QVERIFY2(bus.start(), qPrintable(bus.errorString()));
    WorkerRig rig(bus.devicePath());
    rig.start();
    // One answered read proves that the worker is polling the line before the script changes the
    // simulator and the update begins.
    rig.send(busRequest(READ, 1, "deviceType"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.replyCount(), 1, 20000);
    for (const QString& line : script)
        QVERIFY2(bus.send(line), qPrintable(line));

    cDevice* d = addDevice(1, 1);
    d->softwareVersion = 0x01020304;
    slotInfoWidget page(nullptr, 1);
    page.upload()->setDevice(bus.devicePath());
    page.upload()->setTimings(1000, complete ? 5000 : 1500);
    // A direct connection runs the slot inside the emit, whichever thread the worker belongs to; a
    // queued one could not carry the Transaction reference.
    connect(&page, &slotInfoWidget::signalToParent, rig.w.get(), &worker::addTransInQueue,
        Qt::DirectConnection);
    connect(&page, &slotInfoWidget::updateEnd, rig.w.get(), &worker::slotRestartModbus,
        Qt::DirectConnection);
    QSignalSpy ended(&page, &slotInfoWidget::updateEnd);
    QSignalSpy finished(page.upload(), &cFirmwareUpload::finished);
    QSignalSpy progress(page.upload(), &cFirmwareUpload::progressChanged);

    child<QComboBox>(&page, "comboUpdateFiles")->setCurrentIndex(1);
    QTest::mouseClick(child<QAbstractButton>(&page, "bUpdateStart"), Qt::LeftButton);
    QVERIFY(!child<QAbstractButton>(&page, "bBackDevice")->isEnabled());
    QVERIFY(!child<QAbstractButton>(&page, "bUpdateStart")->isEnabled());
    // The announcement: "updateSoftware" with the module's software word.
    QVERIFY(bus.waitForFrame([](const SimFrame& f) {
        return !f.reply && f.function == 16 && f.address == 501 && f.count == 2;
    }));
    // Worker and uploader use the same line, so the worker has to let go of it for the loader's
    // frames.
    QTRY_VERIFY_WITH_TIMEOUT(rig.w->isStopped(), 5000);

    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    QCOMPARE(finished.at(0).at(0).toBool(), complete);
    QCOMPARE(ended.count(), 1);

    // The end record travels padded with 16 zero bytes, which brings its 6 bytes to the 22 of a
    // data frame.
    QList<QByteArray> expected;
    for (int index : wire)
        expected << (index == 3 ? QByteArray::fromHex("3a00000001ff" + QByteArray(32, '0'))
                                : wireFrame(records.at(index)));
    QCOMPARE(loaderFramesOnWire(bus), expected);

    const QStringList texts = log->texts();
    // Both texts are matched whole, spacing included: no space before the slot number in the
    // first, one in the second.
    QVERIFY2(texts.contains(QStringLiteral("Обновление прошивки модуля1 (4AI) запущено")),
        qPrintable(texts.join('|')));
    QCOMPARE(
        texts.contains(QStringLiteral("Обновление прошивки модуля 1 (4AI) завершено")), complete);
    // 100 may be reported only as the last step, so a full bar means that the upload is over.
    if (complete) {
        QCOMPARE(progress.last().at(0).toInt(), 100);
        for (int i = 0; i + 1 < progress.count(); ++i)
            QVERIFY(progress.at(i).at(0).toInt() < 100);
    }
    QVERIFY(child<QAbstractButton>(&page, "bBackDevice")->isEnabled());
    QCOMPARE(child<QComboBox>(&page, "comboUpdateFiles")->currentIndex(), 0);

    // The bus is polled again.
    QVERIFY(bus.send("loader off"));
    QVERIFY(bus.send("loader resume"));
    QTRY_VERIFY_WITH_TIMEOUT(!rig.w->isStopped(), 5000);
    rig.send(busRequest(READ, 1, "deviceType"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.replyCount(), 2, 20000);
}

void tst_slotinfowidget::refusalsAreBounded()
{
    QVERIFY(root->write("updates/module.hex", dataRecord(0, 1) + endRecord));
    SimBus bus({ "1=4AI" });
    QVERIFY2(bus.start(), qPrintable(bus.errorString()));
    // Far more refusals than the uploader will put up with, so its own limit ends the run.
    QVERIFY(bus.send("loader nak 1000"));
    addDevice(1, 1);
    // The uploader is used without a page here, so its announce signal is connected to the worker
    // directly.
    cFirmwareUpload upload(1);
    upload.setDevice(bus.devicePath());
    upload.setTimings(200, 5000);
    QSignalSpy finished(&upload, &cFirmwareUpload::finished);
    // The worker's write puts the simulator's slot into its loader.
    WorkerRig rig(bus.devicePath());
    rig.start();
    connect(&upload, &cFirmwareUpload::announce, rig.w.get(), &worker::addTransInQueue,
        Qt::DirectConnection);
    QVERIFY(upload.start(root->file("updates/module.hex"), QStringLiteral("4AI"), 0));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    const QList<QByteArray> frames = loaderFramesOnWire(bus);
    QCOMPARE(frames.size(), 21); // the frame and twenty repeats
    for (const QByteArray& f : frames)
        QCOMPARE(f, wireFrame(dataRecord(0, 1)));
}

void tst_slotinfowidget::lineVanishesMidUpdate()
{
    QVERIFY(root->write("updates/module.hex", dataRecord(0, 1) + endRecord));
    // Held by pointer so that the line can be taken away in the middle of the test.
    auto bus = std::make_unique<SimBus>(QStringList { "1=4AI" });
    QVERIFY2(bus->start(), qPrintable(bus->errorString()));
    QVERIFY(bus->send("loader silent"));
    WorkerRig rig(bus->devicePath());
    rig.start();
    rig.send(busRequest(READ, 1, "deviceType"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.replyCount(), 1, 20000);
    addDevice(1, 1);
    slotInfoWidget page(nullptr, 1);
    page.upload()->setDevice(bus->devicePath());
    page.upload()->setTimings(1000, 4000);
    connect(&page, &slotInfoWidget::signalToParent, rig.w.get(), &worker::addTransInQueue,
        Qt::DirectConnection);
    QSignalSpy ended(&page, &slotInfoWidget::updateEnd);
    child<QComboBox>(&page, "comboUpdateFiles")->setCurrentIndex(1);
    QTest::mouseClick(child<QAbstractButton>(&page, "bUpdateStart"), Qt::LeftButton);
    // The silent loader leaves the uploader waiting after its first frame; only then is the bus
    // removed, so the loss falls inside a running upload.
    QTRY_COMPARE_WITH_TIMEOUT(loaderFramesOnWire(*bus).size(), 1, 15000);
    bus.reset(); // socat and the simulator go
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 15000);
    QCOMPARE(page.upload()->state(), cFirmwareUpload::Idle);
    QVERIFY(child<QAbstractButton>(&page, "bBackDevice")->isEnabled());
    EventTurns::drain(); // a second end would be posted by now
    QCOMPARE(ended.count(), 1);
}

void tst_slotinfowidget::menuExitMidUpdateRestartsBus()
{
    QVERIFY(root->write("updates/module.hex", dataRecord(0, 1) + endRecord));
    addDevice(3, 4);
    dMenu menu;
    QList<int> offsets;
    // No worker takes part: the requests are only noted, which is enough to leave the update
    // running.
    connect(
        &menu, &dMenu::signalToWorker, this, [&offsets](Transaction& t) { offsets << t.offset; });
    QSignalSpy restart(&menu, &dMenu::signalRestartLocalModbus);
    menu.openSlotInfoWidget(3);
    QCOMPARE(menu.title(), QStringLiteral("МОДУЛЬ 3"));
    // The menu owns the page and may delete it on exit; a QPointer turns null then instead of
    // dangling.
    QPointer<slotInfoWidget> page = qobject_cast<slotInfoWidget*>(menu.hostedWidget());
    QVERIFY(page);
    child<QComboBox>(page, "comboUpdateFiles")->setCurrentIndex(1);
    QTest::mouseClick(child<QAbstractButton>(page, "bUpdateStart"), Qt::LeftButton);
    QVERIFY(page->isUpdating());
    QCOMPARE(offsets, QList<int> { 501 });

    // The back button is off while it runs.
    QSignalSpy back(page.data(), &slotInfoWidget::back);
    QTest::mouseClick(child<QAbstractButton>(page, "bBackDevice"), Qt::LeftButton);
    QCOMPARE(back.count(), 0);

    auto* exit = menu.findChild<QAbstractButton*>(QStringLiteral("exitButton"));
    QVERIFY(exit);
    exit->click();
    QCOMPARE(restart.count(), 1);
    // Forces any pending deletion of the page now. Its destruction must not ask for a second
    // restart on top of the one from the exit button.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(restart.count(), 1);
    const QStringList texts = log->texts();
    QVERIFY(texts.contains(QStringLiteral("Обновление прошивки модуля3 (6DI6RO) запущено")));
    QVERIFY(!texts.contains(QStringLiteral("Обновление прошивки модуля 3 (6DI6RO) завершено")));
}

QTEST_MAIN(tst_slotinfowidget)
#include "tst_slotinfowidget.moc"
