/*
 * Exercises IpAddress, the in-memory list of device addresses, on three sides: judging a candidate
 * entry, loading and saving through listipaddresses.txt, and removing entries. A verdict is a
 * message text, and an empty string means success. MatchCorrectData judges without adding, so a
 * caller checks first and calls AddIp afterwards. Tests that touch the disk create a TempRoot
 * first, because the relative file paths resolve inside it.
 */
#include "Core/IpParameter.h"
#include "Settings/IpAddress.h"
#include "Settings/cIpListFile.h"
#include "support/TempRoot.h"

#include <QDir>
#include <QtTest>

// QtTest pairs a slot with the one of the same name plus _data and runs it once per row added
// there. Renaming one of a pair breaks the link.
class tst_ipaddress : public QObject
{
    Q_OBJECT

private slots:
    void validation_data();
    void validation();
    void numberRule_data();
    void numberRule();
    void twoHundredEntries();
    void longerFileReadWhole();
    void readMessages_data();
    void readMessages();
    void writeFailure();
    void deleteMovesLaterEntriesUp();
};

// The rows pin the order of the checks as well as the texts: name first, then serial, then
// address. Within the address, a duplicate is reported before a bad format, and a bad format
// before a value over 255.
void tst_ipaddress::validation_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    const QString format = QStringLiteral(
        "Формат заполнения поля \"Ip-адрес\" \"xxx.xxx.xxx.xxx\". Допустимые символы \"0-9.\".");
    const QString over = QStringLiteral("Значение ip-адреса не должно превышать 255.");
    const QString dup
        = QStringLiteral("В списке присутствуют одинаковые ip-адреса. Операция не выполнена.");
    // Three bare dots are an address with nothing typed, which has its own message. With some
    // groups filled, as in the next row, the format message applies.
    QTest::newRow("untouched address") << "..."
                                       << "000001"
                                       << "Соединение 1" << QStringLiteral("Не указан Ip-адрес.");
    QTest::newRow("two groups typed") << "10.1.."
                                      << "000001"
                                      << "Соединение 1" << format;
    QTest::newRow("256.1.1.1") << "256.1.1.1"
                               << "000001"
                               << "Соединение 1" << over;
    QTest::newRow("999.999.999.999") << "999.999.999.999"
                                     << "1"
                                     << "x" << over;
    // An empty message means the entry is accepted. Leading zeros are allowed as long as a group
    // has at most three digits.
    QTest::newRow("01.002.3.4 as typed") << "01.002.3.4"
                                         << "000001"
                                         << "Соединение 1" << QString();
    QTest::newRow("1.2.3.4 differs from 01.002.3.4") << "1.2.3.4"
                                                     << "1"
                                                     << "x" << QString();
    QTest::newRow("duplicate") << "192.168.1.10"
                               << "2"
                               << "Другое" << dup;
    // This malformed address is already in the list that validation() builds, so it would earn the
    // format message if duplicates were not looked for first.
    QTest::newRow("duplicate before the format") << "10.0.0.x"
                                                 << "2"
                                                 << "x" << dup;
    QTest::newRow("letters") << "1a.2.3.4"
                             << "1"
                             << "x" << format;
    QTest::newRow("five groups") << "1.2.3.4.5"
                                 << "1"
                                 << "x" << format;
    // 1000 is over 255 too, yet the format message wins because the group has a digit too many.
    QTest::newRow("four digits") << "1000.2.3.4"
                                 << "1"
                                 << "x" << format;
    // In Perl-style patterns a plain $ also matches before a final line feed, so a check anchored
    // that way would let this address through.
    QTest::newRow("trailing newline") << "1.2.3.4\n"
                                      << "1"
                                      << "x" << format;
    QTest::newRow("spaces of an input mask") << "1 .2.3.4"
                                             << "1"
                                             << "x" << format;
    QTest::newRow("no name before all else")
        << "..."
        << ""
        << "" << QStringLiteral("Не указано название соединения.");
    QTest::newRow("no serial before the address")
        << "..."
        << ""
        << "x" << QStringLiteral("Не указан серийный номер.");
    QTest::newRow("255.255.255.255") << "255.255.255.255"
                                     << "999999"
                                     << "Край" << QString();
}

void tst_ipaddress::validation()
{
    QFETCH(QString, ip);
    QFETCH(QString, serial);
    QFETCH(QString, name);
    QFETCH(QString, message);
    // AddIp stores entries without judging them: 10.0.0.x gets in, and the row about a duplicate
    // before the format depends on that.
    IpAddress list;
    list.AddIp(
        IpParameter(QStringLiteral("192.168.1.10"), QStringLiteral("1"), QStringLiteral("Печь")));
    list.AddIp(
        IpParameter(QStringLiteral("10.0.0.x"), QStringLiteral("2"), QStringLiteral("Из файла")));
    list.AddIp(
        IpParameter(QStringLiteral("01.002.3.5"), QStringLiteral("3"), QStringLiteral("Ковш")));
    QCOMPARE(list.MatchCorrectData(IpParameter(ip, serial, name)), message);
}

// The number rule looks at values and not at form. A group that is no number counts as 0, so 300x
// is not over the limit, and 0255 is read as 255. Malformed text has to be caught by the format
// check instead.
void tst_ipaddress::numberRule_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<bool>("over");
    QTest::newRow("255") << "255.0.0.0" << false;
    QTest::newRow("256 last") << "1.1.1.256" << true;
    QTest::newRow("empty groups count as 0") << "..." << false;
    QTest::newRow("no number counts as 0") << "a.b.300x.1" << false;
    QTest::newRow("leading zeros") << "0255.1.1.1" << false;
}

