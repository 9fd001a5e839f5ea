#include "support/ScreenTable.h"

#include "Archive/cArchiveCodec.h"
#include "Archive/cSteelMeasureFile.h"
#include "Channels/ChannelOptions.h"
#include "Channels/cChannelLists.h"
#include "Channels/cParrentChannel.h"
#include "Channels/cSteel.h"
#include "Core/GroupChannels.h"
#include "Core/Metka.h"
#include "Core/Mnemoschema.h"
#include "Core/registry.h"
#include "Core/tChangeParameterMetka.h"
#include "Core/typeSteelTech.h"
#include "Drivers/cClockTimer.h"
#include "FirstLoadForm.h"
#include "GUI/archiveDialog.h"
#include "GUI/cChannelDialogs.h"
#include "GUI/graphViewWidget.h"
#include "GUI/groupViewWidget.h"
#include "GUI/mathKeyboard.h"
#include "GUI/mnemoElementSettingsDialog.h"
#include "GUI/polarDiagramm.h"
#include "Grafika/BaseValueWidget.h"
#include "Grafika/Models/cMarkerRules.h"
#include "Grafika/wButtonStyled.h"
#include "PrintArchive/Models/settingsArchive.h"
#include "PrintArchive/archivePrintDialog.h"
#include "PrintArchive/graphArchiveWidget.h"
#include "Settings/cMetkaArchiveFile.h"
#include "Settings/cMetkaOptionsFile.h"
#include "mainwindow.h"
#include "support/ArchiveFixture.h"
#include "support/SimBus.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPainter>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QtMath>
#include <QtTest>

#include <memory>
#include <qcustomplot.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Visit = ScreenRig::Visit;
using Reach = std::function<bool(ScreenRig&, const Visit&)>;
using Finding = ScreenCheck::Finding;

QAbstractButton* named(QWidget* root, const QString& name)
{
    return root ? root->findChild<QAbstractButton*>(name) : nullptr;
}

// Whether the calls a screen put off (its first load 100 ms after opening,
// a list filled once the window shows) have all run: the screen's own
// event, not a time. Each is a cClockTimer::singleShot below the screen.
bool delayedCallsRun(QWidget* screen)
{
    for (cClockTimer* call :
        screen->findChildren<cClockTimer*>(QStringLiteral("cClockTimer::singleShot")))
        if (call->isActive())
            return false;
    return true;
}

// A touch on a button or field that opens a screen with a loop of its own;
// a list is scrolled first to bring it into view, as a finger does.
void touch(QWidget* target)
{
    if (!target)
        return;
    for (QWidget* p = target->parentWidget(); p; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            area->ensureWidgetVisible(target);
            ScreenRig::settle();
            break;
        }
    }
    auto* button = qobject_cast<QAbstractButton*>(target);
    if (target->isVisible() || !button)
        QTest::mouseClick(target, Qt::LeftButton);
    else
        button->click();
}

// The first entry of a list the menu fills at run time.
QAbstractButton* firstEntry(QWidget* menu, const QString& container)
{
    QWidget* list = menu->findChild<QWidget*>(container);
    if (!list)
        return nullptr;
    const QList<wButtonStyled*> entries = list->findChildren<wButtonStyled*>();
    return entries.isEmpty() ? nullptr : entries.first();
}

// The entry of a channel list of that number ("КАНАЛ 2").
QAbstractButton* listEntry(QWidget* menu, int number)
{
    for (wButtonStyled* b : menu->findChildren<wButtonStyled*>())
        if (b->isVisible() && b->id == number
            && b->text().startsWith(QStringLiteral("КАНАЛ %1").arg(number)))
            return b;
    return nullptr;
}

Reach mainView(int display)
{
    return [display](ScreenRig& rig, const Visit& visit) {
        rig.setDisplay(display);
        visit(rig.window());
        return true;
    };
}

Reach menuPage(const QString& steps, int level = 255)
{
    return [steps, level](
               ScreenRig& rig, const Visit& visit) { return rig.menu(steps, visit, level); };
}

// From a screen reached by outer, a touch on what pick finds opens the next.
Reach through(Reach outer, std::function<QWidget*(QWidget*)> pick)
{
    return [outer, pick](ScreenRig& rig, const Visit& visit) {
        bool reached = false;
        const bool outerReached = outer(rig, [&](QWidget* screen) {
            QWidget* button = pick(screen);
            if (!button) {
                qWarning() << "nothing to touch on" << screen->objectName();
                return;
            }
            // A screen may hold its buttons back while it loads, and set
            // what the next one shows by its first load.
            (void)QTest::qWaitFor(
                [screen, button] { return delayedCallsRun(screen) && button->isEnabled(); }, 15000);
            reached = rig.modal([button] { touch(button); }, visit);
        });
        return outerReached && reached;
    };
}

Reach through(Reach outer, const QString& button)
{
    return through(outer, [button](QWidget* screen) -> QWidget* { return named(screen, button); });
}

// From a screen reached by outer, a touch on its text field of that name.
Reach throughField(Reach outer, const QString& field)
{
    return through(
        outer, [field](QWidget* screen) { return screen->findChild<QLineEdit*>(field); });
}

// The popup window a touch on target opens from the screen reached by
// outer (a picker's list, a date field's calendar), visited as it shows and
// closed as a touch beside it would.
Reach popup(Reach outer, std::function<QWidget*(QWidget*)> open)
{
    return [outer, open](ScreenRig& rig, const Visit& visit) {
        bool reached = false;
        const bool outerReached = outer(rig, [&](QWidget* screen) {
            QWidget* shown = open(screen);
            reached = shown && QTest::qWaitFor([shown] { return shown->isVisible(); }, 15000)
                && QTest::qWaitForWindowExposed(shown);
            if (reached) {
                ScreenRig::settle();
                visit(shown);
            }
            if (shown)
                shown->close();
            ScreenRig::settle();
        });
        return outerReached && reached;
    };
}

// The menu page that the first entry of a list the menu fills opens on
// its host page.
Reach hostedEntry(const QString& steps, const QString& container)
{
    return [steps, container](ScreenRig& rig, const Visit& visit) {
        return rig.menu(steps, [&](QWidget* menu) {
            QAbstractButton* entry = firstEntry(menu, container);
            if (entry)
                touch(entry);
            ScreenRig::settle();
            visit(menu);
        });
    };
}

Reach throughEntry(const QString& steps, const QString& container)
{
    return through(
        menuPage(steps), [container](QWidget* menu) { return firstEntry(menu, container); });
}

// The screen reached by reach, set by act as an operator would set it
// before it is judged.
Reach acting(Reach reach, std::function<void(QWidget*)> act)
{
    return [reach, act](ScreenRig& rig, const Visit& visit) {
        return reach(rig, [&](QWidget* screen) {
            act(screen);
            ScreenRig::settle();
            visit(screen);
        });
    };
}

// A picker of the screen set to one of its entries.
std::function<void(QWidget*)> choose(const char* picker, int index)
{
    const QString name = QString::fromLatin1(picker);
    return [name, index](QWidget* screen) {
        if (auto* combo = screen->findChild<QComboBox*>(name))
            combo->setCurrentIndex(index);
    };
}

Reach footer(const QString& button)
{
    return [button](ScreenRig& rig, const Visit& visit) {
        rig.setDisplay(1);
        QAbstractButton* b = named(rig.window(), button);
        return b && rig.modal([b] { touch(b); }, visit);
    };
}

// A dialog the main window makes for a channel (the tiles' and the lists' way).
Reach channelDialog(std::function<QDialog*(QWidget*)> make)
{
    return [make](ScreenRig& rig, const Visit& visit) {
        std::unique_ptr<QDialog> dialog;
        return rig.modal(
            [&] {
                dialog.reset(make(rig.window()));
                if (dialog)
                    dialog->exec();
            },
            visit);
    };
}

Reach tile(int display, int index)
{
    return [display, index](ScreenRig& rig, const Visit& visit) {
        rig.setDisplay(display);
        auto* panel = rig.window()->centralView()->findChild<groupViewWidget*>();
        if (!panel || panel->tiles().size() <= index)
            return false;
        BaseValueWidget* t = panel->tiles().at(index);
        return rig.modal([t] { QTest::mouseRelease(t, Qt::LeftButton); }, visit);
    };
}

