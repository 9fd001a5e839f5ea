/*
 * Draws the archived curves of the picked channels and relays over a time window. loadArchive
 * passes the window to a worker in a second thread; when the worker is done, endLoad runs in that
 * thread, lowers the loading flag and has updateData called in the GUI thread, which builds the
 * series and draws them. The flag keeps the two threads off the worker's lists at the same time. A
 * new choice of channels is drawn from the data already read, without another load. Touches on the
 * plot pass through eventFilter and change only the visible axis ranges.
 */
#include "GUI/archiveDialog.h"
#include "Core/cLogCategories.h"

#include "Archive/cArchWorker.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "GUI/cCustomPeriod.h"
#include "GUI/selectChannelDialog.h"
#include "ui_archiveDialog.h"

#include "Grafika/cMessageBox.h"
#include <QDebug>
#include <QIcon>
#include <QMouseEvent>
#include <QMovie>
#include <QThread>

#include <qcustomplot.h>

namespace {

using Rules = cArchiveGraphRules;

// In seconds: the dialog opens on the last hour.
constexpr int firstWindow = 3600;
constexpr int firstLoadDelayMs = 100;
const QColor buttonText(14, 210, 226);
const QColor buttonBackground(240, 240, 240);

QCPRange toQcp(Rules::Range r)
{
    return QCPRange(r.lower, r.upper);
}

Rules::Range fromQcp(const QCPRange& r)
{
    return { r.lower, r.upper };
}

// Input reaches the plot only through the viewer's touch handling; other
// events (paint, layout, timers, queued calls) keep their usual way.
bool isInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::ContextMenu:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return true;
    default:
        return false;
    }
}

} // namespace

archiveDialog::archiveDialog(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::archiveDialog)
{
    ui->setupUi(this);
    ui->name->setText(QStringLiteral("РАВЕЛСТОК\nVer. 1.184"));
    connect(&timerUpdate, &cClockTimer::timeout, this, &archiveDialog::DateUpdate);
    timerUpdate.start(1000);
    // Called once by hand, since the timer first fires a second later.
    DateUpdate();

    for (wButtonStyled* b : { ui->bLegend, ui->exitButton, ui->bUserPeriod }) {
        b->setColorText(buttonText);
        b->setColorBg(buttonBackground);
    }
    ui->prevButton->setIcon(QIcon(QStringLiteral("./left.png")));
    ui->nextButton->setIcon(QIcon(QStringLiteral("./right.png")));

    QCustomPlot* plot = ui->customPlot;
    plot->setAntialiasedElements(QCP::aeAll);
    QSharedPointer<QCPAxisTickerDateTime> ticker(new QCPAxisTickerDateTime);
    ticker->setDateTimeFormat(QStringLiteral("hh:mm:ss\ndd.MM.yy"));
    plot->xAxis->setTicker(ticker);
    const QFont tickFont(QStringLiteral("Open Sans"), 10);
    plot->xAxis->setTickLabelFont(tickFont);
    plot->yAxis->setTickLabelFont(tickFont);
    plot->yAxis2->setTickLabelFont(tickFont);
    plot->installEventFilter(this);

    movie = new QMovie(QStringLiteral("./load2.gif"), QByteArray(), this);
    ui->loadArchive->setMovie(movie);
    ui->loadArchive->hide();

    const QDateTime now = cClock::currentDateTime();
    setWindow(now.addSecs(-firstWindow), now);

    // The connection type is left automatic on purpose of use from two threads: the emit in
    // endLoad comes from the worker's thread and is queued to this one, while the emit after the
    // channel picker runs updateData at once.
    connect(this, &archiveDialog::needUpdate, this, &archiveDialog::updateData);

    // Created without a parent, because an object with a parent cannot be moved to another thread.
    // The destructor deletes it and the thread.
    worker = new cArchWorker();
    thread = new QThread();
    // started is emitted at each start of the thread, so one worker and one thread serve all
    // loads.
    connect(thread, &QThread::started, worker, &cArchWorker::readArchive);
    // The direct connection runs endLoad in the worker's thread, so endLoad must not touch
    // widgets.
    connect(worker, &cArchWorker::finished, this, &archiveDialog::endLoad, Qt::DirectConnection);
    // The thread object belongs to the GUI thread, so a queued quit would wait for the GUI's event
    // loop. loadArchive blocks that loop in thread->wait(), and the two would wait for each other.
    // Direct connection avoids this; quit() may be called from another thread.
    connect(worker, &cArchWorker::finished, thread, &QThread::quit, Qt::DirectConnection);
    worker->moveToThread(thread);

    listLabelsChannels = { ui->Chan1, ui->Chan2, ui->Chan3, ui->Chan4 };
    listLabelsRelays = { ui->Relay1, ui->Relay2, ui->Relay3, ui->Relay4, ui->Relay5, ui->Relay6,
        ui->Relay7, ui->Relay8 };
    updateLegend();

    // Runs from the event loop after the constructor has returned, so a slow start of the load
    // does not hold up construction.
    cClockTimer::singleShot(firstLoadDelayMs, this, [this] { loadArchive(); });
}

