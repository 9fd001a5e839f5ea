/*
 * Checks the start-up form: its texts and logo for both editions, the card size it takes from df
 * output, and the progress that ends in one loadEnd signal. The static text helpers are tested
 * alone with table rows, then through a live form whose df reply comes from a file. The progress
 * test steps a driven clock by hand, so it need not wait in real time.
 */
#include "Core/registry.h"
#include "Drivers/cBoardProfile.h"
#include "FirstLoadForm.h"
#include "Grafika/myLabel.h"
#include "support/DrivenClock.h"
#include "support/TempRoot.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QtTest>

class tst_firstloadform : public QObject
{
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void partitionSize_data();
    void partitionSize();
    void memoryLabelFromDf();
    void loadEndOnceAfterFull();
};

void tst_firstloadform::texts_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("name");
    QTest::newRow("standard") << 0 << "РАВЕЛСТОК 1.184";
    QTest::newRow("steel") << 1 << "РАВЕЛСТОК-СТАЛЬ 1.184S";
}

void tst_firstloadform::texts()
{
    QFETCH(int, edition);
    QFETCH(QString, name);
    TempRoot root;
    systemOptions.TypeRavelstock = edition;
    FirstLoadForm form;
    // The form takes the edition while it is constructed. Resetting it before the first compare
    // matters because a failing QCOMPARE returns at once and would leave the value to later tests.
    systemOptions.TypeRavelstock = 0;
    auto text = [&form](const char* object) {
        return form.findChild<QLabel*>(QLatin1String(object))->text();
    };
    QCOMPARE(text("labelNameVersion"), name);
    QCOMPARE(text("labelProtocol"), QStringLiteral("PROTOCOL VERSION: 13.0"));
    QCOMPARE(text("labelRevision"), QStringLiteral("SOFTWARE REVISION: 0001"));
    QCOMPARE(text("labelHardwareVer"), QStringLiteral("HARDWARE VERSION: 2.0"));
    QCOMPARE(text("labelMemory"), cBoardProfile::current().installedMemoryText);
    QVERIFY(!form.findChild<QLabel*>("logoOnLoad")->pixmap(Qt::ReturnByValue).isNull());
    // The logo carries the touch widgets' shadow.
    auto* logo = form.findChild<myLabel*>("logoOnLoad");
    QVERIFY(logo);
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(logo->graphicsEffect());
    QVERIFY(shadow);
    QCOMPARE(shadow->blurRadius(), 5.0);
    QCOMPARE(shadow->color(), QColor(Qt::black));
    QCOMPARE(shadow->offset(), QPointF(2, 2));
    QCOMPARE(form.size(), QSize(1024, 768));
}

void tst_firstloadform::partitionSize_data()
{
    QTest::addColumn<QString>("df");
    QTest::addColumn<QString>("size");
    // The root line carries a size of its own, 3.0G, so the "no card" row fails if the size comes
    // from a line of another device.
    const QString head = "Filesystem      Size  Used Avail Use% Mounted on\n"
                         "/dev/root       3.0G  1.1G  1.8G  38% /\n";
    QTest::newRow("29G") << head + "/dev/mmcblk0p1   29G  1.2G   27G   5% /sdcard\n"
                         << "29G";
    QTest::newRow("runs of spaces")
        << head + "/dev/mmcblk0p1      7.3G    1.2G     6.1G  17% /sdcard\n"
        << "7.3G";
    QTest::newRow("no card") << head << "";
    QTest::newRow("empty output") << ""
                                  << "";
    QTest::newRow("no percent") << "/dev/mmcblk0p1 8G"
                                << "8G";
}

void tst_firstloadform::partitionSize()
{
    QFETCH(QString, df);
    QFETCH(QString, size);
    QCOMPARE(FirstLoadForm::partitionSize(df, QStringLiteral("mmcblk0p1")), size);
    // The size replaces the old figure and gains a "B": 3GB with "29G" becomes 29GB. An empty size
    // leaves the text as it was.
    QCOMPARE(FirstLoadForm::memoryText(QStringLiteral("УСТАНОВЛЕННАЯ ПАМЯТЬ: 3GB"), "29G"),
        QStringLiteral("УСТАНОВЛЕННАЯ ПАМЯТЬ: 29GB"));
    QCOMPARE(FirstLoadForm::memoryText(QStringLiteral("УСТАНОВЛЕННАЯ ПАМЯТЬ: 384MB"), ""),
        QStringLiteral("УСТАНОВЛЕННАЯ ПАМЯТЬ: 384MB"));
}

void tst_firstloadform::memoryLabelFromDf()
{
    TempRoot root;
    // Written before the form exists, so the reply is ready whenever the form asks. The device
    // name comes from the current board profile because the form looks for that one.
    QVERIFY(root.write("commands.replies/df",
        "/dev/" + cBoardProfile::current().sdDfMarker.toUtf8()
            + "   29G  1.2G   27G   5% /sdcard\n"));
    FirstLoadForm form;
    QLabel* memory = form.findChild<QLabel*>("labelMemory");
    // The reply arrives through the event loop, hence the wait. The leading space makes sure 29 is
    // the whole number.
    QTRY_VERIFY_WITH_TIMEOUT(memory->text().endsWith(" 29GB"), 10000);
    QVERIFY(memory->text().startsWith(QStringLiteral("УСТАНОВЛЕННАЯ ПАМЯТЬ: ")));
}

void tst_firstloadform::loadEndOnceAfterFull()
{
    TempRoot root;
    // Declared before the form, so it is in place when the form is built and outlives it.
    DrivenClock clock; // the form's tick runs on it
    FirstLoadForm form;
    QSignalSpy ended(&form, &FirstLoadForm::loadEnd);
    QProgressBar* bar = form.findChild<QProgressBar*>("progressBar");
    QCOMPARE(bar->value(), 0);
    // Every 100 ms 5 % more: 100 % at the 21st tick, the end at the next.
    clock.advanceMSecs(2100);
    // 2100 ms are 21 ticks: the bar is full, yet loadEnd waits for tick 22 at 2200 ms.
    QCOMPARE(bar->value(), 100);
    QCOMPARE(bar->text(), QStringLiteral("100%"));
    QCOMPARE(ended.count(), 0);
    clock.advanceMSecs(100);
    QCOMPARE(ended.count(), 1);
    // No second end at the ticks after.
    clock.advanceMSecs(10 * 100);
    QCOMPARE(ended.count(), 1);
}

QTEST_MAIN(tst_firstloadform)
#include "tst_firstloadform.moc"
