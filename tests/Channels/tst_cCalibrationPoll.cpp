/*
 * Walks the poll object through its send and reply cycle, where sent() holds back the next status
 * read until replyArrived() releases it, and counts the signals that follow a doubled armRepoll().
 */
#include "Channels/cCalibrationPoll.h"

#include <QSignalSpy>
#include <QtTest>

// The calibration poll alone: one read outstanding, the one-second re-read.
class tst_cCalibrationPoll : public QObject
{
    Q_OBJECT

private slots:
    void oneReadOutstanding();
    void repollOnceArmed();
};

void tst_cCalibrationPoll::oneReadOutstanding()
{
    cCalibrationPoll poll;
    QVERIFY(!poll.pending());
    QVERIFY(poll.statusReadDue());
    poll.sent();
    QVERIFY(poll.pending());
    QVERIFY(!poll.statusReadDue());
    poll.replyArrived();
    QVERIFY(!poll.pending());
    QVERIFY(poll.statusReadDue());
}

void tst_cCalibrationPoll::repollOnceArmed()
{
    cCalibrationPoll poll;
    QSignalSpy repoll(&poll, &cCalibrationPoll::repoll);
    poll.armRepoll();
    poll.armRepoll(); // already armed: still one re-read
    // wait() runs the event loop and returns at the first signal, so the 10 s are a ceiling for
    // slow machines, not a delay.
    QVERIFY(repoll.wait(10000));
    QCOMPARE(repoll.count(), 1);
}

QTEST_GUILESS_MAIN(tst_cCalibrationPoll)
#include "tst_cCalibrationPoll.moc"
