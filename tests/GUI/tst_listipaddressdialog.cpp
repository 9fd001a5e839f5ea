/*
 * Drives the IP address dialog through its real buttons and fields and compares three places that
 * hold the devices: the table on screen, the IpAddress list handed in, and listipaddresses.txt. On
 * opening, an empty list is filled from the file and the table follows from the event loop, so
 * tests wait for the rows before they act. Adding and deleting change the list at once, moves and
 * cell edits reach it at apply, and cancel goes back to the file. Errors are collected as texts,
 * so the tests also check which rule refused and in what order.
 */
#include "GUI/ListIpAddressDialog.h"
#include "Settings/IpAddress.h"
#include "Settings/cIpListFile.h"
#include "support/TempRoot.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

// Records error texts in place of the dialog's own showError, so a refusal can be compared
// afterwards. The texts pile up in call order until the test clears them.
class TestDialog : public ListIpAddressDialog
{
public:
    using ListIpAddressDialog::ListIpAddressDialog;
    QStringList errors;

protected:
    void showError(const QString& text) override { errors << text; }
};

QTableWidget* table(QWidget* d)
{
    return d->findChild<QTableWidget*>("listIp");
}

QStringList column(QWidget* d, int c)
{
    QStringList texts;
    for (int r = 0; r < table(d)->rowCount(); ++r)
        texts << table(d)->item(r, c)->text();
    return texts;
}

// The addresses in the list behind the dialog, to be set against column(), because table and list
// may differ until apply.
QStringList ips(const IpAddress& list)
{
    QStringList texts;
    for (const IpParameter& p : list.GetListIp())
        texts << p.ip;
    return texts;
}

void click(QWidget* d, const char* name)
{
    d->findChild<QPushButton*>(name)->click();
}

// Address and serial number go in key by key, so the fields' own input rules take part, which
// setText would not exercise as typing. An untouched address field reads "...", so the cursor is
// put at 0 to begin with the first group.
void enter(QWidget* d, const QString& ip, const QString& serial, const QString& name)
{
    auto* field = d->findChild<QLineEdit*>("ipAddress");
    field->clear();
    field->setCursorPosition(0);
    QTest::keyClicks(field, ip);
    auto* sn = d->findChild<QLineEdit*>("serialNumber");
    sn->clear();
    sn->setCursorPosition(0);
    QTest::keyClicks(sn, serial);
    d->findChild<QLineEdit*>("nameConnect")->setText(name);
}

const QList<IpParameter> threeDevices { IpParameter("10.0.0.1", "000001", "Печь"),
    IpParameter("10.0.0.2", "000002", "Ковш"), IpParameter("10.0.0.3", "000003", "Миксер") };

} // namespace

class tst_listipaddressdialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formAndFileOnOpening();
    void addThroughTheRules();
    void moveAndApplyKeepsTheTableOrder();
    void duplicateCellStopsTheApply();
    void cancelReadsTheFileAgain();
    void emptyTableButtonsDoNothing();
    void listWithEntriesIsNotRead();
    void withoutAListTheDialogCloses();
    void failedWriteStillAccepts();

private:
    std::unique_ptr<TempRoot> m_root;
};

// The tests name the file both as "./listipaddresses.txt" and through m_root, so the temporary
// root has to be in place before a dialog is made.
void tst_listipaddressdialog::init()
{
    m_root = std::make_unique<TempRoot>();
}

void tst_listipaddressdialog::cleanup()
{
    m_root.reset();
}

void tst_listipaddressdialog::formAndFileOnOpening()
{
    QCOMPARE(cIpListFile::write("./listipaddresses.txt", threeDevices), 0);
    IpAddress list;
    TestDialog dialog(nullptr, &list);
    QCOMPARE(dialog.objectName(), QStringLiteral("ListIpAddressDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Настройка IP-адреса"));
    QCOMPARE(list.GetSizeList(), 3); // read at once
    QCOMPARE(dialog.findChild<QLineEdit*>("ipAddress")->text(), QStringLiteral("..."));
    QCOMPARE(dialog.findChild<QLineEdit*>("serialNumber")->text(), QStringLiteral("000001"));
    QCOMPARE(dialog.findChild<QLineEdit*>("nameConnect")->text(), QStringLiteral("Соединение 1"));
    // The list was already full after the constructor, but the rows appear only once events are
    // processed, hence the waiting compare.
    QTRY_COMPARE(table(&dialog)->rowCount(), 3);
    QCOMPARE(column(&dialog, 0), QStringList({ "10.0.0.1", "10.0.0.2", "10.0.0.3" }));
    QCOMPARE(column(&dialog, 2), QStringList({ "Печь", "Ковш", "Миксер" }));
    QCOMPARE(table(&dialog)->currentRow(), 2);
    QVERIFY(dialog.errors.isEmpty());
}

