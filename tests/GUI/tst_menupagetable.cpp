// The service menu's page table against the menu's form: every row's button
// is in the form, every hosted page has a class and a way back, every button
// of the pages leads somewhere, and the edition picks the row.
#include "GUI/cMenuPageTable.h"
#include "GUI/cMenuPages.h"
#include "GUI/dMenu.h"
#include "support/AccessRegistry.h"
#include "support/RegistryCleanup.h"
#include "support/TempRoot.h"

#include <QAbstractButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

class tst_menupagetable : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rowsMatchTheForm();
    void everyButtonLeadsSomewhere();
    void editionPicksTheRow();

private:
    std::unique_ptr<TempRoot> root;
};

void tst_menupagetable::init()
{
    root = std::make_unique<TempRoot>();
    testAccess();
}

void tst_menupagetable::cleanup()
{
    deleteRegistryObjects();
    root.reset();
}

void tst_menupagetable::rowsMatchTheForm()
{
    dMenu menu;
    auto* stack = menu.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    QVERIFY(stack);
    QCOMPARE(stack->count(), 30);
    for (const cMenuPageTable::Row& row : cMenuPageTable::rows()) {
        const QString button = QLatin1String(row.button);
        QVERIFY2(stack->findChild<QAbstractButton*>(button), qPrintable(button));
        QVERIFY2(row.page >= 0 && row.page < 30, qPrintable(button));
        // Only the main page goes without a title.
        QVERIFY2((row.page == 0) == QString::fromUtf8(row.title).isEmpty(), qPrintable(button));
        if (row.hosted) {
            const QString hosted = QLatin1String(row.hosted);
            QCOMPARE(row.page, 9);
            QVERIFY2(cMenuPages::has(hosted), qPrintable(hosted));
            QVERIFY2(cMenuPageTable::hostReturn(hosted), qPrintable(hosted));
        }
    }
}

void tst_menupagetable::everyButtonLeadsSomewhere()
{
    dMenu menu;
    auto* stack = menu.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    QVERIFY(stack);
    // The module, steel-input and user-field buttons are connected by number;
    // the brightness value and the network module only show a text.
    static const QRegularExpression byNumber(
        QStringLiteral("^(bDevice[1-6]|bSteel[0-9]+|bUserField[1-4]|bDevice6_2|volLight)$"));
    int checked = 0;
    for (QAbstractButton* button : stack->findChildren<QAbstractButton*>()) {
        const QString name = button->objectName();
        if (name.isEmpty() || byNumber.match(name).hasMatch())
            continue;
        const QByteArray slot = "on_" + name.toLatin1() + "_clicked()";
        const bool ownSlot = menu.metaObject()->indexOfSlot(slot.constData()) >= 0;
        bool inTable = false;
        for (const cMenuPageTable::Row& row : cMenuPageTable::rows())
            inTable = inTable || name == QLatin1String(row.button);
        QVERIFY2(ownSlot || inTable, qPrintable(name));
        ++checked;
    }
    QVERIFY(checked > 60);
}

void tst_menupagetable::editionPicksTheRow()
{
    const cMenuPageTable::Row* standard = cMenuPageTable::find(QStringLiteral("bInputs"), true);
    const cMenuPageTable::Row* steel = cMenuPageTable::find(QStringLiteral("bInputs"), false);
    QVERIFY(standard && steel);
    QCOMPARE(standard->page, 4);
    QCOMPARE(QString::fromUtf8(standard->title), QStringLiteral("ВХОДЫ"));
    QCOMPARE(steel->page, 12);
    QCOMPARE(QString::fromUtf8(steel->title), QStringLiteral("СТАЛЬ"));
    // The analysis opens in the standard edition only; the counters are only
    // hidden in the steel edition, pressed they still open.
    QVERIFY(cMenuPageTable::find(QStringLiteral("bAnaliz"), true));
    QVERIFY(!cMenuPageTable::find(QStringLiteral("bAnaliz"), false));
    QVERIFY(cMenuPageTable::find(QStringLiteral("countersButton"), false));
    QVERIFY(!cMenuPageTable::shown(QStringLiteral("countersButton"), false, 0));
    QVERIFY(cMenuPageTable::shown(QStringLiteral("countersButton"), true, 0));
    QVERIFY(!cMenuPageTable::shown(QStringLiteral("bSendModbus"), true, 1));
    QVERIFY(cMenuPageTable::shown(QStringLiteral("bSendModbus"), true, 2));
    QVERIFY(!cMenuPageTable::find(QStringLiteral("noSuchButton"), true));
}

QTEST_MAIN(tst_menupagetable)
#include "tst_menupagetable.moc"
