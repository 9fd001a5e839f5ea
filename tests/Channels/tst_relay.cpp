/*
 * Plays requests and confirmations on a relay, then checks the state it keeps and the bits it
 * exchanges with a module. Each test runs once per row of its data function: the row's step string
 * is applied letter by letter to a fresh relay, and the end state is compared with the row's last
 * three columns. The second test does the same for the bits, with and without the inverse flag.
 */
#include "Channels/cRelay.h"

#include <QtTest>

class tst_relay : public QObject
{
    Q_OBJECT

private slots:
    void requestsAndConfirmations_data();
    void requestsAndConfirmations();
    void moduleBitsFollowInverse_data();
    void moduleBitsFollowInverse();
};

// Steps: 'r'/'R' request off/on, 'c'/'C' confirm off/on.
void tst_relay::requestsAndConfirmations_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("requested");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("stateConfirmed");

    QTest::newRow("disabled relay ignores requests") << false << "R" << false << false << false;
    QTest::newRow("request waits for confirmation") << true << "R" << true << false << false;
    QTest::newRow("confirmation completes request") << true << "RC" << true << true << true;
    // No step confirms anything here, yet the state counts as confirmed: the withdrawn request
    // again equals the confirmed state, which is still off.
    QTest::newRow("withdrawn request is confirmed") << true << "Rr" << false << false << true;
    QTest::newRow("module drops the relay") << true << "RCc" << true << false << false;
    QTest::newRow("confirmation before request") << true << "CR" << true << true << true;
}

void tst_relay::requestsAndConfirmations()
{
    QFETCH(bool, enabled);
    QFETCH(QString, steps);
    cRelay relay(3, 2);
    QCOMPARE(int(relay.number), 3);
    QCOMPARE(int(relay.slot), 2);
    relay.setEnable(enabled);
    for (QChar step : steps) {
        // Upper case means on, so comparing the lower-case letter is enough to pick the setter.
        const bool on = step.isUpper();
        if (step.toLower() == QLatin1Char('r'))
            relay.setState(on);
        else
            relay.setConfirmedState(on);
    }
    QTEST(bool(relay.requestedState), "requested");
    QTEST(bool(relay.confirmedState), "confirmed");
    QTEST(bool(relay.stateConfirmed), "stateConfirmed");
}

void tst_relay::moduleBitsFollowInverse_data()
{
    QTest::addColumn<bool>("inverse");
    QTest::addColumn<bool>("requested");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("requestedBit");
    QTest::addColumn<bool>("confirmedBit");
    QTest::newRow("normal on, off") << false << true << false << true << false;
    // The inverse flag flips both bits: requested on gives 0 and confirmed off gives 1.
    QTest::newRow("inverse on, off") << true << true << false << false << true;
    QTest::newRow("inverse off, off") << true << false << false << true << true;
}

void tst_relay::moduleBitsFollowInverse()
{
    QFETCH(bool, inverse);
    QFETCH(bool, requested);
    QFETCH(bool, confirmed);
    cRelay relay;
    // A disabled relay ignores setState, so without this the rows with a request would fail.
    relay.setEnable(true);
    relay.inverse = inverse;
    relay.setState(requested);
    relay.setConfirmedState(confirmed);
    bool req = false;
    bool conf = false;
    relay.moduleBits(&req, &conf);
    QTEST(req, "requestedBit");
    QTEST(conf, "confirmedBit");
}

QTEST_GUILESS_MAIN(tst_relay)
#include "tst_relay.moc"