// The tiles view with the channel of its first tile renamed as a save of
// its dialog renames it (the list's modify, then the main window's refresh
// of the shown tiles), named back after the visit.
Reach renamedTile(int display, const QString& name)
{
    return [display, name](ScreenRig& rig, const Visit& visit) {
        rig.setDisplay(display);
        auto* panel = rig.window()->centralView()->findChild<groupViewWidget*>();
        BaseValueWidget* t = panel && !panel->tiles().isEmpty() ? panel->tiles().first() : nullptr;
        const QObject* which = t ? dynamic_cast<QObject*>(t->getChannel()) : nullptr;
        if (!which)
            return false;
        const InputTypes kind = t->getChanType();
        int index = -1;
        QString old;
        (void)cChannelLists::withObject(kind, which, [&](int i, cParrentChannel& c) {
            index = i;
            old = c.name;
        });
        const auto rename = [&](const QString& to) {
            const bool done
                = cChannelLists::modify(kind, index, [&to](cParrentChannel& c) { c.setName(to); });
            QMetaObject::invokeMethod(rig.window(), "updateChannelsForm");
            ScreenRig::settle();
            return done;
        };
        if (index < 0 || !rename(name))
            return false;
        const bool shown = QTest::qWaitFor([t, name] {
            auto* label = t->findChild<QLabel*>(QStringLiteral("ChannelName"));
            return label && label->text() == name;
        });
        if (shown)
            visit(rig.window());
        rename(old);
        return shown;
    };
}

// A screen made and shown by itself (no operator path leads to it).
template <typename Make> Reach alone(Make make)
{
    return [make](ScreenRig& rig, const Visit& visit) {
        return rig.modal(
            [&] {
                std::unique_ptr<QDialog> dialog(make(rig.window()));
                dialog->exec();
            },
            visit);
    };
}

// The acknowledgement box: the seeded setpoint on AI4 switches as the
// plant's current goes to the top of its range, and again as it falls back.
// Each switching opens its own box; second visits the one the fall opens
// over the first.
Reach acknowledgement(bool second)
{
    return [second](ScreenRig& rig, const Visit& visit) {
        rig.setDisplay(1);
        SimBus* bus = rig.bus();
        const auto fall = [bus] { bus->send(QStringLiteral("value 1 3 4")); };
        bool seen = false;
        const bool rose = rig.modal([bus] { bus->send(QStringLiteral("value 1 3 20")); },
            [&](QWidget* first) {
                if (second)
                    seen = rig.modal(fall, visit, 30000);
                else
                    visit(first);
            },
            30000);
        // The fall's box, when no visit took it, is confirmed unseen.
        if (!second)
            seen = rose
                && rig.modal(
                    fall, [](QWidget*) {}, 30000);
        bus->send(QStringLiteral("value 1 3 auto"));
        return rose && seen;
    };
}

// The printout on the recorder with a page drawn with "Подписи каналов с
// указателем" from an hour of two channels and a relay: the page at the size
// the panel gives it.
QDialog* printedPage(QWidget* parent)
{
    auto* dialog = new archivePrintDialog(parent, ModeRecorder);
    dialog->setObjectName(QStringLiteral("printedPage"));
    settingsArchive* record = archiveSettings;
    record->setArrowLegend(true);
    record->setAutoScale(false);
    record->setLowerLimitY(0.0);
    record->setUpperLimitY(100.0);
    const QDateTime start = record->getStartTime();
    record->setNumberOfPages(
        { { qint32(start.toSecsSinceEpoch()), qint32(start.toSecsSinceEpoch()) + 3600 } });
    dialog->rebuildPages();

    graphArchiveWidget* page = dialog->pageAt(0);
    selectedChannels chosen;
    chosen.channels[0] = qMakePair(TypeAnalog, 0);
    chosen.channels[1] = qMakePair(TypeAnalog, 1);
    chosen.relays[0] = 0;
    const quint32 t0 = quint32(QDateTime(QDate(2000, 1, 1), QTime(0, 0)).secsTo(start));
    QList<sTickCh> ticks;
    for (int k = 0; k <= 360; ++k) {
        sTickCh t;
        t.time = t0 + quint32(k * 10);
        t.analogIn[0] = float(50.0 + 30.0 * qSin(k / 40.0));
        t.analogIn[1] = float(20.0 + k / 12.0);
        t.setRelay(0, (k / 60) % 2);
        ticks.append(t);
    }
    page->SetTicks(&ticks);
    page->SetRelayTicks(&ticks);
    page->SetSelectChannels(&chosen);
    page->UpdateData();
    return dialog;
}

// The printout on the recorder, as its own program shows it there.
QDialog* recorderPrintout(QWidget* parent)
{
    return new archivePrintDialog(parent, ModeRecorder);
}

// The print settings dialog of the printout on the recorder.
Reach printSettings()
{
    return through(alone(recorderPrintout), QStringLiteral("bSettingsArchive"));
}

// A date field's calendar, opened with a touch on its arrow, from the screen
// reached by outer.
Reach calendarOf(Reach outer, const QString& field)
{
    return popup(outer, [field](QWidget* screen) -> QWidget* {
        auto* date = screen->findChild<QDateTimeEdit*>(field);
        if (!date || !date->calendarPopup() || !date->calendarWidget())
            return nullptr;
        QStyleOptionComboBox option;
        option.initFrom(date);
        option.editable = true;
        option.frame = true;
        option.subControls = QStyle::SC_All;
        const QRect arrow = date->style()->subControlRect(
            QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, date);
        QTest::mouseClick(date, Qt::LeftButton, Qt::NoModifier, arrow.center());
        return date->calendarWidget()->window();
    });
}

// From a screen reached by outer, a touch on what pick finds opens a window
// that answer ends (a touch on one of its buttons); the window that follows
// it is the one visited.
Reach after(
    Reach outer, std::function<QWidget*(QWidget*)> pick, std::function<void(QWidget*)> answer)
{
    return [outer, pick, answer](ScreenRig& rig, const Visit& visit) {
        bool reached = false;
        const bool outerReached = outer(rig, [&](QWidget* screen) {
            QWidget* button = pick(screen);
            if (!button)
                return;
            reached = rig.modalAfter([button] { touch(button); }, answer, visit);
        });
        return outerReached && reached;
    };
}

Reach after(Reach outer, const QString& button, std::function<void(QWidget*)> answer)
{
    return after(
        outer, [button](QWidget* screen) -> QWidget* { return named(screen, button); }, answer);
}

// A box answered by a touch on its standard button of that kind.
std::function<void(QWidget*)> answer(QDialogButtonBox::StandardButton which)
{
    return [which](QWidget* box) {
        auto* buttons = box->findChild<QDialogButtonBox*>();
        touch(buttons ? buttons->button(which) : nullptr);
    };
}

// The tab of that index of the screen's tab widget, touched.
std::function<void(QWidget*)> tabOf(const char* tabs, int index)
{
    const QString name = QString::fromLatin1(tabs);
    return [name, index](QWidget* screen) {
        auto* widget = screen->findChild<QTabWidget*>(name);
        if (!widget)
            return;
        QTabBar* bar = widget->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
    };
}

// The screen reached by reach while the plant gives what the simulator's
// control lines set, and back to its own waveforms after.
Reach withPlant(Reach reach, const QStringList& lines, const QStringList& back)
{
    return [reach, lines, back](ScreenRig& rig, const Visit& visit) {
        bool sent = true;
        for (const QString& line : lines)
            sent = rig.bus()->send(line) && sent;
        const bool reached = sent && reach(rig, visit);
        for (const QString& line : back)
            rig.bus()->send(line);
        return reached;
    };
}

// The screen reached by reach with files in the data folder that a
// recorder in use holds: write makes them (through the program's own
// writers) and names them, folders after their files, and they go again
// after the visit.
Reach withFiles(Reach reach, std::function<QStringList()> write)
{
    return [reach, write](ScreenRig& rig, const Visit& visit) {
        const QStringList written = write();
        const bool reached = !written.isEmpty() && reach(rig, visit);
        for (const QString& path : written) {
            if (QFileInfo(path).isDir())
                QDir().rmdir(path);
            else
                QFile::remove(path);
        }
        return reached;
    };
}

