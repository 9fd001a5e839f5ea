// The marker archive export: the bytes of "metkaarchive.csv" (Windows-1251,
// ";" after every cell, LF), the result codes of the field-name read, and a
// destination that cannot be written reported as such.
#include "Usb/metkaArchive.h"
#include "support/TempRoot.h"

#include <QDir>
#include <QSignalSpy>
#include <QTextCodec>
#include <QThread>
#include <QtTest>

namespace {

const QByteArray fourFields = R"({"Fields":[{"Number":1,"Name":"Плавка","Type":1,"Parameter":"П"},)"
                              R"({"Number":2,"Name":"Марка","Type":2,"Parameter":["Ст3"]},)"
                              R"({"Number":3,"Name":"Пусто","Type":0,"Parameter":"IsEmpty"},)"
                              R"({"Number":4,"Name":"Вес","Type":3,"Parameter":[1,0,10]}]})";

const QByteArray twoMarkers
    = "{\"D\":\"15.12.2026\",\"F1\":\"П-1\",\"F2\":\"Ст3\",\"F4\":\"7\",\"ID\":\"17\","
      "\"T\":\"10:00:00\"}\n"
      "{\"D\":\"16.12.2026\",\"F1\":\"П-2\",\"F2\":\"Ст3\",\"F4\":\"1234567\",\"ID\":\"18\","
      "\"T\":\"11:30:00\"}\n";

QByteArray cp1251(const QString& text)
{
    return QTextCodec::codecForName("windows-1251")->fromUnicode(text);
}

struct Export
{
    int code = -1;
    int finished = 0;
    QByteArray bytes;
};

Export run(
    const TempRoot& root, const QString& destination = QStringLiteral("/udisk/R/metkaarchive.csv"))
{
    metkaArchive worker;
    worker.setDestination(root.file(destination));
    QSignalSpy shown(&worker, &metkaArchive::messShow);
    QSignalSpy finished(&worker, &metkaArchive::finished);
    worker.copyArchiveMetka();
    Export e;
    e.code = shown.count() == 1 ? shown.first().first().toInt() : -1;
    e.finished = finished.count();
    e.bytes = root.read(destination);
    return e;
}

} // namespace

class tst_metkaexport : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        root = std::make_unique<TempRoot>();
        QVERIFY(QDir().mkpath(root->file("/udisk/R")));
    }
    void cleanup() { root.reset(); }

    void bytes();
    void namesCodes_data();
    void namesCodes();
    void emptyOrMissingArchive();
    void damagedArchiveLines();
    void outsideCodePage();
    void destinationReplaced();
    void destinationFailure();
    void runsInItsThread();

private:
    std::unique_ptr<TempRoot> root;
};

void tst_metkaexport::bytes()
{
    QVERIFY(root->write("metkaoptions.txt", fourFields));
    QVERIFY(root->write("metkaarchive.txt", twoMarkers));
    const Export e = run(*root);
    QCOMPARE(e.code, 0);
    QCOMPARE(e.finished, 1);
    QCOMPARE(e.bytes,
        cp1251(QStringLiteral("Номер;Время;Дата;Плавка;Марка;Пусто;Вес;\n"
                              "17;10:00:00;15.12.2026;П-1;Ст3;;7;\n"
                              "18;11:30:00;16.12.2026;П-2;Ст3;;1234567;\n")));
    // One byte per letter, the code page's own: "Номер" and no BOM, no CR.
    QVERIFY(e.bytes.startsWith("\xcd\xee\xec\xe5\xf0;"));
    QVERIFY(!e.bytes.contains('\r'));
    QCOMPARE(e.bytes.count('\n'), 3);
}

void tst_metkaexport::namesCodes_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<int>("code");
    QTest::newRow("missing") << false << QByteArray() << 2;
    QTest::newRow("not JSON") << true << QByteArray("Fields") << 4;
    QTest::newRow("empty file") << true << QByteArray() << 4;
    QTest::newRow("empty object") << true << QByteArray("{}") << 4;
    QTest::newRow("no Fields") << true << QByteArray(R"({"x":1})") << 8;
    QTest::newRow("Fields not an array") << true << QByteArray(R"({"Fields":"a"})") << 8;
    QTest::newRow("three fields") << true
                                  << QByteArray(
                                         R"({"Fields":[{"Name":"a"},{"Name":"b"},{"Name":"c"}]})")
                                  << 8;
    QTest::newRow("five fields") << true << QByteArray(R"({"Fields":[{"Name":"a"},{},{},{},{}]})")
                                 << 8;
}

void tst_metkaexport::namesCodes()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, options);
    QFETCH(int, code);
    if (present)
        QVERIFY(root->write("metkaoptions.txt", options));
    QVERIFY(root->write("metkaarchive.txt", twoMarkers));
    const Export e = run(*root);
    QCOMPARE(e.code, code);
    // The markers go out all the same, seven cells each, under the three
    // fixed names.
    QCOMPARE(e.bytes,
        cp1251(QStringLiteral("Номер;Время;Дата;\n"
                              "17;10:00:00;15.12.2026;П-1;Ст3;;7;\n"
                              "18;11:30:00;16.12.2026;П-2;Ст3;;1234567;\n")));
}

