/*
 * Checks how a list of device entries is stored as one JSON object with a ListIp array, and how
 * damaged files are read back. Results are int codes: 0 for success, 1 for a failed write, and 2,
 * 4 or 8 for a missing file, text that is not JSON, or wrong content. Reading appends to the
 * caller's list, so a caller wanting fresh contents empties it first.
 */
#include "Core/IpParameter.h"
#include "Settings/cFileManager.h"
#include "Settings/cIpListFile.h"
#include "support/TempRoot.h"

#include <QJsonArray>
#include <QtTest>

namespace {

// QJsonObject keeps its keys sorted, so equal objects give equal bytes and files can be compared
// byte for byte.
QByteArray compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QJsonObject device(const QString& ip, const QString& serial, const QString& name)
{
    return QJsonObject { { "Ip", ip }, { "Serial", serial }, { "Name", name } };
}

} // namespace

// Lets the list type travel through a test data column; it has to stand at global scope.
Q_DECLARE_METATYPE(QList<IpParameter>)

class tst_iplistfile : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip();
    void read_data();
    void read();
    void unwritableFolder();
};

void tst_iplistfile::roundTrip()
{
    TempRoot root;
    const QList<IpParameter> list { IpParameter("192.168.1.10", "1024", "Печь 1"),
        IpParameter("10.0.0.2", "", "Ковш"), IpParameter("", "77", "") };
    QCOMPARE(cIpListFile::write("./listipaddresses.txt", list), 0);
    QCOMPARE(root.read("listipaddresses.txt"),
        compact({ { "ListIp",
            QJsonArray { device("192.168.1.10", "1024", "Печь 1"), device("10.0.0.2", "", "Ковш"),
                device("", "77", "") } } }));
    QList<IpParameter> back;
    QCOMPARE(cIpListFile::read("./listipaddresses.txt", &back), 0);
    QCOMPARE(back, list);

    // A second write keeps the first as the backup.
    QCOMPARE(cIpListFile::write("./listipaddresses.txt", {}), 0);
    // The empty list takes 13 bytes, so a backup of more than 20 must be the earlier file with its
    // three entries.
    QCOMPARE(root.read("listipaddresses.txt.backup").size() > 20, true);
    QCOMPARE(root.read("listipaddresses.txt"), QByteArray("{\"ListIp\":[]}"));
}

void tst_iplistfile::read_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("code");
    QTest::addColumn<QList<IpParameter>>("entries");
    const QJsonObject a = device("1.1.1.1", "1", "A");
    const QJsonObject b = device("2.2.2.2", "2", "B");
    QJsonObject noSerial = device("3.3.3.3", "3", "C");
    noSerial.remove("Serial");
    const QList<IpParameter> ab { IpParameter("1.1.1.1", "1", "A"),
        IpParameter("2.2.2.2", "2", "B") };
    QTest::newRow("empty list") << QByteArray("{\"ListIp\":[]}") << true << 0
                                << QList<IpParameter>();
    // Reading ends at the first entry that lacks a key: the valid fourth entry is not picked up.
    QTest::newRow("third lacks Serial: two kept")
        << compact({ { "ListIp", QJsonArray { a, b, noSerial, a } } }) << true << 8 << ab;
    QTest::newRow("no ListIp") << QByteArray("{}") << true << 8 << QList<IpParameter>();
    // A key must be present, but a value of the wrong type is no error; a number becomes an empty
    // text.
    QTest::newRow("numbers read as empty texts")
        << compact({ { "ListIp",
               QJsonArray { QJsonObject { { "Ip", 1 }, { "Serial", 2 }, { "Name", "N" } } } } })
        << true << 0 << QList<IpParameter> { IpParameter("", "", "N") };
    QTest::newRow("missing") << QByteArray() << false << 2 << QList<IpParameter>();
    QTest::newRow("not JSON") << QByteArray("ListIp") << true << 4 << QList<IpParameter>();
}

void tst_iplistfile::read()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, present);
    QFETCH(int, code);
    QFETCH(QList<IpParameter>, entries);
    TempRoot root;
    if (present)
        QVERIFY(root.write("listipaddresses.txt", content));
    // The entry already there has to survive, in first place, also when reading fails.
    QList<IpParameter> list { IpParameter("0.0.0.0", "0", "before") };
    QCOMPARE(cIpListFile::read("./listipaddresses.txt", &list), code);
    QCOMPARE(list, QList<IpParameter> { IpParameter("0.0.0.0", "0", "before") } + entries);
}

// Writing does not create a missing folder.
void tst_iplistfile::unwritableFolder()
{
    TempRoot root;
    QCOMPARE(cIpListFile::write("./gone/listipaddresses.txt", { IpParameter("1", "2", "3") }), 1);
    QVERIFY(!QFileInfo::exists(root.file("gone")));
}

QTEST_GUILESS_MAIN(tst_iplistfile)
#include "tst_iplistfile.moc"
