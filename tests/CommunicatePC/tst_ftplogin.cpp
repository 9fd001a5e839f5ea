#include "Access/cLoginBackoff.h"
#include "CommunicatePC/FtpLogin.h"

#include <QHostAddress>
#include <QtTest>

// The account rules of an FTP login and its waits, without a connection.
class tst_ftplogin : public QObject
{
    Q_OBJECT

private slots:
    void userLine_data();
    void userLine();
    void sameSecret_data();
    void sameSecret();
    void holds_data();
    void holds();
};

void tst_ftplogin::userLine_data()
{
    QTest::addColumn<QString>("accountUser");
    QTest::addColumn<QString>("accountPassword");
    QTest::addColumn<QString>("previousCommand");
    QTest::addColumn<QString>("givenUser");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right") << "archive"
                           << "s3cret"
                           << "USER"
                           << "archive" << true;
    QTest::newRow("other user") << "archive"
                                << "s3cret"
                                << "USER"
                                << "Archive" << false;
    QTest::newRow("longer user") << "archive"
                                 << "s3cret"
                                 << "USER"
                                 << "archive2" << false;
    QTest::newRow("PASS without USER") << "archive"
                                       << "s3cret"
                                       << "PASS"
                                       << "archive" << false;
    QTest::newRow("other command between") << "archive"
                                           << "s3cret"
                                           << "FEAT"
                                           << "" << false;
    QTest::newRow("nothing before") << "archive"
                                    << "s3cret"
                                    << ""
                                    << "" << false;
    QTest::newRow("both empty") << ""
                                << ""
                                << "USER"
                                << "" << false;
    QTest::newRow("no password") << "archive"
                                 << ""
                                 << "USER"
                                 << "archive" << false;
    QTest::newRow("no user") << ""
                             << "s3cret"
                             << "USER"
                             << "" << false;
}

void tst_ftplogin::userLine()
{
    QFETCH(QString, accountUser);
    QFETCH(QString, accountPassword);
    QFETCH(QString, previousCommand);
    QFETCH(QString, givenUser);
    QFETCH(bool, accepted);
    const FtpLogin login(accountUser, accountPassword);
    QCOMPARE(login.acceptsUser(previousCommand, givenUser), accepted);
    QCOMPARE(login.userName(), accountUser);
    QCOMPARE(login.password(), accountPassword);
}

void tst_ftplogin::sameSecret_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("equal") << "s3cret"
                           << "s3cret" << true;
    QTest::newRow("both empty") << ""
                                << "" << true;
    QTest::newRow("letter case") << "s3cret"
                                 << "S3cret" << false;
    QTest::newRow("prefix") << "s3cret"
                            << "s3cre" << false;
    QTest::newRow("longer") << "s3cre"
                            << "s3cret" << false;
    QTest::newRow("one empty") << ""
                               << "s3cret" << false;
    QTest::newRow("trailing NUL-like tail") << "ab" << QString("ab") + QChar(0) << false;
    QTest::newRow("Cyrillic") << "архив"
                              << "архив" << true;
    QTest::newRow("Cyrillic, other letter") << "архив"
                                            << "архиВ" << false;
}

void tst_ftplogin::sameSecret()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(FtpLogin::sameSecret(a, b), same);
}

void tst_ftplogin::holds_data()
{
    QTest::addColumn<bool>("withBackoff");
    QTest::addColumn<int>("wrongBefore");
    QTest::addColumn<bool>("peerChecking");
    QTest::addColumn<bool>("waits");
    QTest::newRow("no back-off") << false << 0 << false << false;
    QTest::newRow("no back-off, address being checked") << false << 0 << true << true;
    QTest::newRow("fresh address") << true << 0 << false << false;
    QTest::newRow("fresh address being checked") << true << 0 << true << true;
    QTest::newRow("after a wrong password") << true << 1 << false << true;
    QTest::newRow("after three wrong passwords") << true << 3 << true << true;
}

void tst_ftplogin::holds()
{
    QFETCH(bool, withBackoff);
    QFETCH(int, wrongBefore);
    QFETCH(bool, peerChecking);
    QFETCH(bool, waits);
    qint64 now = 1000000;
    cLoginBackoff backoff([&now] { return now; });
    const QHostAddress peer(QStringLiteral("127.0.0.1"));
    for (int i = 0; i < wrongBefore; ++i)
        backoff.failed(peer);
    cLoginBackoff* table = withBackoff ? &backoff : nullptr;
    const qint64 held = FtpLogin::holdForMs(table, peer, peerChecking, true, 50);
    QCOMPARE(held > 0, waits);
    if (!waits) {
        QCOMPARE(held, qint64(0));
        // The check has begun: the address waits until its end.
        if (withBackoff) {
            backoff.endCheck();
            backoff.succeeded(peer);
        }
        return;
    }
    if (wrongBefore == 0)
        QCOMPARE(held, qint64(50));
    else
        QVERIFY(held >= 50);
    if (withBackoff && wrongBefore > 0) {
        // Once the hold has passed (and nobody else is checked) it may go.
        now += 16 * 1000 + 1;
        QCOMPARE(FtpLogin::holdForMs(table, peer, false, false, 50), qint64(0));
        backoff.endCheck();
    }
}

QTEST_GUILESS_MAIN(tst_ftplogin)
#include "tst_ftplogin.moc"
