#pragma once

#include "Core/selectedChannels.h"
#include "Drivers/cClockTimer.h"
#include "Grafika/Models/cArchiveGraphRules.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QMap>

#include <atomic>
#include <memory>

class QLabel;
class QMovie;
class QThread;
class cArchWorker;

namespace Ui {
class archiveDialog;
}

// The archive viewer: up to four channel curves and eight relay lines over
// a window of the hourly archive, opened on the last hour with nothing
// selected. The window moves back and forth by its own length, or is set
// with the period dialog (over 360 days is refused); the channel picker
// edits the selection; a finger zooms and pans the plot.
//
// Threads: an archive reader worker in a thread of its own reads and
// averages the window at the lowest priority while the load buttons are
// disabled. Its finished() runs endLoad() and the thread's quit() in the
// worker thread (direct), so the GUI thread may wait for the thread; the
// loading flag is the only state the worker thread writes, and the GUI
// thread reads the worker's lists only after it has seen the flag cleared
// (needUpdate() reaches updateData() queued). The destructor waits for the
// thread before it deletes the worker.
class archiveDialog : public QDialog
{
    Q_OBJECT

public:
    explicit archiveDialog(QWidget* parent = nullptr);
    ~archiveDialog() override;

    // Sets the window and its labels; loadArchive() reads it.
    void setWindow(const QDateTime& start, const QDateTime& end);
    QDateTime windowStart() const { return startArchive; }
    QDateTime windowEnd() const { return endArchive; }
    bool isLoading() const { return loading.load(std::memory_order_acquire); }
    selectedChannels& selection() { return selectChannels; }
    const QList<cArchiveGraphRules::Series>& channelSeries() const { return channelsSeries; }
    const QList<cArchiveGraphRules::Series>& relaySeries() const { return relaysSeries; }
    // How often the curves were rebuilt (after each load and each new choice).
    int redrawCount() const { return redraws; }

signals:
    void needUpdate();

public slots:
    void loadArchive();
    void DateUpdate();
    void endLoad();
    void updateData();

private slots:
    void on_prevButton_clicked();
    void on_nextButton_clicked();
    void on_bUserPeriod_clicked();
    void on_bLegend_clicked();
    void on_exitButton_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The refusal of a window over 360 days; a test replaces it.
    virtual void showPeriodRefusal();

public:
    // The legend from the selection; the plot from the series.
    void updateLegend();
    void updateGraf();

private:
    void updatePeriodLabels();
    void setLoadButtonsEnabled(bool on);
    void reactOnMousePress(const QPointF& pos);
    void reactOnMouseRelease();
    void ReactOnMouseSlide(const QPointF& pos);

    std::unique_ptr<Ui::archiveDialog> ui;
    QDateTime startArchive;
    QDateTime endArchive;
    int tickStep = 1;
    int redraws = 0;
    std::atomic<bool> loading { false };
    cArchWorker* worker = nullptr;
    QThread* thread = nullptr;
    cClockTimer timerUpdate;
    QMovie* movie = nullptr;
    selectedChannels selectChannels;
    QList<QLabel*> listLabelsChannels;
    QList<QLabel*> listLabelsRelays;
    QList<cArchiveGraphRules::Series> channelsSeries;
    QList<cArchiveGraphRules::Series> relaysSeries;
    float lastX = 0;
    float lastY = 0;
    cArchiveGraphRules::Touch touch = cArchiveGraphRules::Touch::None;
};
