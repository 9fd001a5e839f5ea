// Shows the touch widgets alone on the screen, with sample channels, for
// pictures of them (under Xvfb with tools/screenshot):
//     widgetgallery tiles|keyboard|math|archive|period|picker|iplist|setpoint
// ("archive": the archive viewer over three hours of sample records up to
// now, two inputs, a counter and two relays chosen; "iplist": the device
// address list dialog over three sample devices).
// Runs in a temporary working directory that is also the platform root, with
// the program's own pictures installed there; ends after 60 s.
#include "Archive/cArchiveCodec.h"
#include "Channels/ChannelOptions.h"
#include "Channels/Ustavka.h"
#include "Channels/cParrentChannel.h"
#include "Channels/cRelay.h"
#include "Core/registry.h"
#include "Core/selectedChannels.h"
#include "GUI/ListIpAddressDialog.h"
#include "GUI/archiveDialog.h"
#include "GUI/cChannelDialogs.h"
#include "GUI/cCustomPeriod.h"
#include "GUI/keyboard.h"
#include "GUI/mathKeyboard.h"
#include "GUI/selectChannelDialog.h"
#include "Grafika/MyComboBox.h"
#include "Grafika/ValueForm.h"
#include "Grafika/wButtonStyled.h"
#include "Grafika/wValue.h"
#include "Grafika/wValueBar.h"
#include "Settings/IpAddress.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cmath>
#include <malloc.h>

namespace {

// A setpoint that only reports what it is given.
class SampleSetpoint : public QObject
{
    Q_OBJECT
public:
    // Mind the order: the parameters are mode, level, output, while the look is filled as mode,
    // output, level.
    SampleSetpoint(int mode, double level, bool output)
        : look { mode, output, level }
    {
    }
    BaseValueWidget::SetpointLook look;
signals:
    void stateChanged(bool);
};

// The program's own pictures (arrows, markers, busy animation, backspace),
// as scripts/install-pictures.sh puts them.
void installPictures()
{
    // The source directory is a string literal fixed at build time. The targets are relative
    // paths, so the working directory must already be the temporary one.
    const QDir images(QStringLiteral(RAVELSTOCK_SOURCE_DIR "/Images"));
    // Copies the files flat into the working directory. QFile::copy() does not overwrite and its
    // result is ignored, so a missing picture does not stop the program.
    for (const QString& name :
        QDir(images.filePath(QStringLiteral("workdir"))).entryList(QDir::Files))
        QFile::copy(images.filePath(QStringLiteral("workdir/") + name), name);
    // QFile::copy() does not create directories.
    QDir().mkpath(QStringLiteral("opt"));
    QFile::copy(
        images.filePath(QStringLiteral("opt/backspace.png")), QStringLiteral("opt/backspace.png"));
}

// The tile gets a callback that reads s->look at the moment it is called, so s must be alive
// whenever the tile asks. The state change is reported by a direct call, not through the signal.
void attach(BaseValueWidget* tile, SampleSetpoint* s)
{
    tile->addSetpoint(s, [s] { return s->look; });
    tile->ustStateChanged(true);
}

} // namespace

