// The archive viewer over a little more than two hours written through the
// archive writer's own file work, with a stretch without records, a channel
// without values for a minute and a relay switching on: the first window,
// the curves by kind, the relay line, the axes, the period dialog, the
// channel picker, moving the window, the 360-day limit, touch zoom and pan,
// and closing while a load runs.
#include "Archive/cArchiveCodec.h"
#include "Archive/cArchiveFileWork.h"
#include "Channels/ChannelOptions.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "GUI/archiveDialog.h"
#include "GUI/cCustomPeriod.h"
#include "GUI/selectChannelDialog.h"
#include "support/ArchiveFixture.h"
#include "support/EventTurns.h"
#include "support/Pixels.h"
#include "support/TempRoot.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <qcustomplot.h>

#include <cmath>
#include <malloc.h>
#include <memory>

namespace {

const QDateTime now(QDate(2024, 3, 5), QTime(13, 20, 0), Qt::LocalTime);
const QDateTime firstRecord(QDate(2024, 3, 5), QTime(11, 0, 0), Qt::LocalTime);
const QDateTime gapFrom(QDate(2024, 3, 5), QTime(12, 40, 0), Qt::LocalTime);
const QDateTime gapTo(QDate(2024, 3, 5), QTime(12, 45, 0), Qt::LocalTime);
const QDateTime nanFrom(QDate(2024, 3, 5), QTime(12, 50, 0), Qt::LocalTime);
const QDateTime relayOn(QDate(2024, 3, 5), QTime(12, 30, 0), Qt::LocalTime);

double xOf(const QDateTime& t)
{
    return t.toMSecsSinceEpoch() / 1000.0;
}

// A tick's mean of the fixture's seconds count lies within its first two seconds.
bool near(double value, double seconds)
{
    return value >= seconds && value <= seconds + 1;
}

// Axis ranges are seconds since 1970: compared to a part in 1e9.
bool close(double a, double b)
{
    return qAbs(a - b) <= 1e-9 * qMax(qAbs(a), qAbs(b));
}

// Records every 500 ms from 11:00:00 to 13:19:59.5: analog input 0 holds the
// seconds since 11:00, input 1 the same plus 1000 except for a minute without
// values, counter 0 the minute; relay 11 (index 10) on from 12:30:00; no
// records from 12:40:00 to 12:44:59. Each hour goes through the writer's
// append, the finished ones through its hour change.
void writeArchive()
{
    // Local times converted once: record times are plain counts from here on.
    const quint32 t0 = ArchiveFixture::timeOf(firstRecord);
    const quint32 gap0 = ArchiveFixture::timeOf(gapFrom);
    const quint32 gap1 = ArchiveFixture::timeOf(gapTo);
    const quint32 nan0 = ArchiveFixture::timeOf(nanFrom);
    const quint32 on = ArchiveFixture::timeOf(relayOn);
    const int records = int(firstRecord.secsTo(now)) * 2;
    QMap<QString, QByteArray> hours;
    for (int k = 0; k < records; ++k) {
        const quint32 t = t0 + quint32(k / 2);
        if (t >= gap0 && t < gap1)
            continue;
        const qint64 s = t - t0;
        sTickCh r = ArchiveFixture::record(t, { 2, 1, 0, 0, 48, 0, 0 });
        r.analogIn[0] = float(s);
        r.analogIn[1] = (t >= nan0 && t < nan0 + 60) ? NAN : float(s + 1000);
        r.counter[0] = float(s / 60);
        r.setRelay(10, t >= on);
        hours[cArchiveCodec::hourName(firstRecord.addSecs(s / 3600 * 3600))]
            += cArchiveCodec::hourRecord(r);
    }
    QVERIFY(QDir().mkpath(cArchiveCodec::currentFolder()));
    cArchiveFileWork files;
    for (auto it = hours.cbegin(); it != hours.cend(); ++it) {
        const QDateTime hour = cArchiveCodec::parseHourName(it.key());
        const QString current = ArchiveFixture::currentPath(hour);
        files.appendRecord(current, it.value());
        if (hour.secsTo(now) >= 3600)
            QVERIFY(cArchiveFileWork::finishHourNow(current, it.key()));
    }
    QVERIFY(QFile::exists(ArchiveFixture::finishedPath(firstRecord)));
    QVERIFY(QFile::exists(ArchiveFixture::currentPath(now)));
}

// A viewer whose refusal box is counted instead of shown.
class Viewer : public archiveDialog
{
public:
    int refusals = 0;

protected:
    void showPeriodRefusal() override { ++refusals; }
};

bool waitDrawn(const archiveDialog& d, int n)
{
    return QTest::qWaitFor([&] { return d.redrawCount() >= n; }, 30000);
}

QCustomPlot* plotOf(QDialog& d)
{
    return d.findChild<QCustomPlot*>(QStringLiteral("customPlot"));
}

bool enabled(QDialog& d, const char* name)
{
    return d.findChild<QWidget*>(name)->isEnabled();
}

QString text(QDialog& d, const char* name)
{
    return d.findChild<QLabel*>(name)->text();
}

void send(QWidget* w, QEvent::Type type, QPoint pos)
{
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(pos), Qt::LeftButton,
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void drag(QWidget* w, QPoint from, QPoint to)
{
    send(w, QEvent::MouseButtonPress, from);
    send(w, QEvent::MouseMove, to);
    send(w, QEvent::MouseButtonRelease, to);
}

// Runs fn once the modal dialog of type T is up.
template <typename T> void whenModal(const std::function<void(T*)>& fn)
{
    auto* timer = new QTimer();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        if (T* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            fn(d);
        }
    });
    timer->start();
}

} // namespace

