/*
 * Finds push buttons by their exact text and clicks them through QTest.
 */
#include "TouchKeys.h"

#include <QPushButton>
#include <QTest>

QAbstractButton* TouchKeys::key(QWidget* window, const QString& label)
{
    QAbstractButton* found = nullptr;
    const QList<QPushButton*> buttons = window->findChildren<QPushButton*>();
    for (QPushButton* b : buttons) {
        if (b->text() != label || !b->isVisible())
            continue;
        if (found)
            return nullptr;
        found = b;
    }
    return found;
}

void TouchKeys::tap(QAbstractButton* key)
{
    QTest::mouseClick(key, Qt::LeftButton);
}

bool TouchKeys::type(QWidget* window, const QString& text)
{
    for (const QChar c : text) {
        // Looked up anew for each character, so a tap may change the layout. A missing key stops
        // the typing, but the earlier taps stay done.
        QAbstractButton* k = key(window, QString(c));
        if (!k)
            return false;
        tap(k);
    }
    return true;
}
