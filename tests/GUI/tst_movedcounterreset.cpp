// An analog input's counter reset time moved to later today after that day's
// close, by each road a reset time comes by: a Modbus master's write, the
// counter dialog, the PC link's channel settings. Each arms today's new
// moment: a second close, a second row in the day's counter file.
#include "Access/cExpertAccess.h"
#include "Archive/cArchivator.h"
#include "Archive/cArchiveCodec.h"
#include "Channels/ChannelOptions.h"
#include "Channels/cChannelLists.h"
#include "CommunicatePC/cPcLinkCommands.h"
#include "CommunicatePC/cPcLinkFramer.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "ExtModbus/ModbusSlaveWorker.h"
#include "GUI/analogInputSettingsDialog.h"
#include "GUI/counterSettingsDialog.h"
#include "Grafika/wButtonStyled.h"
#include "Settings/cChannelRecords.h"
#include "support/AccessRegistry.h"
#include "support/DrivenClock.h"
#include "support/KeyboardEntry.h"
#include "support/LogCapture.h"
#include "support/RegistryCleanup.h"
#include "support/TempRoot.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeEdit>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Writes AI1's reset time by one road.
using Road = std::function<void(const QTime&)>;

// Takes the road a Modbus master's write takes, with a handler of its own that lives for this one
// call.
void overModbus(const QTime& t)
{
    // The handler as its engine calls it: hour in the high byte, minute low.
    ModbusSlaveWorker handler;
    // The word goes in low byte first: 14:32 gives 14 * 256 + 32 = 3616 = 0x0E20, so data[0] is
    // 0x20 and data[1] is 0x0E.
    tModbusBuffer buffer {};
    const quint16 word = quint16(t.hour() * 256 + t.minute());
    buffer.data[0] = quint8(word & 0xFF);
    buffer.data[1] = quint8(word >> 8);
    handler.slotFromExtModbus(QStringLiteral("analogInChan1CounterResetTime"), buffer);
}

// Works both dialogs by their buttons. The sender to the PC is replaced by one that does nothing,
// so saving here tests the dialog's own road and not the link.
void throughTheDialog(const QTime& t)
{
    analogInputSettingsDialog d(0);
    auto services = cSettingsDialogFrame::Services::standard();
    services.sendToPc = [](QByteArray&) {};
    d.setServices(services);
    d.show();
    // Set up before the click that opens the counter dialog, so it is waiting when that dialog
    // appears.
    whenShown<counterSettingsDialog>([t](counterSettingsDialog* cd) {
        cd->findChild<QTimeEdit*>("timeEdit")->setTime(t);
        cd->findChild<wButtonStyled*>("applyButton")->click();
    });
    d.findChild<wButtonStyled*>("counterButton")->click();
    d.findChild<wButtonStyled*>("saveButton")->click();
    // A QVERIFY in a helper records the failure but returns from the helper only; the calling test
    // goes on to its own checks.
    QVERIFY(d.isClosing());
}

// Packs AI1's present settings, changes the reset time alone and hands the whole record back, so
// the other settings return as they were.
void fromThePc(const QTime& t)
{
    QJsonObject record;
    cChannelLists::modifyAs<ChannelOptions>(
        TypeAnalog, 0, [&](ChannelOptions& c) { record = cChannelRecords::packAnalogIn(c); });
    // toObject() gives a copy, so the changed "Counter" object has to be inserted into the record
    // again below.
    QJsonObject counter = record.value(QStringLiteral("Counter")).toObject();
    counter.insert(QStringLiteral("ResetTime"), t.toString(QStringLiteral("hh:mm")));
    record.insert(QStringLiteral("Counter"), counter);
    cPcLinkCommands commands;
    cPcLinkMessage m;
    m.tag = "ChannelSettings";
    // The casts fix the type of each item: channel type, zero-based index, then the record as JSON
    // text.
    m.items << qint32(TypeAnalog) << qint32(0)
            << QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
    commands.handle(m);
}

} // namespace

// addColumn<Road>() and QFETCH need the type known to Qt's metatype system, and the macro has to
// stand at global scope.
Q_DECLARE_METATYPE(Road)

