#include "support/ScreenRig.h"
#include "support/AccessRegistry.h"

#include "Archive/cArchiveCodec.h"

#include "Access/cExpertAccess.h"
#include "Core/InputTypes.h"
#include "Core/registry.h"
#include "FirstLoadForm.h"
#include "GUI/cMainScreenDialogs.h"
#include "Grafika/BaseValueWidget.h"
#include "Grafika/cPanelLook.h"
#include "mainwindow.h"
#include "support/ArchiveFixture.h"
#include "support/SimBus.h"
#include "support/TouchSteps.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QtMath>
#include <QtTest>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The desktop settings plus what some screens show only when it exists: two
// setpoints on the first input (the markers on its bar, the setpoint dialog),
// one that asks for acknowledgement, and a computed channel (its dialog and the formula).
QByteArray withScreenObjects(const QByteArray& appOptions)
{
    QJsonObject o = QJsonDocument::fromJson(appOptions).object();
    const auto setpoint = [](const char* name, int kind, double level) {
        return QJsonObject { { "Identifikator", QString::fromUtf8(name) }, { "UstavkaChannel", 0 },
            { "ChannelType", 1 }, { "TypeFix", kind }, { "StateHiValue", level },
            { "lowHisteresis", 0.5 }, { "numRelayUp", -1 }, { "MessInHigh", QString() },
            { "MessNormHigh", QString() }, { "KvitirUp", false }, { "TimeUpdate", 500.0 } };
    };
    // The third asks for the operator's acknowledgement when it switches:
    // AI4 at its top, which the simulator's own wave never reaches.
    QJsonObject acknowledged = setpoint("AI4 макс.", 0, 19.6);
    acknowledged.insert(QStringLiteral("UstavkaChannel"), 3);
    acknowledged.insert(QStringLiteral("lowHisteresis"), 0.1);
    acknowledged.insert(QStringLiteral("KvitirUp"), true);
    acknowledged.insert(
        QStringLiteral("MessInHigh"), QStringLiteral("Ток AI4 выше 19,6 мА: проверьте датчик"));
    acknowledged.insert(QStringLiteral("MessNormHigh"), QStringLiteral("Ток AI4 в норме"));
    o.insert(QStringLiteral("countUst"), 3);
    o.insert(QStringLiteral("ustavki"),
        QJsonArray { setpoint("Верх", 0, 18.0), setpoint("Низ", 1, 6.0), acknowledged });
    // A diagram of a boiler: three elements (form, value, bar) and a marker
    // of the first setpoint, on the picture the seed draws.
    const auto ints = [](std::initializer_list<int> v) {
        QJsonArray a;
        for (int x : v)
            a.append(x);
        return a;
    };
    o.insert(QStringLiteral("countMnemoSchem"), 1);
    o.insert(QStringLiteral("mnemoSchem"),
        QJsonArray { QJsonObject { { "Name", QStringLiteral("Котельная") },
            { "FileName", "boiler" }, { "Ustavki", ints({ 0 }) },
            { "PossitionUst",
                QJsonObject { { "UstCoordsX", ints({ 420 }) }, { "UstCoordsY", ints({ 120 }) } } },
            { "Channels", ints({ 0, 1, 0 }) },
            { "Types", ints({ TypeAnalog, TypeAnalog, TypeFreq }) },
            { "WidgetTypes", ints({ WidgetValueForm, WidgetValue, WidgetValueBar }) },
            { "ChannelsRect",
                QJsonObject { { "PosX", ints({ 60, 620, 840 }) }, { "PosY", ints({ 60, 60, 240 }) },
                    { "Width", ints({ 220, 200, 120 }) },
                    { "Height", ints({ 160, 90, 300 }) } } } } });
    o.insert(QStringLiteral("countMath"), 1);
    o.insert(QStringLiteral("mathChannels"),
        QJsonArray { QJsonObject { { "Name", QStringLiteral("Сумма") }, { "MathString", "x1 + x2" },
            { "MathUnit", QStringLiteral("мА") }, { "HigherMeasureLimit", 40.0 },
            { "LowerMeasureLimit", 0.0 }, { "X1", 1 }, { "X2", 2 }, { "X3", 0 }, { "X4", 0 } } });
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The seeded diagram's plant: a boiler, its pipes and a pump, drawn as a
// customer's picture would be, over the 1024 x 608 diagram area.
bool writeDiagramPicture(const QString& path)
{
    QImage picture(1024, 608, QImage::Format_RGB32);
    picture.fill(QColor(236, 240, 241));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(44, 61, 77), 6));
    p.setBrush(QColor(189, 195, 199));
    p.drawRoundedRect(QRect(340, 200, 240, 320), 30, 30);
    p.setPen(QPen(QColor(41, 128, 185), 14));
    p.drawLine(40, 400, 340, 400);
    p.drawLine(580, 280, 900, 280);
    p.drawLine(900, 280, 900, 560);
    p.setPen(QPen(QColor(44, 61, 77), 6));
    p.setBrush(QColor(231, 76, 60));
    p.drawEllipse(QPoint(180, 400), 50, 50);
    p.end();
    QDir().mkpath(QFileInfo(path).path());
    return picture.save(path, "JPG");
}