class tst_archivedialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void firstOpening();
    void curvesOfTheArchive();
    void customPeriod();
    void pickerRedrawsWithoutReading();
    void movingTheWindow();
    void yearLimit();
    void touchZoomAndPan();
    void closingDuringLoad();
    void loadGreysItsButtons();

private:
    std::unique_ptr<TempRoot> m_root;
    std::unique_ptr<cManualClock> m_clock;
};

void tst_archivedialog::initTestCase()
{
    // Each record is deflated on its own; without this the heap top is given
    // back and taken again for every one of the 16 000 records.
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    m_root.reset(new TempRoot);
    m_clock.reset(new cManualClock(now));
    cClock::setInstance(m_clock.get());
    writeArchive();
    cRankedLocker lock(&mListAnalogIn);
    for (int i = 0; i < 2; ++i) {
        auto* input = new ChannelOptions();
        input->setNumber(i + 1);
        input->setName(QStringLiteral("Вход %1").arg(i + 1));
        Counter c;
        c.name = QStringLiteral("Счётчик %1").arg(i + 1);
        input->setCounter(c);
        listAnalogIn.append(input);
    }
}

void tst_archivedialog::cleanupTestCase()
{
    {
        cRankedLocker lock(&mListAnalogIn);
        qDeleteAll(listAnalogIn);
        listAnalogIn.clear();
    }
    cClock::setInstance(nullptr);
    m_root.reset();
}

void tst_archivedialog::firstOpening()
{
    archiveDialog d;
    QCOMPARE(d.windowTitle(), QStringLiteral("АРХИВ"));
    QCOMPARE(d.size(), QSize(1024, 768));
    QCOMPARE(d.windowStart(), now.addSecs(-3600));
    QCOMPARE(d.windowEnd(), now);
    QCOMPARE(text(d, "startDate"), QStringLiteral("05.03.2024"));
    QCOMPARE(text(d, "startTime"), QStringLiteral("12:20:00"));
    QCOMPARE(text(d, "finishTime"), QStringLiteral("13:20:00"));
    QCOMPARE(text(d, "date_time"), QStringLiteral("13:20:00\n05.03.2024"));
    QCOMPARE(text(d, "name"), QStringLiteral("РАВЕЛСТОК\nVer. 1.184"));
    for (const char* name : { "Chan1", "Chan2", "Chan3", "Chan4", "Relay1", "Relay8" })
        QVERIFY(d.findChild<QLabel*>(name)->isHidden());
    QVERIFY(waitDrawn(d, 1));
    QCOMPARE(plotOf(d)->graphCount(), 0);
    QCOMPARE(plotOf(d)->xAxis->range().lower, xOf(now.addSecs(-3600)));
    QCOMPARE(plotOf(d)->xAxis->range().upper, xOf(now));
    for (const char* name : { "bUserPeriod", "exitButton", "nextButton", "prevButton", "bLegend" })
        QVERIFY(enabled(d, name));
    QVERIFY(d.findChild<QLabel*>("loadArchive")->isHidden());
}