class tst_movedcounterreset : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void secondCloseToday_data();
    void secondCloseToday();

private:
    std::unique_ptr<TempRoot> root;
    std::unique_ptr<LogCapture> log;
    std::unique_ptr<DrivenClock> clock;
};

void tst_movedcounterreset::init()
{
    root = std::make_unique<TempRoot>();
    log = std::make_unique<LogCapture>();
    // 14:00 lies before both reset times used below, 14:32 and 14:34, so each is still to come on
    // this day.
    clock = std::make_unique<DrivenClock>(QDateTime(QDate(2026, 3, 1), QTime(14, 0)));
    fillDateTimeFormats();
    testAccess();
    expertAccess->setPanelLogin({ QStringLiteral("Тест"), 0 });
    {
        // The block releases mSysOpt before mListAnalogIn is locked below, so init() never holds
        // the two together.
        cRankedLocker lock(&mSysOpt);
        systemOptions.XRange = 300;
        systemOptions.ChannelSettingsLock = false;
        systemOptions.TypeRavelstock = 0;
    }
    auto* c = new ChannelOptions;
    c->setNumber(1);
    c->setSlot(1);
    c->setName(QStringLiteral("AI1"));
    c->setSignalType(ChannelOptions::MeasureCurrent);
    c->setValueType(2);
    c->setEnable(true);
    Counter counter;
    counter.state = true;
    // Only the state is set; the reset time keeps its default until a road writes it.
    c->setCounter(counter);
    cRankedLocker lock(&mListAnalogIn);
    listAnalogIn.append(c);
}

void tst_movedcounterreset::cleanup()
{
    // The registry's objects go first, while the clock, the log and the root are still there;
    // those then go in the reverse of their making.
    deleteRegistryObjects();
    clock.reset();
    log.reset();
    root.reset();
}

void tst_movedcounterreset::secondCloseToday_data()
{
    QTest::addColumn<Road>("road");
    QTest::newRow("Modbus slave") << Road(overModbus);
    QTest::newRow("counter dialog") << Road(throughTheDialog);
    QTest::newRow("PC link") << Road(fromThePc);
}

// AI1 closes at 14:32; at 14:33 its reset time becomes 14:34: a second close
// at 14:34.
void tst_movedcounterreset::secondCloseToday()
{
    QFETCH(Road, road);
    cArchivator writer;
    ChannelOptions* input = listAnalogIn.at(0);
    // This connection carries a close from the channel to the archive; without it no row would be
    // written.
    connect(input, &ChannelOptions::saveCounterSignal, &writer, &cArchivator::saveCounter);
    // Reads the file anew at each call, so a later call sees rows added since. Column 0 holds the
    // row's time.
    const auto rowTimes = [this] {
        QStringList times;
        const QByteArray day = root->read(QStringLiteral("archive/counters/2026_03_01.dat"));
        for (const QStringList& row : cArchiveCodec::readCounterRows(day))
            times << row.value(0);
        return times;
    };
    road(QTime(14, 32));
    QCOMPARE(input->getCounter().resetTime, QTime(14, 32));
    // From 14:31:58 three seconds lead to 14:32:01, across the reset moment.
    clock->set(QDateTime(QDate(2026, 3, 1), QTime(14, 31, 58)));
    clock->advanceSecs(3);
    QCOMPARE(rowTimes(), QStringList { "2026_03_01-14_32" });

    clock->set(QDateTime(QDate(2026, 3, 1), QTime(14, 33)));
    road(QTime(14, 34));
    QCOMPARE(input->getCounter().resetTime, QTime(14, 34));
    // The next close must still be today; a channel that counted this day as done would name a
    // later date.
    QCOMPARE(input->nextCounterClose(), QDateTime(QDate(2026, 3, 1), QTime(14, 34)));
    clock->set(QDateTime(QDate(2026, 3, 1), QTime(14, 33, 58)));
    clock->advanceSecs(3);
    // The outer parentheses keep the comma between the two strings from splitting the macro's
    // arguments.
    QCOMPARE(rowTimes(), (QStringList { "2026_03_01-14_32", "2026_03_01-14_34" }));
}

QTEST_MAIN(tst_movedcounterreset)
#include "tst_movedcounterreset.moc"