archiveDialog::~archiveDialog()
{
    timerUpdate.stop();
    timerUpdate.disconnect();
    // Cuts the worker off first, so that a run that ends now does not call into a dialog being
    // destroyed. This also removes the quit that finished triggers, so it is called by hand below;
    // without it wait() could block for good.
    disconnect(thread, &QThread::started, worker, &cArchWorker::readArchive);
    disconnect(worker, &cArchWorker::finished, this, &archiveDialog::endLoad);
    disconnect(worker, &cArchWorker::finished, thread, &QThread::quit);
    // Normally ended already: exit is disabled while a load runs.
    thread->quit();
    thread->wait();
    loading.load(std::memory_order_acquire);
    // The worker lives in the other thread, so it is deleted only after wait() has seen that
    // thread end.
    delete worker;
    delete thread;
}

void archiveDialog::setWindow(const QDateTime& start, const QDateTime& end)
{
    startArchive = start;
    endArchive = end;
    updatePeriodLabels();
}

void archiveDialog::updatePeriodLabels()
{
    ui->startDate->setText(startArchive.toString(QStringLiteral("dd.MM.yyyy")));
    ui->startTime->setText(startArchive.toString(QStringLiteral("hh:mm:ss")));
    ui->finishDate->setText(endArchive.toString(QStringLiteral("dd.MM.yyyy")));
    ui->finishTime->setText(endArchive.toString(QStringLiteral("hh:mm:ss")));
}

// The legend button is left out and stays usable. Channels picked during a load are drawn when it
// ends, because updateData returns early until then.
void archiveDialog::setLoadButtonsEnabled(bool on)
{
    for (QWidget* b :
        { static_cast<QWidget*>(ui->bUserPeriod), static_cast<QWidget*>(ui->exitButton),
            static_cast<QWidget*>(ui->nextButton), static_cast<QWidget*>(ui->prevButton) })
        b->setEnabled(on);
}

void archiveDialog::showPeriodRefusal()
{
    cMessageBox::information(this, QStringLiteral("Внимание"),
        QStringLiteral("Выбран период больше года. Архив не может быть выведен."), QMessageBox::Ok);
}

void archiveDialog::loadArchive()
{
    // One load at a time; the buttons that start one are disabled meanwhile.
    if (isLoading())
        return;
    const qint64 period = startArchive.secsTo(endArchive);
    // Tested before the movie starts and the buttons are disabled, so a refusal has nothing to
    // undo.
    if (!Rules::periodAllowed(period)) {
        showPeriodRefusal();
        return;
    }
    if (movie->state() != QMovie::Running) {
        movie->start();
        ui->loadArchive->show();
    }
    setLoadButtonsEnabled(false);
    // The previous run has been asked to quit when its result was drawn; it
    // may still be leaving its event loop.
    thread->wait();
    // The thread is not running at this point, so the worker's plain fields can be written without
    // a lock.
    worker->period = int(period);
    // Seconds from the end of the window to now: 7200 for a window that ended two hours ago, 0 for
    // one ending now, negative for one reaching into the future.
    worker->endOffset = int(endArchive.secsTo(cClock::currentDateTime()));
    // Raised before the start. Raised after it, a very short run could lower the flag first, and
    // it would then stay up and block further loads.
    loading.store(true, std::memory_order_release);
    thread->start(QThread::LowestPriority);
}