// An hour file that comes slowly, as from a card that stalls: a named pipe
// in its place holds a reader in its open until release(), which ends it
// empty; a reader that comes later finds no file.
class SlowHour
{
public:
    explicit SlowHour(const QDateTime& hour)
        : m_path(QFile::encodeName(ArchiveFixture::finishedPath(hour)))
        , m_aside(m_path + ".aside")
    {
        QDir().mkpath(QFileInfo(QFile::decodeName(m_path)).path());
        // The hour may hold records already (a seed, or the hour changed
        // since the seeds were written): they wait beside it meanwhile.
        m_setAside = ::rename(m_path.constData(), m_aside.constData()) == 0;
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        if (!m_made)
            restore();
    }
    ~SlowHour() { release(); }
    SlowHour(const SlowHour&) = delete;
    SlowHour& operator=(const SlowHour&) = delete;
    bool isMade() const { return m_made; }
    void release()
    {
        if (!m_made)
            return;
        m_made = false;
        const int writer = ::open(m_path.constData(), O_RDWR | O_NONBLOCK);
        ::unlink(m_path.constData());
        if (writer >= 0)
            ::close(writer);
        restore();
    }

private:
    void restore()
    {
        if (m_setAside)
            ::rename(m_aside.constData(), m_path.constData());
        m_setAside = false;
    }

    QByteArray m_path;
    QByteArray m_aside;
    bool m_made = false;
    bool m_setAside = false;
};

// The hour two hours before the present one.
QDateTime hourBeforeLast()
{
    const QDateTime now = QDateTime::currentDateTime();
    return QDateTime(now.date(), QTime(now.time().hour(), 0)).addSecs(-7200);
}

// The value tile of the channel of that name on the screen.
BaseValueWidget* tileOf(QWidget* screen, const QString& channel)
{
    for (BaseValueWidget* t : screen->findChildren<BaseValueWidget*>()) {
        auto* name = t->findChild<QLabel*>(QStringLiteral("ChannelName"));
        if (t->isVisible() && name && name->text() == channel)
            return t;
    }
    return nullptr;
}

// The tile shows its channel's failure: "ОТКАЗ" on red.
std::function<bool(QWidget*)> failed(const QString& channel)
{
    return [channel](QWidget* screen) {
        BaseValueWidget* t = tileOf(screen, channel);
        auto* value = t ? t->findChild<QLabel*>(QStringLiteral("Value")) : nullptr;
        return value && value->text() == QStringLiteral("ОТКАЗ") && !t->isEnabled();
    };
}

// The tile flashes and its red half has just begun: it was seen lit first.
std::function<bool(QWidget*)> flashing(const QString& channel)
{
    auto lit = std::make_shared<bool>(false);
    return [channel, lit](QWidget* screen) {
        BaseValueWidget* t = tileOf(screen, channel);
        if (!t || !t->isFlashing())
            return false;
        if (t->isEnabled())
            *lit = true;
        return *lit && !t->isEnabled();
    };
}

// The first input's counter switched on and shown in the first group's
// seventh place, as the counter dialog and the group page set them, both
// taken back after the visit.
Reach counterTile(int display)
{
    return [display](ScreenRig& rig, const Visit& visit) {
        if (listGroup.isEmpty() || !listGroup.first())
            return false;
        const auto setCounter = [](bool on) {
            return cChannelLists::modify(TypeAnalog, 0, [on](cParrentChannel& c) {
                auto& input = static_cast<ChannelOptions&>(c);
                Counter counter = input.getCounter();
                counter.state = on;
                counter.name = QStringLiteral("Расход AI1");
                counter.unit = QStringLiteral("м3");
                input.setCounter(counter);
            });
        };
        GroupChannels* group = listGroup.first();
        const QPair<InputTypes, int> old = group->channels.value(6);
        if (group->channels.size() <= 6 || !setCounter(true))
            return false;
        group->channels[6] = qMakePair(TypeCounter, 0);
        const bool reached = mainView(display)(rig, visit);
        group->channels[6] = old;
        setCounter(false);
        rig.setDisplay(1);
        return reached;
    };
}

// A day of counter records in today's counter day file: each input's
// counter closed at midnight and set by hand twice since.
QStringList writeCounterDay()
{
    QByteArray rows;
    const QDateTime midnight(QDate::currentDate(), QTime(0, 0));
    for (int n = 1; n <= 4; ++n) {
        const QString name = QStringLiteral("Счётчик %1").arg(n);
        const QString unit = n == 4 ? QStringLiteral("кВт·ч") : QStringLiteral("м3");
        const double day = 118.25 * n;
        rows += cArchiveCodec::counterRow(
            cArchiveCodec::counterRowTexts(midnight, n, name, day, 1000.0 * n + day, unit));
        for (int k = 1; k <= 2; ++k)
            rows += cArchiveCodec::counterRow(cArchiveCodec::counterRowTexts(
                midnight.addSecs(3600 * (2 * k + n)), n, name, 0.0, 1000.0 * n + day, unit));
    }
    const QString path
        = cArchiveCodec::counterDayPath(QStringLiteral("./archive/"), QDate::currentDate());
    return ArchiveFixture::write(path, rows) ? QStringList { path } : QStringList();
}

// The markers' four user fields (a text, a list, a number and a note) and
// six markers of a shift in the marker archive, each through its file's
// writer.
QStringList writeMarkers()
{
    const QString options = cMetkaOptionsFile::path();
    QList<Metka*> fields;
    const auto field = [&fields](int number, const char* name, int type) {
        auto* f = new Metka;
        f->number = number;
        f->name = QString::fromUtf8(name);
        f->type = type;
        fields.append(f);
        return f;
    };
    field(1, "Смена", Metka::TypeText)->defaultText = QStringLiteral("А");
    field(2, "Оператор", Metka::TypeList)->parameterList = QStringList { QStringLiteral("Иванов"),
        QStringLiteral("Петрова"), QStringLiteral("Сидоров") };
    Metka* temperature = field(3, "Температура", Metka::TypeNumber);
    temperature->defaultValue = 1550;
    temperature->minValue = 1400;
    temperature->maxValue = 1700;
    field(4, "Примечание", Metka::TypeText)->defaultText = QStringLiteral("нет");
    QList<Metka*> old;
    {
        cRankedLocker locker(&mListMetka);
        old.swap(listUserField);
        listUserField = fields;
    }
    const bool optionsWritten = cMetkaOptionsFile::write(options) == 0;
    {
        cRankedLocker locker(&mListMetka);
        listUserField.swap(old);
    }
    qDeleteAll(fields);
    QFile::remove(cMetkaArchiveFile::path());
    const QStringList operators { QStringLiteral("Иванов"), QStringLiteral("Петрова") };
    const QDateTime from = QDateTime::currentDateTime().addSecs(-6 * 3600);
    bool markersWritten = true;
    for (int id = 1; id <= 6; ++id) {
        const QDateTime at = from.addSecs(id * 2700);
        tChangeParameterMetka change;
        change.mode = tChangeParameterMetka::Append;
        change.ID = id;
        change.index = id - 1;
        const QMap<int, QString> values { { 1,
                                              id <= 3 ? QStringLiteral("А") : QStringLiteral("Б") },
            { 2, operators.at(id % 2) }, { 3, cMarkerRules::numberText(1530 + 7 * id) },
            { 4, id == 4 ? QStringLiteral("замена термопары") : QStringLiteral("нет") } };
        markersWritten = markersWritten
            && cMetkaArchiveFile::write(cMetkaArchiveFile::path(),
                   cMarkerRules::markerLine(id, at.toString(QStringLiteral("hh:mm:ss")),
                       at.toString(QStringLiteral("dd.MM.yyyy")), values),
                   &change)
                == cMetkaArchiveFile::Done;
    }
    if (!optionsWritten || !markersWritten)
        return {};
    return { options, options + QStringLiteral(".backup"), cMetkaArchiveFile::path() };
}

// One finished measurement of the first steel input, two hours ago, in the
// archive folder as the steel input stores it.
QStringList writeSteelMeasurement()
{
    cSteelMeasureFile::Record r;
    {
        cRankedLocker locker(&mListSteel);
        if (listSteel.isEmpty() || !listSteel.first()->technology)
            return {};
        r.technology = steelTechName(*listSteel.first()->technology);
    }
    r.input = 1;
    r.smelt = 27;
    r.status = 3;
    // Today at midnight: earlier than now at any hour, and on the day the
    // archive opens at (two hours back fell on the day before after
    // midnight).
    r.time = QDateTime(QDate::currentDate(), QTime(0, 0));
    r.temp = 1602.4f;
    r.eds = 118.6f;
    r.oxActivity = 24.3f;
    r.carbon = 0.12f;
    r.massAl = 1.8f;
    for (int i = 0; i < 160; ++i) {
        const double t = i * 0.1;
        r.tempCurve.append(float(1602.4 * (1.0 - qExp(-t / 1.6)) + 20.0 * qExp(-t)));
        r.emfCurve.append(float(118.6 * (1.0 - qExp(-t / 2.4))));
    }
    const QString path
        = QStringLiteral("./archive/") + cSteelMeasureFile::fileName(r.technology, r.time);
    return ArchiveFixture::write(path, cSteelMeasureFile::json(r)) ? QStringList { path }
                                                                   : QStringList();
}