void tst_listipaddressdialog::addThroughTheRules()
{
    IpAddress list;
    TestDialog dialog(nullptr, &list);
    // The missing file is reported from the event loop. Waiting for that text and clearing it
    // keeps it out of the errors compared below.
    QTRY_COMPARE(dialog.errors, QStringList { "Файл настроек не существует." });
    dialog.errors.clear();
    // Untouched address field.
    click(&dialog, "bAdd");
    // Each attempt breaks another rule: 256 is above 255, "10.1" leaves groups empty, and the last
    // has no serial number. Together with the untouched field that makes four messages, in this
    // order.
    enter(&dialog, "256.1.1.1", "12", "Печь");
    click(&dialog, "bAdd");
    enter(&dialog, "10.1", "12", "Печь");
    click(&dialog, "bAdd");
    enter(&dialog, "192.168.1.10", "", "Печь");
    click(&dialog, "bAdd");
    QCOMPARE(dialog.errors,
        QStringList({ "Не указан Ip-адрес.", "Значение ip-адреса не должно превышать 255.",
            "Формат заполнения поля \"Ip-адрес\" \"xxx.xxx.xxx.xxx\". Допустимые символы \"0-9.\".",
            "Не указан серийный номер." }));
    QCOMPARE(table(&dialog)->rowCount(), 0);
    QVERIFY(list.ListIsEmpty());
    dialog.errors.clear();

    enter(&dialog, "192.168.1.10", "12", "Печь");
    click(&dialog, "bAdd");
    QVERIFY(dialog.errors.isEmpty());
    // An accepted add reaches the list at once, whereas a move waits for apply.
    QCOMPARE(ips(list), QStringList { "192.168.1.10" });
    QCOMPARE(column(&dialog, 1), QStringList { "12" });
    // The fields keep their texts: a second add is the duplicate.
    click(&dialog, "bAdd");
    QCOMPARE(dialog.errors,
        QStringList { "В списке присутствуют одинаковые ip-адреса. Операция не выполнена." });
    QCOMPARE(list.GetSizeList(), 1);
}