// The archive a recorder in use holds when it starts again: the previous
// hour finished in "data/" and the current one up to now, a record every
// 10 s. The four inputs of slot 1 swing around the middle of 4-20 mA, the
// computed channel is their first two's sum, the digital inputs and the
// outputs follow slower waves and two relays switch every few minutes; what
// no module gives stays without a value.
bool writeArchiveHours(const QString& dataDir)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime hour(now.date(), QTime(now.time().hour(), 0));
    const auto hourOf = [](const QDateTime& from, int count) {
        const quint32 t0 = quint32(cArchiveCodec::recordTime(from));
        return ArchiveFixture::series(
            t0, count, ArchiveFixture::full(), 10000, [t0](sTickCh& r, int k) {
                const sTickCh none;
                const double t = double(t0) + 10.0 * k;
                std::copy(std::begin(none.analogIn), std::end(none.analogIn), r.analogIn);
                std::copy(std::begin(none.counter), std::end(none.counter), r.counter);
                std::copy(std::begin(none.freq), std::end(none.freq), r.freq);
                std::copy(std::begin(none.analogOut), std::end(none.analogOut), r.analogOut);
                std::copy(std::begin(none.mb), std::end(none.mb), r.mb);
                std::copy(std::begin(none.math), std::end(none.math), r.math);
                for (int i = 0; i < 4; ++i) {
                    r.analogIn[i] = float(12.0 + (5.0 - i) * qSin(t / (600.0 + 240.0 * i) + i));
                    r.analogOut[i] = r.analogIn[i];
                }
                for (int i = 0; i < 6; ++i)
                    r.freq[i] = float(500.0 + 400.0 * qSin(t / 1500.0 + i));
                r.math[0] = r.analogIn[0] + r.analogIn[1];
                r.setRelay(0, (qint64(t) / 240) % 2);
                r.setRelay(1, (qint64(t) / 420) % 3 == 0);
            });
    };
    const QString archive = dataDir + QStringLiteral("/archive/");
    const QDateTime previous = hour.addSecs(-3600);
    return ArchiveFixture::write(
               cArchiveCodec::finishedHourPath(archive, cArchiveCodec::hourName(previous)),
               hourOf(previous, 360))
        && ArchiveFixture::write(archive + cArchiveCodec::hourName(hour) + QStringLiteral(".dat"),
            hourOf(hour, int(hour.secsTo(now) / 10)));
}

// Closes a screen as its cancel does, unless its visit ended it already (a
// second reject would turn an accepted dialog's answer into a cancel).
void closeScreen(QWidget* w)
{
    if (!w->isVisible())
        return;
    if (auto* dialog = qobject_cast<QDialog*>(w))
        dialog->reject();
    else
        w->close();
}

} // namespace

ScreenRig::ScreenRig(const QString& dataDir)
    : m_dataDir(QDir(dataDir).absolutePath())
    , m_oldRoot(qgetenv("RAVELSTOCK_ROOT"))
    , m_oldCwd(QDir::currentPath())
{
    cMainScreenDialogs::useStandardDialogs();
    // The program's own font and Qt's Russian texts, as main() sets them.
    cPanelLook::apply();
}