void tst_archivedialog::curvesOfTheArchive()
{
    archiveDialog d;
    d.selection().channels[0] = { TypeAnalog, 0 };
    d.selection().channels[1] = { TypeAnalog, 1 };
    d.selection().channels[2] = { TypeCounter, 0 };
    d.selection().relays[0] = 10;
    QVERIFY(waitDrawn(d, 1));

    const cArchiveGraphRules::Series a0 = d.channelSeries().at(0);
    const cArchiveGraphRules::Series a1 = d.channelSeries().at(1);
    const cArchiveGraphRules::Series c0 = d.channelSeries().at(2);
    QCOMPARE(d.channelSeries().size(), 8);
    // One-second ticks over the window, each averaged from its two records.
    QCOMPARE(a0.firstKey(), xOf(now.addSecs(-3600)));
    QVERIFY(near(a0.value(xOf(now.addSecs(-3600))), 4800));
    QCOMPARE(a0.lastKey(), xOf(now.addSecs(-1)));
    QVERIFY(near(a0.value(xOf(now.addSecs(-1))), 8398));
    // The stretch without records has no points inside; its last tick holds on.
    const auto inGap = [&](double x) { return x > xOf(gapFrom) && x < xOf(gapTo.addSecs(-1)); };
    for (double x : a0.keys())
        QVERIFY(!inGap(x));
    QVERIFY(a0.contains(xOf(gapTo.addSecs(-1))));
    auto before = a0.lowerBound(xOf(gapFrom));
    --before;
    QCOMPARE(a0.value(xOf(gapTo.addSecs(-1))), before.value());
    QVERIFY(near(before.value(), 5998));
    // The minute without values is a gap in that curve only.
    QVERIFY(std::isnan(a1.value(xOf(nanFrom.addSecs(30)))));
    QVERIFY(near(a0.value(xOf(nanFrom.addSecs(30))), 6630));
    QVERIFY(near(a1.value(xOf(nanFrom.addSecs(61)), NAN), 7660));
    QCOMPARE(c0.value(xOf(nanFrom)), 110.0);

    // The relay line from the change points: off until 12:29:59, on from 12:30:00.
    const cArchiveGraphRules::Series r = d.relaySeries().at(0);
    QCOMPARE(r.value(xOf(relayOn.addSecs(-1)), -1), 0.0);
    QCOMPARE(r.value(xOf(relayOn), -1), 1.0);
    QCOMPARE(r.first(), 0.0);
    QCOMPARE(r.last(), 1.0);
    for (int i = 1; i < 8; ++i)
        QVERIFY(d.relaySeries().at(i).isEmpty());

    QCustomPlot* plot = plotOf(d);
    QCOMPARE(plot->graphCount(), 4);
    QVERIFY(plot->yAxis2->visible());
    QCOMPARE(plot->yAxis2->range().lower, -0.5);
    QCOMPARE(plot->yAxis2->range().upper, 1.5);
    QCOMPARE(plot->graph(3)->valueAxis(), plot->yAxis2);
    QCOMPARE(plot->graph(0)->pen().color(), QColor(13, 163, 140));
    QCOMPARE(plot->graph(3)->pen().color(), QColor(51, 234, 204));
    QCOMPARE(plot->graph(0)->pen().width(), 2);
    // The values (counter 80 up to input 1 near 9399) widened by 1.1 about their centre.
    double lo = 1e9, hi = -1e9;
    for (int i = 0; i < 3; ++i)
        for (double v : d.channelSeries().at(i))
            if (!std::isnan(v)) {
                lo = qMin(lo, v);
                hi = qMax(hi, v);
            }
    QCOMPARE(lo, 80.0);
    QVERIFY(near(hi, 9398));
    QVERIFY(close(plot->yAxis->range().lower, (lo + hi) / 2 - (hi - lo) * 0.55));
    QVERIFY(close(plot->yAxis->range().upper, (lo + hi) / 2 + (hi - lo) * 0.55));
    QCOMPARE(plot->xAxis->range().lower, xOf(now.addSecs(-3600)));
    QCOMPARE(plot->xAxis->range().upper, xOf(now));
}

void tst_archivedialog::customPeriod()
{
    archiveDialog d;
    d.selection().channels[0] = { TypeAnalog, 0 };
    QVERIFY(waitDrawn(d, 1));
    whenModal<cCustomPeriod>([](cCustomPeriod* p) {
        p->findChild<QPushButton*>("startHourDown")->click();
        p->findChild<QPushButton*>("startHourDown")->click();
        p->findChild<QPushButton*>("bOK")->click();
    });
    d.findChild<QPushButton*>("bUserPeriod")->click();
    QCOMPARE(d.windowStart(), now.addSecs(-3 * 3600));
    QCOMPARE(text(d, "startTime"), QStringLiteral("10:20:00"));
    QVERIFY(waitDrawn(d, 2));
    QCOMPARE(d.channelSeries().at(0).firstKey(), xOf(firstRecord));
    QVERIFY(near(d.channelSeries().at(0).first(), 0));

    // Cancelled: nothing changes, nothing is read.
    whenModal<cCustomPeriod>([](cCustomPeriod* p) {
        p->findChild<QPushButton*>("startDayDown")->click();
        p->findChild<QPushButton*>("bCancel")->click();
    });
    d.findChild<QPushButton*>("bUserPeriod")->click();
    QCOMPARE(d.windowStart(), now.addSecs(-3 * 3600));
    QVERIFY(!d.isLoading());
    EventTurns::drain();
    QCOMPARE(d.redrawCount(), 2);
}