// The steel main screen with the first input's measurement of that many
// seconds started at the module; shown while it runs (lamp "И", the live
// temperature) or once its result is read and the input is ready again
// (lamp "Г", the result and its time).
Reach steelMeasurement(int seconds, bool finished)
{
    return [seconds, finished](ScreenRig& rig, const Visit& visit) {
        QWidget* window = rig.window();
        const auto lit = [window](const char* lamp) {
            auto* w = window->findChild<QWidget*>(QString::fromLatin1(lamp));
            return w && w->isEnabled();
        };
        const auto ready = [window, &lit] {
            auto* time = window->findChild<QLabel*>(QStringLiteral("labelTimeSteel"));
            return time && !time->text().isEmpty() && lit("steelReady");
        };
        const int endMs = 1000 * (seconds + 30);
        bool shown = rig.bus()->send(QStringLiteral("measure 1 0 3 %1").arg(seconds))
            && QTest::qWaitFor([&] { return lit("steelInWork"); }, 15000);
        if (finished)
            shown = shown && QTest::qWaitFor(ready, endMs);
        if (shown)
            visit(window);
        // The next screen finds the input ready again.
        (void)QTest::qWaitFor(ready, endMs);
        return shown;
    };
}

// The steel edition's archive, by the main screen's archive button.
Reach steelArchive()
{
    return [](ScreenRig& rig, const Visit& visit) {
        QAbstractButton* b = named(rig.window(), QStringLiteral("ArchiveButton"));
        return b && rig.modal([b] { touch(b); }, visit);
    };
}

// The screen's label or field of that name holds a number.
std::function<bool(QWidget*)> numberIn(const char* widget)
{
    const QString name = QString::fromLatin1(widget);
    return [name](QWidget* screen) {
        auto* w = screen->findChild<QWidget*>(name);
        bool ok = false;
        const double v = w ? w->property("text").toString().trimmed().toDouble(&ok) : 0.0;
        return ok && !qIsNaN(v);
    };
}

// The archive viewer from the main screen's footer, visited once its first
// window is loaded and drawn (its buttons are enabled before that load
// starts, too).
Reach archiveViewer()
{
    return [](ScreenRig& rig, const Visit& visit) {
        return footer(QStringLiteral("ArchiveButton"))(rig, [&](QWidget* screen) {
            auto* viewer = qobject_cast<archiveDialog*>(screen);
            QAbstractButton* period = named(screen, QStringLiteral("bUserPeriod"));
            (void)QTest::qWaitFor(
                [viewer, period] {
                    return viewer && viewer->redrawCount() > 0 && period && period->isEnabled();
                },
                15000);
            ScreenRig::settle();
            visit(screen);
        });
    };
}

// The viewer with the four inputs and two relays chosen in its channel
// picker.
Reach archiveCurves()
{
    return [](ScreenRig& rig, const Visit& visit) {
        bool chosen = false;
        const bool reached = archiveViewer()(rig, [&](QWidget* viewer) {
            QAbstractButton* legend = named(viewer, QStringLiteral("bLegend"));
            chosen = legend
                && rig.modal([legend] { touch(legend); },
                    [](QWidget* picker) {
                        int item = 0;
                        for (const char* place :
                            { "comboChannel1", "comboChannel2", "comboChannel3", "comboChannel4" })
                            choose(place, ++item)(picker);
                        choose("comboRelay1", 1)(picker);
                        choose("comboRelay2", 2)(picker);
                        touch(named(picker, QStringLiteral("applyButton")));
                    });
            if (chosen)
                visit(viewer);
        });
        return reached && chosen;
    };
}

// The busy animation of that name shows.
std::function<bool(QWidget*)> busy(const char* label)
{
    const QString name = QString::fromLatin1(label);
    return [name](QWidget* screen) {
        auto* l = screen->findChild<QLabel*>(name);
        return l && l->isVisible();
    };
}

// The screen reached by outer, visited while a load that act starts waits
// for an hour file two hours back; the file then comes (empty) and the load
// ends before the screen closes.
Reach whileLoading(Reach outer, std::function<void(ScreenRig&, QWidget*)> act)
{
    return [outer, act](ScreenRig& rig, const Visit& visit) {
        bool shown = false;
        const bool reached = outer(rig, [&](QWidget* screen) {
            SlowHour slow(hourBeforeLast());
            if (!slow.isMade())
                return;
            act(rig, screen);
            shown = QTest::qWaitFor([&] { return busy("loadArchive")(screen); }, 15000);
            if (shown)
                visit(screen);
            slow.release();
            (void)QTest::qWaitFor([&] { return !busy("loadArchive")(screen); }, 30000);
        });
        return reached && shown;
    };
}

// The printout's settings confirmed for the last three hours.
void printLastHours(ScreenRig& rig, QWidget* print)
{
    QAbstractButton* settings = named(print, QStringLiteral("bSettingsArchive"));
    if (!settings)
        return;
    rig.modal([settings] { touch(settings); },
        [](QWidget* dialog) {
            const QDateTime from = QDateTime::currentDateTime().addSecs(-3 * 3600);
            if (auto* date = dialog->findChild<QDateTimeEdit*>(QStringLiteral("dateStart")))
                date->setDate(from.date());
            if (auto* time = dialog->findChild<QDateTimeEdit*>(QStringLiteral("timeStart")))
                time->setTime(from.time());
            touch(named(dialog, QStringLiteral("bContinueProcess")));
        });
}

// Decorations judged apart from the forms: the shadow around the tile area
// is drawn past it on purpose, a bar rises behind its value and the setpoint
// markers lie over the bar.
ScreenCase screen(const char* name, Reach reach, int edition = 0)
{
    ScreenCase c;
    c.name = QString::fromLatin1(name);
    c.edition = edition;
    c.reach = std::move(reach);
    c.options.skip << QStringLiteral("shadowFrame");
    c.options.mayOverlap << QStringLiteral("curHBar") << QStringLiteral("wValueBar/QLabel");
    // The main screen's date, name and time are set in DejaVu Sans.
    c.options.ownFont << QStringLiteral("date_label") << QStringLiteral("ravelstock")
                      << QStringLiteral("time_label");
    return c;
}

ScreenCase filled(ScreenCase c, std::function<bool(QWidget*)> ready)
{
    c.ready = std::move(ready);
    return c;
}

// The screen's label or button of that name no longer holds the form's text.
std::function<bool(QWidget*)> textBeyond(const char* widget, const QString& formText)
{
    const QString name = QString::fromLatin1(widget);
    return [name, formText](QWidget* screen) {
        auto* w = screen->findChild<QWidget*>(name);
        return w && w->property("text").toString() != formText;
    };
}

// The busy animation of that name has gone.
std::function<bool(QWidget*)> notBusy(const char* label)
{
    const QString name = QString::fromLatin1(label);
    return [name](QWidget* screen) {
        auto* l = screen->findChild<QLabel*>(name);
        return l && !l->isVisible();
    };
}

ScreenCase overlapping(ScreenCase c, const QStringList& names)
{
    c.options.mayOverlap += names;
    return c;
}

// The trend names each of its curves with a tag on its plot, after a switch
// of the view as at start.
ScreenCase tagged(ScreenCase c)
{
    c.extra = [](QWidget* screen) {
        QList<Finding> found;
        for (auto* view : screen->findChildren<graphViewWidget*>()) {
            QCustomPlot* plot = view->isVisible() ? view->plot() : nullptr;
            if (!plot)
                continue;
            const QRect area = plot->axisRect()->rect();
            int onPlot = 0;
            for (QCPItemText* tag : view->nameTags()) {
                if (!tag->visible() || tag->text().isEmpty())
                    continue;
                // Far off points too: a tag left at its curve's old scale.
                const QPointF at = tag->position->pixelPosition();
                if (QRectF(area).contains(at))
                    ++onPlot;
                else
                    found.append({ QStringLiteral("name tag"), QStringLiteral("graphViewWidget"),
                        QStringLiteral("\"%1\" at %2,%3 off the plot %4,%5 %6x%7")
                            .arg(tag->text())
                            .arg(at.x(), 0, 'f', 0)
                            .arg(at.y(), 0, 'f', 0)
                            .arg(area.x())
                            .arg(area.y())
                            .arg(area.width())
                            .arg(area.height()) });
            }
            if (onPlot == 0)
                found.append({ QStringLiteral("name tag"), QStringLiteral("graphViewWidget"),
                    QStringLiteral("no name tag on the plot") });
        }
        return found;
    };
    return c;
}

