#include "CommunicatePC/FtpCommandTable.h"

#include <QStringList>
#include <QtTest>

// Which FTP commands need a login, which write, which need TLS and which take
// only one parameter, without a connection.
class tst_ftpcommandtable : public QObject
{
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
    void onlyWithOneParameter_data();
    void onlyWithOneParameter();
};

void tst_ftpcommandtable::rules_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("login");
    QTest::addColumn<bool>("writes");
    QTest::addColumn<bool>("tls");
    const QStringList reading { "PWD", "CWD", "TYPE", "PORT", "PASV", "LIST", "RETR", "REST",
        "NLST", "SIZE", "SYST", "PROT", "CDUP", "OPTS", "PBSZ", "NOOP" };
    for (const QString& c : reading)
        QTest::newRow(qPrintable(c)) << c << true << false << false;
    for (const QString& c : QStringList { "STOR", "MKD", "RMD", "DELE", "RNFR", "RNTO", "APPE" })
        QTest::newRow(qPrintable(c)) << c << true << true << false;
    for (const QString& c : QStringList { "USER", "PASS" })
        QTest::newRow(qPrintable(c)) << c << false << false << true;
    for (const QString& c : QStringList { "QUIT", "AUTH", "FEAT", "XYZ", "", "pwd", "PWDX" })
        QTest::newRow(qPrintable("free " + c)) << c << false << false << false;
}

void tst_ftpcommandtable::rules()
{
    QFETCH(QString, command);
    QFETCH(bool, login);
    QFETCH(bool, writes);
    QFETCH(bool, tls);
    QCOMPARE(FtpCommandTable::needsLogin(command), login);
    QCOMPARE(FtpCommandTable::writes(command), writes);
    QCOMPARE(FtpCommandTable::needsEncryption(command), tls);
}

void tst_ftpcommandtable::onlyWithOneParameter_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("upperParameters");
    QTest::addColumn<bool>("handled");
    QTest::newRow("AUTH TLS") << "AUTH"
                              << "TLS" << true;
    QTest::newRow("AUTH SSL") << "AUTH"
                              << "SSL" << false;
    QTest::newRow("AUTH") << "AUTH"
                          << "" << false;
    QTest::newRow("OPTS UTF8 ON") << "OPTS"
                                  << "UTF8 ON" << true;
    QTest::newRow("OPTS UTF8 OFF") << "OPTS"
                                   << "UTF8 OFF" << false;
    QTest::newRow("PBSZ 0") << "PBSZ"
                            << "0" << true;
    QTest::newRow("PBSZ 1") << "PBSZ"
                            << "1" << false;
    QTest::newRow("PROT anything") << "PROT"
                                   << "X" << true;
    QTest::newRow("TYPE anything") << "TYPE"
                                   << "I" << true;
    QTest::newRow("unknown") << "XYZ"
                             << "TLS" << true;
}

void tst_ftpcommandtable::onlyWithOneParameter()
{
    QFETCH(QString, command);
    QFETCH(QString, upperParameters);
    QFETCH(bool, handled);
    QCOMPARE(FtpCommandTable::takesParameters(command, upperParameters), handled);
}

QTEST_GUILESS_MAIN(tst_ftpcommandtable)
#include "tst_ftpcommandtable.moc"