void archiveDialog::endLoad()
{
    qCDebug(lcGui) << "Load end";
    // The release store makes the lists the worker wrote before it visible to a thread that reads
    // the lowered flag with acquire. It has to precede the signal, since updateData gives up while
    // the flag is up.
    loading.store(false, std::memory_order_release);
    emit needUpdate();
}

// Called after a load and after a new choice of channels. During a load the worker may still be
// filling its lists, so the call returns; the end of the load brings another one.
void archiveDialog::updateData()
{
    if (isLoading())
        return;
    movie->stop();
    ui->loadArchive->hide();
    setLoadButtonsEnabled(true);
    const QList<sTickCh> ticks = worker->ticks;
    const QList<sTickCh> changes = worker->changes;
    const Rules::Curves curves = Rules::build(ticks, changes, selectChannels);
    channelsSeries = curves.channels;
    relaysSeries = curves.relays;
    updateGraf();
    ++redraws;
}

// Replaces all graphs and then sets the axes, which also drops any zoom or shift the user had
// made.
void archiveDialog::updateGraf()
{
    const qint64 span = startArchive.secsTo(endArchive);
    tickStep = Rules::tickStep(span);
    QCustomPlot* plot = ui->customPlot;
    plot->clearGraphs();
    bool anyCurve = false;
    bool anyRelay = false;
    const auto add = [&](const Rules::Series& s, QCPAxis* valueAxis, const QColor& colour) {
        QCPGraph* g = plot->addGraph(plot->xAxis, valueAxis);
        // The last argument tells QCustomPlot that the keys are already ascending, so it does not
        // sort them; the series has to deliver them in that order.
        g->setData(s.keys().toVector(), s.values().toVector(), true);
        QPen pen(colour);
        pen.setWidth(2);
        g->setPen(pen);
    };
    for (int i = 0; i < channelsSeries.size(); ++i) {
        if (channelsSeries.at(i).isEmpty())
            continue;
        // The colour goes by the place in the selection, empty places included, so a curve keeps
        // its colour when the one before it has no data. value() gives a default colour past the
        // end of the list.
        add(channelsSeries.at(i), plot->yAxis, systemOptions.channelColors.value(i));
        anyCurve = true;
    }
    for (int i = 0; i < relaysSeries.size(); ++i) {
        if (relaysSeries.at(i).isEmpty())
            continue;
        add(relaysSeries.at(i), plot->yAxis2, systemOptions.channelColorsLight.value(i));
        anyCurve = anyRelay = true;
    }
    plot->yAxis2->setVisible(anyRelay);
    // Fits the axes to the data first; the ranges below then adjust or replace that fit, so they
    // have to follow it.
    plot->rescaleAxes();
    // A fixed range keeps the levels 0 and 1 half a unit away from the edges, even if a relay
    // never changed.
    if (anyRelay)
        plot->yAxis2->setRange(-0.5, 1.5);
    if (anyCurve)
        plot->yAxis->setRange(toQcp(Rules::valueRange(fromQcp(plot->yAxis->range()))));
    // The time axis follows the requested window and not the data, so stretches without records
    // stay visible as gaps.
    plot->xAxis->setRange(toQcp(Rules::xRange(startArchive, span)));
    plot->replot(QCustomPlot::rpRefreshHint);
}

void archiveDialog::updateLegend()
{
    for (int i = 0; i < listLabelsChannels.size(); ++i) {
        const QPair<InputTypes, int> place = selectChannels.channels.value(i);
        QLabel* label = listLabelsChannels.at(i);
        label->setVisible(place.first != TypeNone);
        if (place.first != TypeNone)
            label->setText(Rules::channelLegend(place));
    }
    for (int i = 0; i < listLabelsRelays.size(); ++i) {
        // -1 marks a relay place with nothing selected, and its label is hidden.
        const int relay = selectChannels.relays[i];
        QLabel* label = listLabelsRelays.at(i);
        label->setVisible(relay != -1);
        label->setText(Rules::relayLegend(relay));
    }
}