// A box whose standard buttons must be these, in these texts: the row
// shows them as the operator reads them.
ScreenCase answered(
    ScreenCase c, const QList<QPair<QDialogButtonBox::StandardButton, QString>>& buttons)
{
    c.extra = [buttons](QWidget* screen) {
        QList<Finding> found;
        auto* box = screen->findChild<QDialogButtonBox*>();
        for (const auto& b : buttons) {
            QAbstractButton* shown = box ? box->button(b.first) : nullptr;
            if (!shown || !shown->isVisible())
                found.append({ QStringLiteral("box buttons"), screen->objectName(),
                    QStringLiteral("no \"%1\" button").arg(b.second) });
            else if (shown->text().remove(QLatin1Char('&')) != b.second)
                found.append({ QStringLiteral("box buttons"), screen->objectName(),
                    QStringLiteral("\"%1\" in place of \"%2\"")
                        .arg(shown->text().remove(QLatin1Char('&')), b.second) });
        }
        return found;
    };
    return c;
}

ScreenCase keys(ScreenCase c)
{
    c.options.buttonsMayTouch = true;
    return c;
}

ScreenCase sized(ScreenCase c, QSize size)
{
    c.options.window = size;
    return c;
}

// Objects meant to lie over others, by form: the busy animation over its
// page, the menu's shadowed left column and the dialog frame's shell.
const QStringList menuLayers { QStringLiteral("load") };
const QStringList frameLayers { QStringLiteral("load") };

// The tile area of the main screen must hold its group's tiles from the
// first view on: the panel is sampled on each of its repaints for 10 s.
QList<Finding> tilesThroughStart(ScreenRig& rig)
{
    QList<Finding> found;
    QElapsedTimer clock;
    clock.start();
    (void)QTest::qWaitFor(
        [&] {
            auto* view = rig.window()->centralView();
            auto* panel = view ? view->findChild<groupViewWidget*>() : nullptr;
            bool shown = false;
            if (panel)
                for (BaseValueWidget* t : panel->tiles())
                    shown = shown || (t && t->isVisible());
            if (!shown && found.isEmpty())
                found.append({ QStringLiteral("tiles shown"), QStringLiteral("groupViewWidget"),
                    QStringLiteral("no tile at %1 s after start")
                        .arg(rig.secondsUp(), 0, 'f', 1) });
            return rig.secondsUp() > 10;
        },
        15000);
    return found;
}

// The labels as each screen first showed them (ScreenTable::waitFilled, the
// first step of a visit), with the time, until the screen is judged.
QHash<QWidget*, QPair<ScreenCheck::FirstLook, qint64>>& firstLooks()
{
    static QHash<QWidget*, QPair<ScreenCheck::FirstLook, qint64>> looks;
    return looks;
}

// The texts the program's forms give their widgets.
const QMultiHash<QString, QString>& formTexts()
{
    static const QMultiHash<QString, QString> texts
        = ScreenCheck::formTexts(QStringLiteral(RAVELSTOCK_SOURCE_DIR));
    return texts;
}

// What shows the plant as it goes: on the main screen the trend, the
// diagram, the values and bars and the clock change several times a second
// by design, and a loaded machine grabs slower than that. A busy animation
// that turns is live on any screen.
QList<QWidget*> liveParts(QWidget* screen)
{
    QList<QWidget*> parts;
    const bool mainScreen = qobject_cast<MainWindow*>(screen);
    for (QWidget* w : screen->findChildren<QWidget*>()) {
        auto* label = qobject_cast<QLabel*>(w);
        // The splash's progress bar fills as the start goes on, like a
        // turning picture.
        bool filling = false;
        if (qobject_cast<QProgressBar*>(w))
            for (QWidget* up = w->parentWidget(); up && !filling; up = up->parentWidget())
                filling = qobject_cast<FirstLoadForm*>(up);
        const bool turning
            = filling || (label && label->movie() && label->movie()->state() == QMovie::Running);
        const bool live = mainScreen
            && (qobject_cast<BaseValueWidget*>(w) || qobject_cast<polarDiagramm*>(w)
                || (qobject_cast<QCustomPlot*>(w)
                    && qobject_cast<graphViewWidget*>(w->parentWidget()))
                || w->objectName() == QLatin1String("time_label")
                || w->objectName() == QLatin1String("date_label"));
        if ((live || turning) && w->isVisible())
            parts << w;
    }
    return parts;
}

// The screen's picture without its live parts: the rest (frames, names,
// buttons, pictures) must hold still.
QImage steadyPart(QWidget* screen)
{
    QImage image = ScreenCheck::picture(screen);
    QPainter painter(&image);
    for (QWidget* w : liveParts(screen))
        painter.fillRect(QRect(w->mapTo(screen, QPoint(0, 0)), w->size()), Qt::magenta);
    return image;
}

} // namespace

