// The panel's look for the whole program: one font on every platform and
// Qt's own texts in Russian.
#include "Grafika/cPanelLook.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

class tst_panellook : public QObject
{
    Q_OBJECT

private slots:
    void fontAndTexts();
};

void tst_panellook::fontAndTexts()
{
    cPanelLook::apply();
    cPanelLook::apply(); // once only: no second translator
    // A widget that names no font draws in the panel's, whatever the platform.
    QLabel plain(QStringLiteral("АНАЛОГОВЫЙ ВХОД"));
    QCOMPARE(QFontInfo(plain.font()).family(), QStringLiteral("Open Sans"));
    QCOMPARE(plain.font().pointSize(), 12);

    QVERIFY(cPanelLook::translated());
    QMessageBox box(QMessageBox::Question, QStringLiteral("Удаление"), QStringLiteral("Удалить?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Да"));
    QCOMPARE(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Нет"));
    QCOMPARE(
        box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Отмена"));
}

QTEST_MAIN(tst_panellook)
#include "tst_panellook.moc"