void tst_metkaexport::emptyOrMissingArchive()
{
    QVERIFY(root->write("metkaoptions.txt", fourFields));
    const QByteArray head = cp1251(QStringLiteral("Номер;Время;Дата;Плавка;Марка;Пусто;Вес;\n"));
    Export e = run(*root);
    QCOMPARE(e.code, 0);
    QCOMPARE(e.bytes, head);
    QVERIFY(root->write("metkaarchive.txt", QByteArray()));
    e = run(*root);
    QCOMPARE(e.code, 0);
    QCOMPARE(e.bytes, head);
}

void tst_metkaexport::damagedArchiveLines()
{
    QVERIFY(root->write("metkaoptions.txt", fourFields));
    // A garbage line is no marker; an array line gives its elements, a
    // non-object element as an empty marker; a value that is no string and a
    // ";" or a line break inside a value never shift the cells.
    QVERIFY(root->write("metkaarchive.txt",
        "garbage\n"
        "[{\"ID\":\"1\",\"T\":\"t\",\"D\":\"d\"},5]\n"
        "{\"ID\":2,\"T\":\"a;b\",\"D\":\"x\\ny\"}"));
    const Export e = run(*root);
    QCOMPARE(e.code, 0);
    QCOMPARE(e.bytes,
        cp1251(QStringLiteral("Номер;Время;Дата;Плавка;Марка;Пусто;Вес;\n"
                              "1;t;d;;;;;\n"
                              ";;;;;;;\n"
                              ";a,b;x y;;;;;\n")));
}

void tst_metkaexport::outsideCodePage()
{
    QVERIFY(root->write("metkaoptions.txt", fourFields));
    QVERIFY(root->write("metkaarchive.txt",
        QStringLiteral("{\"ID\":\"1\",\"T\":\"t\",\"D\":\"d\",\"F1\":\"中€😀ё\"}\n").toUtf8()));
    const Export e = run(*root);
    QCOMPARE(e.code, 0);
    // "中" and the emoji (two UTF-16 units) are one "?" each; "€" and "ё"
    // are in the code page.
    QVERIFY2(e.bytes.endsWith("1;t;d;?\x88?\xb8;;;;\n"), e.bytes.toHex().constData());
}

void tst_metkaexport::destinationReplaced()
{
    QVERIFY(root->write("/udisk/R/metkaarchive.csv", QByteArray(5000, 'x')));
    QVERIFY(root->write("metkaoptions.txt", fourFields));
    const Export e = run(*root);
    QCOMPARE(e.code, 0);
    QCOMPARE(e.bytes, cp1251(QStringLiteral("Номер;Время;Дата;Плавка;Марка;Пусто;Вес;\n")));
}

void tst_metkaexport::destinationFailure()
{
    QVERIFY(root->write("metkaoptions.txt", fourFields));
    QVERIFY(root->write("metkaarchive.txt", twoMarkers));
    // The stick's folder is gone, or no destination was given: a failure,
    // never the read code 0.
    for (const QString& destination :
        { QStringLiteral("/udisk/gone/metkaarchive.csv"), QString() }) {
        metkaArchive worker;
        worker.setDestination(destination.isEmpty() ? QString() : root->file(destination));
        QSignalSpy shown(&worker, &metkaArchive::messShow);
        QSignalSpy finished(&worker, &metkaArchive::finished);
        worker.copyArchiveMetka();
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.first().first().toInt(), 16);
        QCOMPARE(finished.count(), 1);
    }
    QVERIFY(!QFileInfo::exists(root->file("/udisk/gone")));
}

void tst_metkaexport::runsInItsThread()
{
    QVERIFY(root->write("metkaoptions.txt", fourFields));
    QVERIFY(root->write("metkaarchive.txt", twoMarkers));
    // As the USB page runs it: a worker without parent in a thread of its own.
    auto* worker = new metkaArchive;
    worker->setDestination(root->file("/udisk/R/metkaarchive.csv"));
    auto* thread = new QThread;
    worker->moveToThread(thread);
    QThread* ranIn = nullptr;
    int code = -1;
    connect(thread, &QThread::started, worker, &metkaArchive::copyArchiveMetka);
    connect(worker, &metkaArchive::messShow, this, [&](int c) { code = c; });
    connect(worker, &metkaArchive::finished, thread, &QThread::quit);
    connect(worker, &metkaArchive::finished, worker, &QObject::deleteLater);
    connect(
        worker, &metkaArchive::finished, this, [&] { ranIn = QThread::currentThread(); },
        Qt::DirectConnection);
    thread->start(QThread::LowestPriority);
    // Asked of the thread, not of a spy on its own finished signal, which
    // would record in that thread while this one reads.
    QVERIFY(QTest::qWaitFor([thread] { return thread->isFinished(); }, 10000));
    QTRY_COMPARE(code, 0);
    QCOMPARE(ranIn, thread);
    QVERIFY(ranIn != QThread::currentThread());
    thread->wait();
    delete thread;
    QCOMPARE(root->read("/udisk/R/metkaarchive.csv").count('\n'), 3);
}

QTEST_GUILESS_MAIN(tst_metkaexport)
#include "tst_metkaexport.moc"