namespace ScreenTable {

QList<ScreenCase> screens()
{
    QList<ScreenCase> list;
    // The first screen after start, watched through its first seconds.
    // The splash, as the program shows it while it starts.
    for (int edition : { 0, 1 })
        list << screen(
            edition ? "splash-steel" : "splash",
            [edition](ScreenRig& rig, const Visit& visit) { return rig.start(edition, visit); },
            edition);

    ScreenCase start = screen("main-start", [](ScreenRig& rig, const Visit& visit) {
        const QList<Finding> found = tilesThroughStart(rig);
        rig.window()->setProperty("startFindings", QVariant::fromValue(ScreenCheck::lines(found)));
        visit(rig.window());
        return true;
    });
    start.extra = [](QWidget* screen) {
        QList<Finding> found;
        for (const QString& line : screen->property("startFindings").toStringList())
            found.append(
                { QStringLiteral("tiles shown"), QStringLiteral("groupViewWidget"), line });
        screen->setProperty("startFindings", QVariant());
        return found;
    };
    list << start;

    // The main screen in each view (Display 0 to 6).
    list << screen("main-groups-bars", mainView(0))
         << tagged(screen("main-trend-bars", mainView(1)))
         << screen("main-polar-bars", mainView(2))
         // The arrows' frame lies over the diagram's picture.
         << overlapping(screen("main-mnemo", mainView(3)), { QStringLiteral("frame") })
         << screen("main-groups-tiles", mainView(4))
         << tagged(screen("main-trend-tiles", mainView(5)))
         // A name with a space in the trend's narrower tiles, where a name
         // fitted a pixel too wide wraps and is cut.
         << screen("main-trend-tiles-long-name", renamedTile(5, QStringLiteral("PT101 Д")))
         << screen("main-polar-tiles", mainView(6));

    // The thirty pages of the menu, by number.
    const QList<QPair<const char*, const char*>> pages {
        { "menu-00-main", "" },
        { "menu-01-work", "bWork" },
        { "menu-02-settings", "bSettings" },
        { "menu-03-system", "bSettings,bSystem" },
        { "menu-04-inputs", "bSettings,bInputs" },
        { "menu-05-channels", "bSettings,bInputs,bAnalog" },
        { "menu-06-applications", "bSettings,bApplication" },
        { "menu-07-setpoints", "bSettings,bApplication,bUstavki" },
        { "menu-08-diagnostics", "bDiagnost" },
        { "menu-10-outputs", "bSettings,bOutputs" },
        { "menu-11-analog-outputs", "bSettings,bOutputs,bAnalogOutputs" },
        { "menu-13-mnemonic", "bSettings,bApplication,bMnemonicDiagram" },
        { "menu-14-relays", "bSettings,bOutputs,bDigitalOutputs" },
        { "menu-16-math", "bSettings,bApplication,bMath" },
        { "menu-17-groups", "bSettings,bApplication,bGroups" },
        { "menu-18-modbus-channels", "bSettings,bApplication,bMbChannels" },
        { "menu-19-devices", "bDiagnost,bDevices" },
        { "menu-20-brightness", "bSettings,bSystem,bSetLight" },
        { "menu-21-journal", "bDiagnost,bListDiagnostics" },
        { "menu-22-measure", "bDiagnost,bMeasuredValue" },
        { "menu-23-modelling", "bDiagnost,bModeling" },
        { "menu-24-connection", "bSettings,bTypeConnect" },
        { "menu-25-digital-inputs", "bSettings,bInputs,bDigitals" },
        { "menu-26-controller", "bDiagnost,bDevices,bDevicesMain" },
        { "menu-27-all-channels", "bAllChannelSettings" },
        { "menu-28-group-settings", "bAllChannelSettings,bOnGroupSettings" },
        { "menu-29-markers", "bSettings,bFunctionMarker" },
    };
    for (const auto& p : pages)
        list << overlapping(screen(p.first, menuPage(QString::fromLatin1(p.second))), menuLayers);
    list << overlapping(
        screen("menu-12-steel", menuPage(QStringLiteral("bSettings,bInputs")), 1), menuLayers);
    // Page 15 is the option page of one relay, reached from the relay list.
    list << overlapping(
        screen("menu-15-relay",
            [](ScreenRig& rig, const Visit& visit) {
                return rig.menu(
                    QStringLiteral("bSettings,bOutputs,bDigitalOutputs"), [&](QWidget* menu) {
                        QAbstractButton* entry
                            = firstEntry(menu, QStringLiteral("scrollAreaWidgetDigitalOutputs"));
                        if (entry)
                            touch(entry);
                        ScreenRig::settle();
                        visit(menu);
                    });
            }),
        menuLayers);

    // Page 9 with each page of another subsystem it hosts.
    const QList<QPair<const char*, const char*>> hosted {
        { "menu-09-analysis", "bWork,bAnaliz" },
        { "menu-09-counters", "bWork,countersButton" },
        { "menu-09-display", "bWork,bModeDiagram" },
        { "menu-09-send-modbus", "bWork,bSendModbus" },
        { "menu-09-date-time", "bSettings,bSystem,bEditDataTime" },
        { "menu-09-factory", "bSettings,bSystem,bOptions" },
        { "menu-09-protection", "bSettings,bSystem,bProtect" },
        { "menu-09-drives", "bSettings,bSystem,bExtMemory" },
        { "menu-09-ethernet", "bSettings,bTypeConnect,bEthernet" },
        { "menu-09-modbus-slave", "bSettings,bTypeConnect,bModbusSlave" },
        { "menu-09-modbus-master", "bSettings,bTypeConnect,bModbusMaster" },
        { "menu-09-slot-module", "bDiagnost,bDevices,bDevice1" },
    };
    for (const auto& p : hosted)
        list << overlapping(screen(p.first, menuPage(QString::fromLatin1(p.second))), menuLayers);
    const QList<QPair<const char*, QPair<const char*, const char*>>> hostedByEntry {
        { "menu-09-group", { "bSettings,bApplication,bGroups", "widgetScrollAreaGroup" } },
        { "menu-09-mnemonic",
            { "bSettings,bApplication,bMnemonicDiagram", "widgetScrollAreaMnemonic_7" } },
        { "menu-09-marker-field", { "bSettings,bFunctionMarker", "widgetScrollFunctionMetka" } },
    };
    for (const auto& p : hostedByEntry)
        list << overlapping(screen(p.first,
                                hostedEntry(QString::fromLatin1(p.second.first),
                                    QString::fromLatin1(p.second.second))),
            menuLayers);

    // The settings dialogs: by a tile, by a list entry, or as the main
    // window makes them for a kind and index.
    list << overlapping(screen("dialog-analog-input", tile(1, 0)), frameLayers)
         << overlapping(screen("dialog-digital-input",
                            throughEntry(QStringLiteral("bSettings,bInputs,bDigitals"),
                                QStringLiteral("widgetScrollAreaFreq"))),
                frameLayers)
         << overlapping(screen("dialog-analog-output",
                            throughEntry(QStringLiteral("bSettings,bOutputs,bAnalogOutputs"),
                                QStringLiteral("widgetScrollAnalog"))),
                frameLayers)
         << overlapping(screen("dialog-counter", channelDialog([](QWidget* parent) {
                return cChannelDialogs::make(TypeCounter, 0, parent);
            })),
                frameLayers)
         << overlapping(screen("dialog-setpoint", channelDialog([](QWidget* parent) {
                return cChannelDialogs::makeSetpoint(0, parent);
            })),
                frameLayers)
         << overlapping(screen("dialog-math",
                            throughEntry(QStringLiteral("bSettings,bApplication,bMath"),
                                QStringLiteral("widgetScrollAreaMath"))),
                frameLayers)
         << overlapping(
                screen("dialog-modbus-channel",
                    throughEntry(
                        QStringLiteral("bSettings,bApplication,bMbChannels,bAddModbusChannel"),
                        QStringLiteral("widgetScrollModbusChannels"))),
                frameLayers);

    // The dialogs' other states: the setpoint's PID frame, the digital
    // input's pulse and discrete pages, an input's counter settings.
    const Reach digitalInput = throughEntry(
        QStringLiteral("bSettings,bInputs,bDigitals"), QStringLiteral("widgetScrollAreaFreq"));
    list << overlapping(screen("dialog-setpoint-pid",
                            acting(channelDialog([](QWidget* parent) {
                                return cChannelDialogs::makeSetpoint(0, parent);
                            }),
                                choose("typeFix", 2))),
        frameLayers)
         << overlapping(screen("dialog-digital-input-pulse",
                            acting(digitalInput, choose("comboTypeFreq", 2))),
                frameLayers)
         << overlapping(screen("dialog-digital-input-discrete",
                            acting(digitalInput, choose("comboTypeFreq", 3))),
                frameLayers)
         << screen("dialog-counter-settings", through(tile(1, 0), QStringLiteral("counterButton")));

    // The bulk saves, at the quality control level that has them: one
    // channel's settings for every channel of its kind from page 27, for a
    // group's channels from page 28.
    const Reach bulkPage = menuPage(QStringLiteral("bAllChannelSettings"), 127);
    list << overlapping(
        screen("dialog-analog-input-all", through(bulkPage, QStringLiteral("bAllAnalogInput"))),
        frameLayers)
         << overlapping(screen("dialog-digital-input-all",
                            through(bulkPage, QStringLiteral("bAllDigitalInput"))),
                frameLayers)
         << overlapping(screen("dialog-analog-output-all",
                            through(bulkPage, QStringLiteral("bAllAnalogOutput"))),
                frameLayers)
         << overlapping(
                screen("dialog-group-save",
                    through(menuPage(QStringLiteral("bAllChannelSettings,bOnGroupSettings"), 127),
                        [](QWidget* menu) {
                            return firstEntry(
                                menu, QStringLiteral("widgetScrollAreaOnGroupSerrings"));
                        })),
                frameLayers);

    // The pages' message boxes: a refusal for a missing right (the ordinary
    // user adds a setpoint) and the question before an archive repair, whose
    // Yes and No read in Russian.
    list << screen("box-access-refused",
        through(menuPage(QStringLiteral("bSettings,bApplication,bUstavki"), 0),
            QStringLiteral("bAddUstavka")))
         << answered(screen("box-fix-archive",
                         through(menuPage(QStringLiteral("bSettings,bSystem")),
                             QStringLiteral("bFixArchive"))),
                { { QDialogButtonBox::Yes, QStringLiteral("Да") },
                    { QDialogButtonBox::No, QStringLiteral("Нет") } });

    // The first settings dialog after a fresh start, reached through the
    // menu by touches: its side caption drawn at its first opening.
    list << overlapping(screen("dialog-analog-input-first",
                            [](ScreenRig& rig, const Visit& visit) {
                                if (!rig.start(0))
                                    return false;
                                // A steady current: the dialog's bar holds still for its picture.
                                rig.bus()->send(QStringLiteral("value 1 1 12"));
                                const bool reached = through(
                                    menuPage(QStringLiteral("bSettings,bInputs,bAnalog")),
                                    [](QWidget* menu) { return listEntry(menu, 2); })(rig, visit);
                                rig.bus()->send(QStringLiteral("value 1 1 auto"));
                                return reached;
                            }),
        frameLayers);

    // Keyboards and small boxes.
    list << keys(
        screen("keyboard-password", through(menuPage(QString()), QStringLiteral("bExpert"))))
         << keys(screen("keyboard-formula",
                alone([](QWidget* parent) { return new mathKeyboard(parent); })))
         // The users page refuses to change the protected expert's rights.
         << screen("box-expert-rights",
                through(menuPage(QStringLiteral("bSettings,bSystem,bProtect")),
                    QStringLiteral("channelCheck")))
         << screen("mnemonic-element-editor", alone([](QWidget* parent) {
                static Mnemoschema diagram;
                return new mnemoElementSettingsDialog(&diagram, parent);
            }));

    // The text keyboard, opened by a touch on the analog input dialog's name
    // field, in its four layouts.
    const Reach textKeyboard = throughField(tile(1, 0), QStringLiteral("nameChannel"));
    const auto caps
        = [](QWidget* keyboard) { touch(named(keyboard, QStringLiteral("capsButton"))); };
    const auto russian = choose("comboBox", 1);
    list << keys(screen("keyboard-text", textKeyboard))
         << keys(screen("keyboard-text-caps", acting(textKeyboard, caps)))
         << keys(screen("keyboard-text-russian", acting(textKeyboard, russian)))
         << keys(screen("keyboard-text-russian-caps", acting(textKeyboard, [=](QWidget* keyboard) {
                russian(keyboard);
                caps(keyboard);
            })));

    // An open picker (the analog input dialog's signal type) and open
    // calendars (the factory page's assembly date, the counters' date), each
    // by a touch.
    list << screen("picker-open",
        popup(tile(1, 0),
            [](QWidget* dialog) -> QWidget* {
                auto* picker = dialog->findChild<QComboBox*>(QStringLiteral("typeSignal"));
                if (!picker)
                    return nullptr;
                touch(picker);
                return picker->view()->window();
            }))
         << screen("calendar-open",
                calendarOf(menuPage(QStringLiteral("bSettings,bSystem,bOptions")),
                    QStringLiteral("assemblyDate")))
         // The counters page's date.
         << screen("counters-calendar",
                calendarOf(
                    menuPage(QStringLiteral("bWork,countersButton")), QStringLiteral("dateEdit")));

    // The footer's windows: messages, archive viewer and its dialogs.
    list << overlapping(screen("messages", footer(QStringLiteral("MessButton"))), menuLayers)
         // Shown once its first window of the archive is loaded.
         << overlapping(screen("archive", archiveViewer()), { QStringLiteral("loadArchive") })
         << screen("archive-period",
                through(footer(QStringLiteral("ArchiveButton")), QStringLiteral("bUserPeriod")))
         << screen("archive-channels",
                through(footer(QStringLiteral("ArchiveButton")), QStringLiteral("bLegend")));

    // The marker screens.
    const Reach markers = through(menuPage(QStringLiteral("bWork")), QStringLiteral("bMetka"));
    list << screen("markers", markers)
         << screen("markers-add", through(markers, QStringLiteral("bAddMetka")))
         << keys(screen("markers-expert", through(markers, QStringLiteral("bExpert"))));

    // The steel edition.
    list << screen(
        "steel-main",
        [](ScreenRig& rig, const Visit& visit) {
            visit(rig.window());
            return true;
        },
        1)
         << overlapping(screen("steel-archive", steelArchive(), 1), { QStringLiteral("load") })
         << overlapping(
                screen("steel-settings",
                    through(menuPage(QStringLiteral("bSettings,bInputs")),
                        [](QWidget* menu) -> QAbstractButton* {
                            for (wButtonStyled* b : menu->findChildren<wButtonStyled*>())
                                if (b->isVisible()
                                    && b->text().startsWith(QStringLiteral("ВХОДНАЯ ГРУППА")))
                                    return b;
                            return nullptr;
                        }),
                    1),
                frameLayers);

    // The printout: its screen at its form's size, and its settings.
    list << sized(screen("print", alone(recorderPrintout)), QSize(1024, 768))
         << sized(screen("print-page-arrows", alone(printedPage)), QSize(1024, 768))
         << screen("print-settings", printSettings())
         << screen(
                "print-settings-calendar", calendarOf(printSettings(), QStringLiteral("dateStart")))
         // The desktop program asks for a recorder's settings folder first.
         << screen("print-folder-picker",
                alone([](QWidget* parent) { return new archivePrintDialog(parent, ModeDesktop); }));

    // The setpoint acknowledgement, one box and a second over it.
    list << screen("box-acknowledge", acknowledgement(false))
         << screen("box-acknowledge-second", acknowledgement(true));

    // The plant's states on the main screen: an input whose module reports
    // no value ("ОТКАЗ" on red), one above its setpoint "Верх" (18 mA), whose
    // bar flashes and whose lamp on the diagram is lit, and a counter's tile.
    list << filled(screen("main-tile-error",
                       withPlant(mainView(5), { QStringLiteral("value 1 1 nan") },
                           { QStringLiteral("value 1 1 auto") })),
        failed(QStringLiteral("AI2")))
         << filled(screen("main-tile-flashing",
                       withPlant(mainView(1), { QStringLiteral("value 1 0 19") },
                           { QStringLiteral("value 1 0 auto") })),
                flashing(QStringLiteral("AI1")))
         << filled(overlapping(screen("main-mnemo-lamp",
                                   withPlant(mainView(3), { QStringLiteral("value 1 0 19") },
                                       { QStringLiteral("value 1 0 auto") })),
                       { QStringLiteral("frame") }),
                [](QWidget* screen) {
                    auto* lamp = screen->findChild<QWidget*>(QStringLiteral("Ust0"));
                    auto* indicator
                        = lamp ? lamp->findChild<QLabel*>(QStringLiteral("Indicator")) : nullptr;
                    return indicator && indicator->isEnabled();
                })
         << filled(screen("main-counter-tile", counterTile(5)), [](QWidget* screen) {
                BaseValueWidget* t = tileOf(screen, QStringLiteral("Расход AI1"));
                auto* value = t ? t->findChild<QLabel*>(QStringLiteral("Value")) : nullptr;
                bool number = false;
                if (value)
                    (void)value->text().toDouble(&number);
                return number;
            });

    // The analysis page with the first input chosen in its first column, and
    // the counters page on a day with records.
    list << filled(overlapping(screen("menu-09-analysis-channel",
                                   acting(menuPage(QStringLiteral("bWork,bAnaliz")),
                                       choose("comboChannel1", 1))),
                       menuLayers),
        numberIn("maxChannel1"))
         << overlapping(
                screen("menu-09-counters-records",
                    withFiles(menuPage(QStringLiteral("bWork,countersButton")), writeCounterDay)),
                menuLayers);

    // The analog input dialog for the other signal types, a digital input
    // registering its transitions, and the Modbus channel's second tab.
    const QList<QPair<const char*, int>> signalTypes {
        { "dialog-analog-input-voltage", 2 },
        { "dialog-analog-input-thermocouple", 3 },
        { "dialog-analog-input-rtd", 4 },
    };
    for (const auto& t : signalTypes)
        list << overlapping(
            screen(t.first, acting(tile(1, 0), choose("typeSignal", t.second))), frameLayers);
    list << overlapping(screen("dialog-digital-input-registration",
                            acting(digitalInput,
                                [](QWidget* dialog) {
                                    choose("comboTypeFreq", 3)(dialog);
                                    ScreenRig::settle();
                                    choose("comboDigitInputsFunc", 1)(dialog);
                                })),
        frameLayers)
         << overlapping(
                screen("dialog-modbus-channel-packet",
                    acting(throughEntry(QStringLiteral(
                                            "bSettings,bApplication,bMbChannels,bAddModbusChannel"),
                               QStringLiteral("widgetScrollModbusChannels")),
                        tabOf("tabWidget", 1))),
                frameLayers);

    // The service actions' boxes on the system page: the defaults saved, and
    // the questions before the settings are deleted or reset.
    const Reach systemPage = menuPage(QStringLiteral("bSettings,bSystem"));
    const QList<QPair<QDialogButtonBox::StandardButton, QString>> yesNo {
        { QDialogButtonBox::Yes, QStringLiteral("Да") },
        { QDialogButtonBox::No, QStringLiteral("Нет") }
    };
    list << screen("box-save-defaults",
        withFiles(through(systemPage, QStringLiteral("bSaveDefault")),
            [] {
                // A recorder's working directory holds its defaults folder.
                const QString folder = QStringLiteral("Defaults");
                if (!QDir().mkpath(folder))
                    return QStringList();
                return QStringList { folder + QStringLiteral("/factoryparams.txt"),
                    folder + QStringLiteral("/systemoptions.txt"), folder };
            }))
         << answered(
                screen("box-clear-settings", through(systemPage, QStringLiteral("bClearSettings"))),
                yesNo)
         << answered(screen("box-reset-defaults",
                         through(systemPage, QStringLiteral("bResetToDefault"))),
                yesNo);

    // The pages' boxes: the display page's question when a longer trend
    // would hold too many points of the channels, and its note after "Нет";
    // the users page refusing to delete the protected expert; a page's apply
    // refused to the ordinary user.
    const Reach longerTrend
        = acting(menuPage(QStringLiteral("bWork,bModeDiagram")), [](QWidget* menu) {
              if (auto* span = menu->findChild<QSpinBox*>(QStringLiteral("timeBox")))
                  span->setValue(600);
          });
    list << answered(
        screen("box-display-periods", through(longerTrend, QStringLiteral("bApply"))), yesNo)
         << screen("box-display-not-updated",
                after(longerTrend, QStringLiteral("bApply"), answer(QDialogButtonBox::No)))
         << screen("box-expert-delete",
                through(menuPage(QStringLiteral("bSettings,bSystem,bProtect")),
                    QStringLiteral("delButton")))
         << answered(screen("box-page-refused",
                         through(menuPage(QStringLiteral("bSettings,bSystem,bEditDataTime"), 0),
                             QStringLiteral("bDateTimeSet"))),
                yesNo);

    // The element editor of the seeded diagram, from its settings page.
    list << screen("mnemonic-element-editor-diagram",
        through(hostedEntry(QStringLiteral("bSettings,bApplication,bMnemonicDiagram"),
                    QStringLiteral("widgetScrollAreaMnemonic_7")),
            QStringLiteral("bElementSettings")));

    // The archive viewer with the four inputs and two relays chosen over the
    // seeded hours, while a window loads (an hour file that stalls) and
    // refusing a period of more than a year.
    list << filled(
        overlapping(screen("archive-curves", archiveCurves()), { QStringLiteral("loadArchive") }),
        [](QWidget* screen) {
            auto* plot = screen->findChild<QCustomPlot*>(QStringLiteral("customPlot"));
            return plot && plot->graphCount() == 6;
        })
         << filled(overlapping(screen("archive-loading",
                                   whileLoading(archiveViewer(),
                                       [](ScreenRig&, QWidget* viewer) {
                                           touch(named(viewer, QStringLiteral("prevButton")));
                                       })),
                       { QStringLiteral("loadArchive") }),
                busy("loadArchive"))
         << screen("archive-period-refused",
                after(archiveViewer(), QStringLiteral("bUserPeriod"), [](QWidget* period) {
                    touch(named(period, QStringLiteral("startYearDown")));
                    ScreenRig::settle();
                    touch(named(period, QStringLiteral("bOK")));
                }));

    // The marker archive with a shift's markers, and the entry dialog with
    // the four user fields.
    const Reach markerArchive
        = through(menuPage(QStringLiteral("bWork")), QStringLiteral("bMetka"));
    list << filled(screen("markers-archive", withFiles(markerArchive, writeMarkers)),
        [](QWidget* screen) {
            auto* rows = screen->findChild<QTableWidget*>(QStringLiteral("twListMetka"));
            return rows && rows->rowCount() == 6;
        })
         << screen("markers-add-fields",
                withFiles(through(markerArchive, QStringLiteral("bAddMetka")), writeMarkers));

    // The steel main screen while the first input measures and after its
    // result, and the steel archive with a stored measurement.
    list << filled(screen("steel-measuring", steelMeasurement(8, false), 1), numberIn("steelTemp"))
         << filled(screen("steel-measured", steelMeasurement(2, true), 1), numberIn("steelTemp"))
         << filled(overlapping(screen("steel-archive-file",
                                   withFiles(steelArchive(), writeSteelMeasurement), 1),
                       { QStringLiteral("load") }),
                numberIn("steelTemp"));

    // The print settings' other tabs, and the printout busy while the pages
    // of the last three hours load (one of their hour files stalls).
    list << screen("print-settings-modes", acting(printSettings(), tabOf("tabSettingsWidget", 0)))
         << screen("print-settings-info", acting(printSettings(), tabOf("tabSettingsWidget", 2)))
         << filled(overlapping(sized(screen("print-busy",
                                         whileLoading(alone(recorderPrintout), printLastHours)),
                                   QSize(1024, 768)),
                       { QStringLiteral("loadArchive") }),
                busy("loadArchive"));

    // What the first refresh of a screen brings in place of its form.
    const QList<QPair<const char*, std::function<bool(QWidget*)>>> firstRefresh {
        { "menu-19-devices",
            textBeyond("bDevice2", QStringLiteral("МОДУЛЬ РАСШИРЕНИЯ 2 | ОТКЛЮЧЕН")) },
        { "menu-09-analysis", textBeyond("unitChannel1", QStringLiteral("mA")) },
        { "messages", notBusy("load") },
        { "archive",
            [](QWidget* screen) {
                auto* viewer = qobject_cast<archiveDialog*>(screen);
                return viewer && viewer->redrawCount() > 0;
            } },
        // The period shows once the first load has read the archive.
        { "markers", textBeyond("startDate", QString()) },
    };
    for (ScreenCase& c : list)
        for (const auto& f : firstRefresh)
            if (c.name == QLatin1String(f.first))
                c = filled(c, f.second);
    // The menu's page title stands at 14 pt wherever it fits at it.
    for (ScreenCase& c : list)
        if (c.name.startsWith(QLatin1String("menu-")))
            c.options.pointSizes.insert(QStringLiteral("nameSubMenu"), 14);
    return list;
}

QList<KnownFault> knownFaults()
{
    // Findings still expected, each with its item (as { screen, rule, where,
    // item, intermittent }): none.
    return {};
}

QList<Finding> waitFilled(const ScreenCase& c, QWidget* screen)
{
    firstLooks()[screen] = { ScreenCheck::firstLook(screen), QDateTime::currentMSecsSinceEpoch() };
    QList<Finding> found;
    if (!QTest::qWaitFor([screen] { return delayedCallsRun(screen); }, 20000))
        found.append({ QStringLiteral("not filled"), screen->objectName(),
            QStringLiteral("a call it put off did not run") });
    if (c.ready && !QTest::qWaitFor([&] { return c.ready(screen); }, 20000))
        found.append({ QStringLiteral("not filled"), screen->objectName(),
            QStringLiteral("its first refresh did not come") });
    // The refresh's own repaint reaches the screen, and what the screen
    // shows (on X: what the server has drawn) holds still: a few grabs in a
    // row, events run between them, alike. A picture or icon painted late
    // still changes it.
    QImage last;
    int alike = 0;
    const bool still = QTest::qWaitFor(
        [&] {
            ScreenRig::settle();
            const QImage now = steadyPart(screen);
            alike = now == last ? alike + 1 : 0;
            last = now;
            return alike >= 3;
        },
        15000);
    if (!still)
        found.append({ QStringLiteral("not filled"), screen->objectName(),
            QStringLiteral("its picture did not hold still") });
    return found;
}

QImage steadyPicture(QWidget* screen)
{
    // Beyond what must hold still while it is judged: the values the
    // simulator's plant gives on any screen (value tiles and bars, the
    // measured values, the analysis, an output following its source, a
    // formula's result, the steel probe's values), and the controller's
    // hours at work.
    static const QStringList values { QStringLiteral("workingTime"), QStringLiteral("ChanValue"),
        QStringLiteral("currentvalue"), QStringLiteral("labelResultFormula"),
        QStringLiteral("steelTemp"), QStringLiteral("steelAO") };
    static const QRegularExpression analysis(QStringLiteral("^(max|min|avg)Channel\\d$"));
    QList<QWidget*> live = liveParts(screen);
    for (QWidget* w : screen->findChildren<QWidget*>())
        if (qobject_cast<BaseValueWidget*>(w) || values.contains(w->objectName())
            || analysis.match(w->objectName()).hasMatch())
            live << w;
    return ScreenCheck::steady(screen, live);
}

QList<Finding> check(const ScreenCase& c, QWidget* screen)
{
    QList<Finding> found = ScreenCheck::check(screen, c.options);
    if (c.extra)
        found += c.extra(screen);
    // A label that opened with its form's sample: its first refresh (the
    // slowest ticks once a second) has come by now or comes soon.
    const auto look = firstLooks().take(screen);
    if (!look.first.isEmpty()) {
        const qint64 until = look.second + 1500;
        QList<Finding> samples;
        (void)QTest::qWaitFor(
            [&] {
                samples = ScreenCheck::sampleShown(screen, look.first, formTexts());
                return !samples.isEmpty() || QDateTime::currentMSecsSinceEpoch() >= until;
            },
            2000);
        found += samples;
    }
    return found;
}

} // namespace ScreenTable
