/*
 * Raises SIGTERM and then SIGINT in its own process and expects one terminationRequested for each,
 * carrying the signal's number.
 */
#include "Drivers/cTerminationHandler.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>

class tst_termination : public QObject
{
    Q_OBJECT

private slots:
    void signalsReachTheEventLoop();
};

void tst_termination::signalsReachTheEventLoop()
{
    cTerminationHandler handler;
    QVERIFY(handler.isInstalled());
    QSignalSpy spy(&handler, &cTerminationHandler::terminationRequested);
    QCOMPARE(::raise(SIGTERM), 0); // the process goes on
    // The waiting macro runs the event loop, through which the notification arrives.
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 10000);
    QCOMPARE(spy.at(0).at(0).toInt(), int(SIGTERM));
    QCOMPARE(::raise(SIGINT), 0);
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 10000);
    QCOMPARE(spy.at(1).at(0).toInt(), int(SIGINT));
}

QTEST_GUILESS_MAIN(tst_termination)
#include "tst_termination.moc"
