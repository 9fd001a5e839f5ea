#include "CommunicatePC/FtpListCommand.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

class tst_ftplisting : public QObject
{
    Q_OBJECT

private slots:
    void padding_data();
    void padding();
    void longListingLine_data();
    void longListingLine();
    void nameListLine();
};

void tst_ftplisting::padding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    QTest::newRow("shorter") << "root" << 10 << "      root";
    QTest::newRow("exact") << "0123456789" << 10 << "0123456789";
    QTest::newRow("longer stays whole") << "averyverylongowner" << 10 << "averyverylongowner";
    QTest::newRow("size") << "1024" << 14 << "          1024";
    QTest::newRow("empty") << "" << 3 << "   ";
}

void tst_ftplisting::padding()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, expected);
    QCOMPARE(padded(text, width), expected);
}

void tst_ftplisting::longListingLine_data()
{
    QTest::addColumn<QDateTime>("modified");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("dateText");
    const QDateTime t(QDate(2026, 3, 5), QTime(7, 9, 41));
    QTest::newRow("this year: day and time") << t << QDate(2026, 12, 15) << "Mar 05 07:09";
    QTest::newRow("earlier year: two blanks and the year")
        << t << QDate(2027, 1, 2) << "Mar 05  2026";
}

void tst_ftplisting::longListingLine()
{
    QFETCH(QDateTime, modified);
    QFETCH(QDate, today);
    QFETCH(QString, dateText);
    QTemporaryDir dir;
    const QString path = dir.filePath("2026_03_05_07.dat");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1234, 'x'));
    QVERIFY(f.flush());
    QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
    f.close();
    QVERIFY(QFile::setPermissions(
        path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));

    const QFileInfo info(path);
    const QString line = FtpListCommand::fileListingString(info, false, today);
    const QString owner = info.owner().isEmpty() ? "unknown" : info.owner();
    const QString group = info.group().isEmpty() ? "unknown" : info.group();
    const QString expected = "-rw-r--r-- " + padded(owner, 10) + " " + padded(group, 10)
        + "           1234 " + dateText + " 2026_03_05_07.dat\r\n";
    QCOMPARE(line, expected);

    const QString folder = dir.filePath("data");
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(FtpListCommand::fileListingString(QFileInfo(folder), false, today).startsWith("d"));
    QVERIFY(QFile::link(path, dir.filePath("link")));
    QVERIFY(FtpListCommand::fileListingString(QFileInfo(dir.filePath("link")), false, today)
                .startsWith("l"));
}

void tst_ftplisting::nameListLine()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("архив.dat");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QCOMPARE(FtpListCommand::fileListingString(QFileInfo(path), true, QDate::currentDate()),
        QStringLiteral(" архив.dat\r\n"));
}

QTEST_GUILESS_MAIN(tst_ftplisting)
#include "tst_ftplisting.moc"