void tst_archivedialog::pickerRedrawsWithoutReading()
{
    archiveDialog d;
    QVERIFY(waitDrawn(d, 1));
    // The files go: a redraw from the held records still has the curve.
    const QString hourFile = ArchiveFixture::currentPath(now);
    const QByteArray keep
        = m_root->read(QStringLiteral("archive/") + QFileInfo(hourFile).fileName());
    QVERIFY(QFile::remove(hourFile));
    whenModal<selectChannelDialog>([](selectChannelDialog* p) {
        p->findChild<QComboBox*>("comboChannel2")->setCurrentIndex(1);
        p->findChild<QCheckBox*>("checkBoxCounter2")->setChecked(true);
        p->findChild<QComboBox*>("comboRelay3")->setCurrentIndex(11);
        p->findChild<QPushButton*>("applyButton")->click();
    });
    d.findChild<QPushButton*>("bLegend")->click();
    QCOMPARE(text(d, "Chan2"), QStringLiteral("Счётчик 1"));
    QVERIFY(!d.findChild<QLabel*>("Chan2")->isHidden());
    QCOMPARE(text(d, "Relay3"), QStringLiteral("Выход 11"));
    QVERIFY(!d.findChild<QLabel*>("Relay3")->isHidden());
    QVERIFY(d.findChild<QLabel*>("Chan1")->isHidden());
    QVERIFY(waitDrawn(d, 2));
    QCOMPARE(d.selection().channels.at(1), qMakePair(TypeCounter, 0));
    QCOMPARE(d.channelSeries().at(1).value(xOf(now.addSecs(-60))), 139.0);
    QCOMPARE(plotOf(d)->graphCount(), 2);
    QVERIFY(m_root->write(QStringLiteral("archive/") + QFileInfo(hourFile).fileName(), keep));
}

void tst_archivedialog::movingTheWindow()
{
    archiveDialog d;
    d.selection().channels[0] = { TypeAnalog, 0 };
    QVERIFY(waitDrawn(d, 1));
    d.findChild<QPushButton*>("prevButton")->click();
    QCOMPARE(d.windowStart(), now.addSecs(-7200));
    QCOMPARE(d.windowEnd(), now.addSecs(-3600));
    QVERIFY(!enabled(d, "exitButton") || d.redrawCount() == 2);
    QVERIFY(waitDrawn(d, 2));
    QCOMPARE(d.channelSeries().at(0).firstKey(), xOf(now.addSecs(-7200)));
    QVERIFY(near(d.channelSeries().at(0).first(), 1200));

    // Past the present: no records, no curves, the axis still spans the window.
    d.findChild<QPushButton*>("nextButton")->click();
    QVERIFY(waitDrawn(d, 3));
    d.findChild<QPushButton*>("nextButton")->click();
    QVERIFY(waitDrawn(d, 4));
    QCOMPARE(d.windowStart(), now);
    QCOMPARE(plotOf(d)->graphCount(), 0);
    QCOMPARE(plotOf(d)->xAxis->range().lower, xOf(now));
    QCOMPARE(plotOf(d)->xAxis->range().upper, xOf(now.addSecs(3600)));
}

void tst_archivedialog::yearLimit()
{
    Viewer d;
    d.selection().channels[0] = { TypeAnalog, 0 };
    QVERIFY(waitDrawn(d, 1));
    QCOMPARE(plotOf(d)->graphCount(), 1);

    d.setWindow(now.addSecs(-31104001), now);
    d.loadArchive();
    QCOMPARE(d.refusals, 1);
    QVERIFY(!d.isLoading());
    QVERIFY(enabled(d, "exitButton"));
    QCOMPARE(text(d, "startDate"), now.addSecs(-31104001).toString("dd.MM.yyyy"));
    EventTurns::drain();
    QCOMPARE(d.redrawCount(), 1);
    QCOMPARE(plotOf(d)->graphCount(), 1);

    d.setWindow(now.addSecs(-31104000), now);
    d.loadArchive();
    QCOMPARE(d.refusals, 1);
    QVERIFY(waitDrawn(d, 2));
    // Long windows: the axis is cut to whole 600 s steps (51840 of them).
    QCOMPARE(plotOf(d)->xAxis->range().upper - plotOf(d)->xAxis->range().lower, 31104000.0);
    QVERIFY(!d.channelSeries().at(0).isEmpty());

    d.setWindow(now.addSecs(-604900), now);
    d.loadArchive();
    QVERIFY(waitDrawn(d, 3));
    QCOMPARE(plotOf(d)->xAxis->range().upper, xOf(now) - 100);
}