ScreenRig::~ScreenRig()
{
    stop();
    QDir::setCurrent(m_oldCwd);
    qputenv("RAVELSTOCK_ROOT", m_oldRoot);
    qunsetenv("RAVELSTOCK_BUS");
}

bool ScreenRig::seed(const QString& dataDir, int edition, QString* error)
{
    const QString source = QStringLiteral(RAVELSTOCK_SOURCE_DIR);
    const QDir seedDir(source + QStringLiteral("/scripts/desktop-seed"));
    for (const QString& name : seedDir.entryList({ QStringLiteral("*.txt") }, QDir::Files)) {
        QFile f(seedDir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read ") + f.fileName();
            return false;
        }
        QByteArray bytes = f.readAll();
        if (name == QLatin1String("appoptions.txt"))
            bytes = withScreenObjects(bytes);
        if (name == QLatin1String("factoryparams.txt"))
            bytes.replace(
                "\"TypeRavelstock\":0", edition ? "\"TypeRavelstock\":1" : "\"TypeRavelstock\":0");
        if (!writeFile(dataDir + QLatin1Char('/') + name, bytes)) {
            *error = QStringLiteral("cannot write into ") + dataDir;
            return false;
        }
    }
    if (!writeDiagramPicture(dataDir + QStringLiteral("/mnemoDiagramm/boiler.jpg"))) {
        *error = QStringLiteral("cannot write the diagram's picture into ") + dataDir;
        return false;
    }
    if (edition == 0 && !writeArchiveHours(dataDir)) {
        *error = QStringLiteral("cannot write the archive into ") + dataDir;
        return false;
    }
    const QString backlight = dataDir + QStringLiteral("/sys/class/backlight/backlight/");
    writeFile(backlight + QStringLiteral("max_brightness"), "255\n");
    writeFile(backlight + QStringLiteral("brightness"), "255\n");
    // The program's pictures go where the board package puts them.
    const QString install = source + QStringLiteral("/scripts/install-pictures.sh");
    if (QFile::exists(install)) {
        QProcess p;
        p.start(QStringLiteral("bash"), { install, dataDir, dataDir });
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit
            || p.exitCode() != 0) {
            *error = QStringLiteral("install-pictures.sh: ")
                + QString::fromLocal8Bit(p.readAllStandardError());
            return false;
        }
    }
    return true;
}

bool ScreenRig::start(int edition, const Visit& atStart)
{
    stop();
    QDir().mkpath(m_dataDir);
    if (!seed(m_dataDir, edition, &m_error))
        return false;
    m_bus = std::make_unique<SimBus>(edition
            ? QStringList { QStringLiteral("1=STEEL"), QStringLiteral("2=8RP"),
                QStringLiteral("3=6DI6RO"), QStringLiteral("4=TABLO") }
            : QStringList { QStringLiteral("1=4AI"), QStringLiteral("2=8RP"),
                QStringLiteral("3=6DI6RO"), QStringLiteral("4=4AO") });
    if (!m_bus->start()) {
        m_error = QStringLiteral("simulator: ") + m_bus->errorString();
        return false;
    }
    qputenv("RAVELSTOCK_ROOT", m_dataDir.toLocal8Bit());
    qputenv("RAVELSTOCK_BUS", m_bus->devicePath().toLocal8Bit());
    QDir::setCurrent(m_dataDir);
    m_startedMs = QDateTime::currentMSecsSinceEpoch();
    m_window = std::make_unique<MainWindow>();
    m_window->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    m_window->setWindowFlags(Qt::Window);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get())) {
        m_error = QStringLiteral("the main window did not show");
        return false;
    }
    if (atStart) {
        if (!qobject_cast<FirstLoadForm*>(m_window->centralView())) {
            m_error = QStringLiteral("no splash at start");
            return false;
        }
        atStart(m_window.get());
    }
    if (!QTest::qWaitFor([this] { return m_window->isStartupDone(); }, 30000)) {
        m_error = QStringLiteral("the main window did not start");
        return false;
    }
    // The lists of inputs follow the modules found on the bus.
    if (!QTest::qWaitFor([] { return !slotTypes.isEmpty() && slotTypes.first() != 0; }, 30000)) {
        m_error = QStringLiteral("no module found in slot 1");
        return false;
    }
    m_edition = edition;
    settle();
    return true;
}