// Three hours of records every 500 ms up to now: two slow waves, a counter,
// relay 1 switching every 20 minutes, relay 11 on for the last hour, and ten
// minutes without records.
void writeSampleArchive()
{
    // One deflate per record: keep the heap top instead of returning it each time.
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime from = now.addSecs(-3 * 3600);
    QDir().mkpath("archive/data");
    // Record times count up from this base in whole seconds.
    const quint32 t0 = quint32(cArchiveCodec::recordTime(from));
    // Path to file contents: records are gathered in memory and each hour file is written once at
    // the end.
    QMap<QString, QByteArray> files;
    // 21600 steps of half a second. Times have whole seconds, so k = 0 and k = 1 both give s = 0
    // and two records share each time.
    for (int k = 0; k < 3 * 3600 * 2; ++k) {
        const int s = k / 2;
        // Leaves out seconds 4000 to 4599, which is 1200 records.
        if (s >= 4000 && s < 4600)
            continue;
        sTickCh r;
        r.time = t0 + quint32(s);
        r.nAnalogIn = 2;
        r.nCounter = 1;
        r.nRelay = 48;
        // Swings between 300 and 700 with a period of about 94 minutes (900 times 2 pi seconds),
        // so nearly two waves fit in the three hours.
        r.analogIn[0] = float(500 + 200 * std::sin(s / 900.0));
        // Swings between 180 and 420 with a period of about 136 minutes.
        r.analogIn[1] = float(300 + 120 * std::cos(s / 1300.0));
        // Integer division: the counter goes up by one every 36 s and ends at 299.
        r.counter[0] = float(s / 36);
        // Relay indexes start at 0, so this is relay 1: off for seconds 0 to 1199, on for 1200 to
        // 2399, and so on, ending with an off stretch.
        r.setRelay(0, (s / 1200) % 2);
        r.setRelay(10, s >= 2 * 3600);
        // Integer arithmetic rounds s down to a whole minute, 125 to 120. This moment just picks
        // the hour file; r.time keeps the exact second.
        const QDateTime moment = from.addSecs(s / 60 * 60);
        const QString name = cArchiveCodec::hourName(moment) + ".dat";
        // The hour still running goes to archive/, earlier hours to archive/data/.
        const bool current = cArchiveCodec::hourName(moment) == cArchiveCodec::hourName(now);
        files[(current ? QStringLiteral("archive/") : QStringLiteral("archive/data/")) + name]
            += cArchiveCodec::hourRecord(r);
    }
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile f(it.key());
        if (f.open(QIODevice::WriteOnly))
            f.write(it.value());
    }
    // Held until the function returns, so both inputs are added under one lock.
    cRankedLocker lock(&mListAnalogIn);
    const QStringList names { QStringLiteral("Печь 1"), QStringLiteral("Давление") };
    // Two inputs, to match nAnalogIn in the records. Their numbers start at 1, whereas the
    // selections in main() use indexes from 0.
    for (int i = 0; i < 2; ++i) {
        auto* input = new ChannelOptions();
        input->setNumber(i + 1);
        input->setName(names.at(i));
        Counter c;
        c.name = QStringLiteral("Расход газа");
        input->setCounter(c);
        listAnalogIn.append(input);
    }
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Without an argument this is empty, which is not among the modes, so the usage text follows.
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QStringList modes { "tiles", "keyboard", "math", "archive", "period", "picker", "iplist",
        "setpoint" };
    if (!modes.contains(what)) {
        QTextStream(stderr) << "usage: widgetgallery " << modes.join('|') << "\n";
        return 2;
    }
    // The order matters: change into the directory, set the root, then install the pictures, all
    // before a widget is created. Declared ahead of the widgets, the directory is removed after
    // they are destroyed.
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    qputenv("RAVELSTOCK_ROOT", dir.path().toLocal8Bit());
    installPictures();

    QWidget screen;
    screen.setStyleSheet("background-color: white;");
    screen.setGeometry(0, 0, 1024, 768);

    // These two channels and the two setpoints below serve the "tiles" mode; the tiles are given
    // their addresses.
    cParrentChannel furnace;
    furnace.enabled = true;
    furnace.setName(QStringLiteral("Печь 1"));
    furnace.setUnits(QStringLiteral("°C"));
    furnace.setPrecision(1);
    furnace.setLowerMeasLimit(0);
    furnace.setHigherMeasLimit(1200);
    furnace.currentValue = 734.2;
    cParrentChannel pressure;
    pressure.enabled = true;
    pressure.setName(QStringLiteral("Давление"));
    pressure.setUnits(QStringLiteral("МПа"));
    pressure.setPrecision(2);
    pressure.currentValue = 62.5;
    SampleSetpoint above(0, 75, false);
    SampleSetpoint below(1, 25, false);

    // Declared after screen, so the dialog is deleted first and takes itself off its parent's
    // child list. In the opposite order screen would delete it and the pointer would delete it
    // again.
    std::unique_ptr<QDialog> dialog;
    if (what == "tiles") {
        // The tiles are children of screen, which deletes them; dialog stays empty in this mode.
        auto* value = new wValue(&screen, true);
        value->setGeometry(40, 40, 300, 50);
        value->setColor(QColor(13, 163, 140));
        value->setChanType(TypeAnalog);
        value->setChannel(&furnace);
        auto* box = new ValueForm(&screen, true);
        box->setGeometry(40, 120, 200, 100);
        box->setColor(QColor(66, 66, 165));
        box->setChanType(TypeAnalog);
        box->setChannel(&pressure);
        auto* bar = new wValueBar(&screen, true);
        bar->setGeometry(400, 40, 120, 500);
        bar->setColor(QColor(232, 76, 61));
        bar->setChanType(TypeAnalog);
        attach(bar, &above);
        attach(bar, &below);
        bar->setChannel(&pressure);
        auto* button = new wButtonStyled(&screen);
        button->setText(QStringLiteral("Канал 1"));
        button->setAlignLeft();
        button->setGeometry(40, 260, 300, 60);
        auto* light = new wButtonStyled(&screen);
        light->setText(QStringLiteral("НАЗАД"));
        light->setColorText(QColor(14, 210, 226));
        light->setColorBg(QColor(240, 240, 240));
        light->setGeometry(40, 340, 300, 60);
        auto* combo = new MyComboBox(&screen);
        combo->addItems({ "Eng.", "Рус." });
        combo->setGeometry(40, 420, 200, 50);
    } else if (what == "keyboard") {
        // A static member, so it can be set before the keyboard is constructed.
        keyboard::olderprop = QStringLiteral("Печь 1");
        auto* kb = new keyboard(&screen);
        kb->setWarning(QStringLiteral("Введите имя"), false);
        dialog.reset(kb);
    } else if (what == "archive") {
        // Puts the files on disk and the inputs in listAnalogIn before the viewer exists.
        writeSampleArchive();
        auto* viewer = new archiveDialog(&screen);
        viewer->selection().channels[0] = { TypeAnalog, 0 };
        viewer->selection().channels[1] = { TypeAnalog, 1 };
        viewer->selection().channels[2] = { TypeCounter, 0 };
        // Indexes 0 and 10 are the two relays that writeSampleArchive() switches, relays 1 and 11.
        viewer->selection().relays[0] = 0;
        viewer->selection().relays[1] = 10;
        // Fires once the event loop runs, by which time screen and dialog have been shown. With
        // viewer as context the call is dropped if the viewer is gone.
        QTimer::singleShot(0, viewer, [viewer] {
            const QDateTime now = QDateTime::currentDateTime();
            viewer->setWindow(now.addSecs(-3 * 3600), now);
            viewer->loadArchive();
            viewer->updateLegend();
        });
        dialog.reset(viewer);
    } else if (what == "period") {
        const QDateTime now = QDateTime::currentDateTime();
        dialog.reset(new cCustomPeriod(now.addSecs(-3600), now, &screen));
    } else if (what == "picker") {
        // Static because the dialog gets its address and is still in use in exec(), long after
        // this branch has ended.
        static selectedChannels choice;
        choice.channels[0] = { TypeCounter, 3 };
        choice.channels[1] = { TypeFreq, 2 };
        choice.relays[0] = 0;
        choice.relays[1] = 10;
        dialog.reset(new selectChannelDialog(&choice, &screen));
    } else if (what == "iplist") {
        // Static for the same reason as choice above.
        static IpAddress devices;
        devices.AddIp(IpParameter("192.168.1.10", "000017", "Печь 1"));
        devices.AddIp(IpParameter("192.168.1.11", "000018", "Печь 2"));
        devices.AddIp(IpParameter("10.0.0.5", "001024", "Ковш"));
        dialog.reset(new ListIpAddressDialog(&screen, &devices));
    } else if (what == "setpoint") {
        // An alarm on the second sample input that switches relay 2.
        for (int i = 0; i < 2; ++i) {
            // Two relays, so that index 1, relay 2, exists for the alarm.
            auto* relay = new cRelay(static_cast<unsigned char>(i), 2);
            relay->setEnable(true);
            listRelays.append(relay);
        }
        {
            // The block releases this lock before the one for the setpoints is taken.
            cRankedLocker lock(&mListAnalogIn);
            auto* input = new ChannelOptions();
            input->setNumber(1);
            input->setName(QStringLiteral("Давление"));
            input->enabled = true;
            listAnalogIn.append(input);
        }
        auto* alarm = new Ustavka;
        alarm->setUstavka(
            QStringLiteral("Давление выс."), 0, TypeAnalog, Ustavka::FixAbove, 6.3, 0.2, 1);
        alarm->messOn = QStringLiteral("Давление выше нормы");
        alarm->messOff = QStringLiteral("Давление в норме");
        alarm->setTimeUpdate(1500);
        {
            // The alarm is complete before it enters the list, so whoever takes the lock finds no
            // half-set entry. It must be there before makeSetpoint(0) is called.
            cRankedLocker lock(&mListUstvok);
            listUstavok.append(alarm);
        }
        dialog.reset(cChannelDialogs::makeSetpoint(0, &screen));
    } else {
        // Only "math" can get here, since unknown modes were refused at the start.
        mathKeyboard::olderprop = QStringLiteral("sqrt(x1)+x2*2");
        dialog.reset(new mathKeyboard(&screen));
    }
    screen.show();
    if (dialog) {
        // The two keyboards get a fixed place, the archive viewer keeps its own, and the others
        // are centred: a dialog 600 wide goes to x = 212.
        if (what == "keyboard" || what == "math")
            dialog->move(108, 142);
        else if (what != "archive")
            dialog->move((1024 - dialog->width()) / 2, (768 - dialog->height()) / 2);
        dialog->show();
    }
    // Ends a run that nobody closes.
    QTimer::singleShot(60000, &app, &QApplication::quit);
    return app.exec();
}

#include "widgetgallery.moc"