void tst_archivedialog::touchZoomAndPan()
{
    archiveDialog d;
    d.selection().channels[0] = { TypeAnalog, 0 };
    d.show();
    QVERIFY(waitDrawn(d, 1));
    QCustomPlot* plot = plotOf(d);
    const int w = plot->width();
    const int h = plot->height();
    QVERIFY(w > 100 && h > 100);
    const QCPRange y0 = plot->yAxis->range();
    const QCPRange x0 = plot->xAxis->range();
    const int left = w / 20;
    const int mid = w / 2;
    const int dx = w / 10;
    const int dy = h / 5;

    // Left tenth, dragging down widens the value range (a fifth of the
    // height doubles it).
    drag(plot, QPoint(left, h / 4), QPoint(left, h / 4 + dy));
    QVERIFY(close(plot->yAxis->range().size(), y0.size() * (dy * 5.0 / h + 1)));
    QVERIFY(close(plot->yAxis->range().center(), y0.center()));
    QCOMPARE(plot->xAxis->range(), x0);

    // Bottom tenth, dragging right narrows the time range.
    const int bottom = h - h / 40;
    drag(plot, QPoint(mid, bottom), QPoint(mid + dx, bottom));
    QVERIFY(qAbs(plot->xAxis->range().size() - x0.size() * (-dx * 5.0 / w + 1)) < 1e-3);
    QVERIFY(plot->xAxis->range().size() < x0.size());
    QVERIFY(close(plot->xAxis->range().center(), x0.center()));

    // Elsewhere the curves follow the finger: right and up.
    const QCPRange x1 = plot->xAxis->range();
    const QCPRange y1 = plot->yAxis->range();
    drag(plot, QPoint(mid, h / 2), QPoint(mid + dx, h / 2 - dy));
    QVERIFY(close(plot->xAxis->range().lower, x1.lower - double(dx) / w * x1.size()));
    QVERIFY(close(plot->yAxis->range().lower, y1.lower - double(dy) / h * y1.size()));

    // The bottom left corner does nothing; nor does a move after the release.
    const QCPRange x2 = plot->xAxis->range();
    const QCPRange y2 = plot->yAxis->range();
    drag(plot, QPoint(left, bottom), QPoint(mid, h / 2));
    send(plot, QEvent::MouseMove, QPoint(w - 5, 5));
    QCOMPARE(plot->xAxis->range(), x2);
    QCOMPARE(plot->yAxis->range(), y2);
}

// The viewer may be closed (Esc) while a load runs: the destructor waits.
void tst_archivedialog::closingDuringLoad()
{
    for (int i = 0; i < 3; ++i) {
        auto* d = new archiveDialog();
        d->setWindow(now.addDays(-300), now);
        d->loadArchive();
        QVERIFY(d->isLoading() || d->redrawCount() == 0);
        QVERIFY(!enabled(*d, "exitButton"));
        delete d;
    }
}

// While a load runs, "ПЕРИОД" and "ВЫХОД" are disabled and look it: their
// text grey rgb(128, 128, 128) instead of the enabled turquoise.
void tst_archivedialog::loadGreysItsButtons()
{
    archiveDialog d;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QVERIFY(waitDrawn(d, 1));
    const QColor turquoise(14, 210, 226), grey(128, 128, 128);
    d.setWindow(now.addDays(-300), now);
    d.loadArchive();
    for (const char* name : { "bUserPeriod", "exitButton" }) {
        auto* button = d.findChild<QWidget*>(name);
        QVERIFY(!button->isEnabled());
        const QImage shot = Pixels::inside(button);
        QCOMPARE(Pixels::near(shot, turquoise), 0);
        QVERIFY(Pixels::near(shot, grey) > 50);
    }
    QVERIFY(waitDrawn(d, 2));
    for (const char* name : { "bUserPeriod", "exitButton" }) {
        const QImage shot = Pixels::inside(d.findChild<QWidget*>(name));
        QVERIFY(Pixels::near(shot, turquoise) > 50);
        QCOMPARE(Pixels::near(shot, grey), 0);
    }
}

QTEST_MAIN(tst_archivedialog)
#include "tst_archivedialog.moc"