void ScreenRig::stop()
{
    if (m_window) {
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    m_bus.reset();
    m_edition = -1;
}

double ScreenRig::secondsUp() const
{
    return (QDateTime::currentMSecsSinceEpoch() - m_startedMs) / 1000.0;
}

bool ScreenRig::modal(const std::function<void()>& trigger, const Visit& visit, int timeoutMs)
{
    return modalAfter(trigger, Visit(), visit, timeoutMs);
}

bool ScreenRig::modalAfter(
    const std::function<void()>& trigger, const Visit& answer, const Visit& visit, int timeoutMs)
{
    QPointer<QWidget> before = QApplication::activeModalWidget();
    // The window answered: it may still be active while it goes.
    QPointer<QWidget> answered;
    QPointer<QWidget> visited;
    bool answering = bool(answer);
    bool inTrigger = true;
    bool done = false;
    bool seen = false;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* now = QApplication::activeModalWidget();
        const bool fresh = now && now != before && now->isVisible() && now != answered.data()
            && now != visited.data();
        if (done) {
            // A window that follows the visited one while the trigger still
            // runs (the note after a question's cancel) is closed unseen, so
            // that the trigger ends.
            if (!inTrigger)
                poll.stop();
            else if (fresh)
                closeScreen(now);
        } else if (fresh && answering) {
            answering = false;
            answered = now;
            settle();
            answer(now);
        } else if (fresh) {
            poll.stop();
            seen = true;
            visited = now;
            settle();
            visit(now);
            closeScreen(now);
            done = true;
            if (inTrigger)
                poll.start();
        } else if (clock.elapsed() > timeoutMs) {
            // An answer that did not end its window: the trigger waits in it.
            if (answered && answered->isVisible())
                closeScreen(answered);
            done = true;
        }
    });
    poll.start();
    trigger();
    inTrigger = false;
    // A dialog opened without a loop of its own (open(), show()) is visited
    // from here.
    (void)QTest::qWaitFor([&] { return done; }, timeoutMs + 1000);
    poll.stop();
    settle();
    return seen;
}

bool ScreenRig::menu(const QString& steps, const Visit& visit, int level)
{
    // The factory login sees every entry, the quality control login the
    // bulk saves, the ordinary one is refused; the menu logs out as it
    // closes.
    QString user = QStringLiteral("ОБЫЧНЫЙ");
    if (level == cExpertAccess::levelFactory)
        user = QStringLiteral("ЗАВОД");
    else if (level == cExpertAccess::levelQuality)
        user = QStringLiteral("КОНТРОЛЬ");
    testAccess()->setPanelLogin({ user, static_cast<unsigned char>(level) });
    auto* button = m_window->findChild<QAbstractButton*>(QStringLiteral("MenuButton"));
    bool pressed = true;
    const bool opened = modal([button] { button->click(); },
        [&](QWidget* menu) {
            pressed = press(menu, steps);
            settle();
            visit(menu);
        });
    return opened && pressed;
}

void ScreenRig::setDisplay(int display)
{
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.Display = display;
    }
    QMetaObject::invokeMethod(m_window.get(), "selectWidgetDiagram");
    settle();
    // The tiles are made empty and get their values on their next refresh.
    (void)QTest::qWaitFor(
        [this] {
            QWidget* view = m_window->centralView();
            if (!view)
                return false;
            const QList<BaseValueWidget*> tiles = view->findChildren<BaseValueWidget*>();
            for (BaseValueWidget* tile : tiles) {
                auto* value = tile->findChild<QLabel*>(QStringLiteral("Value"));
                if (value && !value->text().isEmpty())
                    return true;
            }
            return tiles.isEmpty();
        },
        5000);
    settle();
}

bool ScreenRig::press(QWidget* root, const QString& steps)
{
    return TouchSteps::press(root, steps, &ScreenRig::settle);
}

void ScreenRig::settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}