void archiveDialog::DateUpdate()
{
    ui->date_time->setText(clockText(cClock::currentDateTime()));
}

void archiveDialog::on_prevButton_clicked()
{
    const qint64 d = startArchive.secsTo(endArchive);
    // Moves back by the window's own length, so the two windows meet: 10:00 to 11:00 becomes 09:00
    // to 10:00.
    setWindow(startArchive.addSecs(-d), endArchive.addSecs(-d));
    loadArchive();
}

void archiveDialog::on_nextButton_clicked()
{
    const qint64 d = startArchive.secsTo(endArchive);
    setWindow(startArchive.addSecs(d), endArchive.addSecs(d));
    loadArchive();
}

void archiveDialog::on_bUserPeriod_clicked()
{
    cCustomPeriod period(startArchive, endArchive, nullptr);
    period.setModal(true);
    if (period.exec() != QDialog::Accepted)
        return;
    // The result comes back in static members, shared by all instances, so it is taken right after
    // the dialog is accepted.
    setWindow(cCustomPeriod::startDT, cCustomPeriod::finishDT);
    loadArchive();
}

void archiveDialog::on_bLegend_clicked()
{
    // The picker works directly on selectChannels; after an accept the legend and curves are
    // rebuilt from it.
    selectChannelDialog picker(&selectChannels, nullptr);
    if (picker.exec() != QDialog::Accepted)
        return;
    updateLegend();
    emit needUpdate();
}

void archiveDialog::on_exitButton_clicked()
{
    close();
}

// Returning true swallows input events, so the plot's own mouse and wheel handling does not act on
// them. A double click is swallowed too: its second press arrives as MouseButtonDblClick and
// starts no drag.
bool archiveDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != ui->customPlot || !isInput(event->type()))
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        reactOnMousePress(static_cast<QMouseEvent*>(event)->localPos());
        break;
    case QEvent::MouseButtonRelease:
        reactOnMouseRelease();
        break;
    case QEvent::MouseMove:
        ReactOnMouseSlide(static_cast<QMouseEvent*>(event)->localPos());
        break;
    default:
        break;
    }
    return true;
}

void archiveDialog::reactOnMousePress(const QPointF& pos)
{
    lastX = float(pos.x());
    lastY = float(pos.y());
    // The mode is chosen from where the touch begins and kept until release, so a drag that leaves
    // its zone keeps its meaning.
    touch = Rules::touchMode(lastX, lastY, ui->customPlot->width(), ui->customPlot->height());
}

void archiveDialog::reactOnMouseRelease()
{
    touch = Rules::Touch::None;
}

// Each move applies only the step since the last one, which is why the last position is updated
// after use. Just the view changes: the loaded window, from which the previous and next buttons
// count, stays.
void archiveDialog::ReactOnMouseSlide(const QPointF& pos)
{
    QCustomPlot* plot = ui->customPlot;
    const int w = plot->width();
    const int h = plot->height();
    const float x = float(pos.x());
    const float y = float(pos.y());
    switch (touch) {
    case Rules::Touch::ZoomY:
        plot->yAxis->setRange(
            toQcp(Rules::scaled(fromQcp(plot->yAxis->range()), Rules::zoomFactor(y - lastY, h))));
        lastY = y;
        break;
    case Rules::Touch::ZoomX:
        plot->xAxis->setRange(
            toQcp(Rules::scaled(fromQcp(plot->xAxis->range()), Rules::zoomFactor(lastX - x, w))));
        lastX = x;
        break;
    case Rules::Touch::Pan:
        // Screen y grows downward and the value axis upward, hence the opposite order of the
        // differences: a move from 100 to 130 passes 30 for y and -30 for x.
        plot->yAxis->setRange(toQcp(Rules::panned(fromQcp(plot->yAxis->range()), y - lastY, h)));
        plot->xAxis->setRange(toQcp(Rules::panned(fromQcp(plot->xAxis->range()), lastX - x, w)));
        lastX = x;
        lastY = y;
        break;
    case Rules::Touch::None:
        break;
    }
    plot->replot(QCustomPlot::rpRefreshHint);
}