void tst_listipaddressdialog::moveAndApplyKeepsTheTableOrder()
{
    QCOMPARE(cIpListFile::write("./listipaddresses.txt", threeDevices), 0);
    IpAddress list;
    TestDialog dialog(nullptr, &list);
    QTRY_COMPARE(table(&dialog)->rowCount(), 3);
    // The last row is selected: down is refused, up twice brings it to the top.
    click(&dialog, "bShiftDown");
    QCOMPARE(dialog.errors, QStringList { "Указанный параметр находится в конце списка." });
    // The selection goes with the moved row, so the second click lifts the same device: 1,2,3
    // becomes 1,3,2 and then 3,1,2.
    click(&dialog, "bShiftUp");
    click(&dialog, "bShiftUp");
    QCOMPARE(table(&dialog)->currentRow(), 0);
    click(&dialog, "bShiftUp");
    QCOMPARE(dialog.errors.last(), QStringLiteral("Указанный параметр находится в начале списка."));
    QCOMPARE(column(&dialog, 0), QStringList({ "10.0.0.3", "10.0.0.1", "10.0.0.2" }));
    // The list follows only at apply.
    QCOMPARE(ips(list), QStringList({ "10.0.0.1", "10.0.0.2", "10.0.0.3" }));

    QSignalSpy done(&dialog, &QDialog::finished);
    click(&dialog, "bApply");
    QCOMPARE(done.count(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(ips(list), QStringList({ "10.0.0.3", "10.0.0.1", "10.0.0.2" }));
    QList<IpParameter> stored;
    QCOMPARE(cIpListFile::read("./listipaddresses.txt", &stored), 0);
    QCOMPARE(stored, list.GetListIp());
}

void tst_listipaddressdialog::duplicateCellStopsTheApply()
{
    QCOMPARE(cIpListFile::write("./listipaddresses.txt", threeDevices), 0);
    const QByteArray before = m_root->read("listipaddresses.txt");
    IpAddress list;
    TestDialog dialog(nullptr, &list);
    QTRY_COMPARE(table(&dialog)->rowCount(), 3);
    // Row 2 now repeats the address of row 1. Apply takes the rows over from the top and stops at
    // the repeat, so two entries remain in the list and the dialog stays open.
    table(&dialog)->item(2, 0)->setText("10.0.0.2"); // edited in the table
    QSignalSpy done(&dialog, &QDialog::finished);
    click(&dialog, "bApply");
    QCOMPARE(dialog.errors,
        QStringList { "В списке присутствуют одинаковые ip-адреса. Операция не выполнена." });
    QCOMPARE(done.count(), 0);
    // The rows above the duplicate, the file as it was.
    QCOMPARE(ips(list), QStringList({ "10.0.0.1", "10.0.0.2" }));
    QCOMPARE(m_root->read("listipaddresses.txt"), before);
}

void tst_listipaddressdialog::cancelReadsTheFileAgain()
{
    QCOMPARE(cIpListFile::write("./listipaddresses.txt", threeDevices), 0);
    IpAddress list;
    TestDialog dialog(nullptr, &list);
    QTRY_COMPARE(table(&dialog)->rowCount(), 3);
    table(&dialog)->setCurrentCell(0, 0);
    click(&dialog, "bDelete");
    // The delete has changed the list but not the file, which is why cancel can bring back the
    // three devices.
    QCOMPARE(ips(list), QStringList({ "10.0.0.2", "10.0.0.3" }));
    QSignalSpy done(&dialog, &QDialog::finished);
    click(&dialog, "bCancel");
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(list.GetListIp(), threeDevices);

    // The file gone: the list is empty, with the message.
    QVERIFY(QFile::remove(m_root->file("listipaddresses.txt")));
    // The list still holds three entries, so this dialog does not read the file on opening, and
    // its one error comes from cancel.
    TestDialog again(nullptr, &list);
    click(&again, "bCancel");
    QCOMPARE(again.errors, QStringList { "Файл настроек не существует." });
    QVERIFY(list.ListIsEmpty());
}

void tst_listipaddressdialog::emptyTableButtonsDoNothing()
{
    IpAddress list;
    TestDialog dialog(nullptr, &list);
    QTRY_COMPARE(dialog.errors.size(), 1);
    dialog.errors.clear();
    // With no rows the buttons stay silent, without the start and end messages the move buttons
    // give for a filled table.
    click(&dialog, "bShiftUp");
    click(&dialog, "bShiftDown");
    click(&dialog, "bDelete");
    QVERIFY(dialog.errors.isEmpty());
    QCOMPARE(table(&dialog)->rowCount(), 0);
}

void tst_listipaddressdialog::listWithEntriesIsNotRead()
{
    QCOMPARE(cIpListFile::write("./listipaddresses.txt", threeDevices), 0);
    IpAddress list;
    // One entry already in the list is enough to keep the file's three out.
    list.AddIp(IpParameter("1.1.1.1", "000009", "Своё"));
    TestDialog dialog(nullptr, &list);
    QTRY_COMPARE(table(&dialog)->rowCount(), 1);
    QCOMPARE(ips(list), QStringList { "1.1.1.1" });
}

void tst_listipaddressdialog::withoutAListTheDialogCloses()
{
    TestDialog dialog(nullptr, nullptr);
    dialog.show();
    // With no list to edit, the dialog has to close by itself once events run, and without an
    // error text.
    QTRY_VERIFY(!dialog.isVisible());
    QVERIFY(dialog.errors.isEmpty());
}

void tst_listipaddressdialog::failedWriteStillAccepts()
{
    // A directory under the file's name makes the write fail. The entry added below keeps the
    // dialog from reading that path on opening, so the write gives the only error.
    QVERIFY(QDir().mkpath(m_root->file("listipaddresses.txt") + "/x"));
    IpAddress list;
    list.AddIp(IpParameter("1.1.1.1", "000009", "Своё"));
    TestDialog dialog(nullptr, &list);
    QTRY_COMPARE(table(&dialog)->rowCount(), 1);
    click(&dialog, "bApply");
    QCOMPARE(
        dialog.errors, QStringList { "Ошибка при записи в файл. Список ip-адресов не сохранен." });
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(ips(list), QStringList { "1.1.1.1" });
}

QTEST_MAIN(tst_listipaddressdialog)
#include "tst_listipaddressdialog.moc"
