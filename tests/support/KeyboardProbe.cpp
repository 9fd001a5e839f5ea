/*
 * Touches a field while a one-shot timer waits to read and close whatever modal window the touch
 * opened.
 */
#include "support/KeyboardProbe.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

QString keyboardOnTouch(QWidget* field, bool press)
{
    QString shown = QStringLiteral("none");
    QTimer closer;
    closer.setSingleShot(true);
    QObject::connect(&closer, &QTimer::timeout, [&shown] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // Read before closing. Text "12" without a mask gives "12|"; a modal window without this
        // field is closed and still reports "none".
        if (auto* text = modal->findChild<QLineEdit*>("textEdit"))
            shown = text->text() + QLatin1Char('|') + text->inputMask();
        modal->close();
    });
    // Started before the touch, which blocks while a keyboard is open.
    closer.start(100);
    // A keyboard runs modally inside the event, until the timer closes it.
    if (press)
        QTest::mousePress(field, Qt::LeftButton);
    else
        QTest::mouseClick(field, Qt::LeftButton);
    return shown;
}