void tst_ipaddress::numberRule()
{
    QFETCH(QString, ip);
    QFETCH(bool, over);
    QCOMPARE(IpAddress::MatchNumberIp(ip), over);
}

// The limit is 200 entries: number 200 is still accepted and number 201 is refused.
void tst_ipaddress::twoHundredEntries()
{
    IpAddress list;
    for (int i = 0; i < 199; ++i) {
        const IpParameter p(QStringLiteral("10.0.%1.%2").arg(i / 100).arg(i % 100),
            QString::number(i), QStringLiteral("Устройство"));
        QCOMPARE(list.MatchCorrectData(p), QString());
        list.AddIp(p);
    }
    const IpParameter last(
        QStringLiteral("10.1.0.0"), QStringLiteral("1"), QStringLiteral("Последнее"));
    QCOMPARE(list.MatchCorrectData(last), QString());
    list.AddIp(last);
    QCOMPARE(list.GetSizeList(), 200);
    // The address is new and well formed, and serial and name are filled, which leaves the full
    // list as the reason for refusal.
    QCOMPARE(list.MatchCorrectData(IpParameter(
                 QStringLiteral("10.2.0.0"), QStringLiteral("1"), QStringLiteral("Лишнее"))),
        QStringLiteral("Суммарная длина элементов списка - до 200 символов."));
}

// The limit for new entries does not cut a loaded file: 250 entries come in and go out again
// whole.
void tst_ipaddress::longerFileReadWhole()
{
    TempRoot root;
    QList<IpParameter> many;
    for (int i = 0; i < 250; ++i)
        many << IpParameter(QStringLiteral("10.0.%1.%2").arg(i / 200).arg(i % 200),
            QString::number(i), QStringLiteral("У%1").arg(i));
    QCOMPARE(cIpListFile::write(QStringLiteral("./listipaddresses.txt"), many), 0);
    IpAddress list;
    // An entry present before loading must be gone afterwards; if it were kept, the size would be
    // 251.
    list.AddIp(
        IpParameter(QStringLiteral("1.1.1.1"), QStringLiteral("1"), QStringLiteral("старое")));
    QCOMPARE(list.ReadIp(), QString());
    QCOMPARE(list.GetSizeList(), 250);
    QCOMPARE(list.GetListIp(), many);
    // ... and written back in the same order.
    QCOMPARE(list.WriteIp(), QString());
    IpAddress again;
    QCOMPARE(again.ReadIp(), QString());
    QCOMPARE(again.GetListIp(), many);
}

void tst_ipaddress::readMessages_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("entries");
    QTest::newRow("missing") << QByteArray() << QStringLiteral("Файл настроек не существует.") << 0;
    // The line feed matters: readMessages() takes empty content as a request for no file at all,
    // so a blank file needs at least one byte.
    QTest::newRow("empty") << QByteArray("\n") << QStringLiteral("Файл настроек пуст.") << 0;
    // Loading reports an error at the third entry but keeps the two before it, hence 2 entries
    // beside a message.
    QTest::newRow("third lacks Name")
        << QByteArray("{\"ListIp\":[{\"Ip\":\"1.1.1.1\",\"Serial\":\"1\",\"Name\":\"a\"},"
                      "{\"Ip\":\"1.1.1.2\",\"Serial\":\"2\",\"Name\":\"b\"},"
                      "{\"Ip\":\"1.1.1.3\",\"Serial\":\"3\"}]}")
        << QStringLiteral("Файл настроек содержит ошибки.") << 2;
}

void tst_ipaddress::readMessages()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QFETCH(int, entries);
    TempRoot root;
    if (!content.isEmpty())
        QVERIFY(root.write(QStringLiteral("listipaddresses.txt"), content));
    IpAddress list;
    QCOMPARE(list.ReadIp(), message);
    QCOMPARE(list.GetSizeList(), entries);
}

void tst_ipaddress::writeFailure()
{
    TempRoot root;
    // A non-empty folder takes the file's name, so the save cannot put a file there and must
    // report it.
    QVERIFY(QDir().mkpath(root.file(QStringLiteral("listipaddresses.txt")) + "/x"));
    IpAddress list;
    list.AddIp(IpParameter(QStringLiteral("1.1.1.1"), QStringLiteral("1"), QStringLiteral("a")));
    QCOMPARE(
        list.WriteIp(), QStringLiteral("Ошибка при записи в файл. Список ip-адресов не сохранен."));
}

void tst_ipaddress::deleteMovesLaterEntriesUp()
{
    IpAddress list;
    for (const char* ip : { "1.1.1.1", "2.2.2.2", "3.3.3.3" })
        list.AddIp(IpParameter(QLatin1String(ip), QStringLiteral("1"), QStringLiteral("a")));
    list.DeleteIp(0);
    list.DeleteIp(7); // out of range: nothing
    QCOMPARE(list.GetSizeList(), 2);
    QCOMPARE(list.GetListIp().at(0).ip, QStringLiteral("2.2.2.2"));
    list.ClearListIp();
    QVERIFY(list.ListIsEmpty());
}

// Runs the slots with a QCoreApplication and no GUI. The moc include below is needed because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_ipaddress)
#include "tst_ipaddress.moc"
