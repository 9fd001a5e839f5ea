/*
 * Enters text through the modal on-screen keyboard, using a poll that acts from inside the
 * keyboard's own event loop.
 */
#include "support/KeyboardEntry.h"

#include "GUI/keyboard.h"
#include "support/TouchKeys.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

void typeInto(QLineEdit* field, const QString& text)
{
    // Armed before the click, because the click may not return until the keyboard closes.
    whenShown<keyboard>([text](keyboard* kb) {
        kb->findChild<QLineEdit*>(QStringLiteral("textEdit"))->setText(text);
        TouchKeys::tap(kb->findChild<QAbstractButton*>(QStringLiteral("pushButton_13")));
    });
    QTest::mouseClick(field, Qt::LeftButton);
}

void typeIntoField(QWidget* window, const char* name, const QString& text)
{
    QWidget* target = window->findChild<QWidget*>(QLatin1String(name));
    auto* edit = qobject_cast<QLineEdit*>(target);
    // A number box is not a line edit itself, so its inner one is taken.
    if (!edit && target)
        edit = target->findChild<QLineEdit*>();
    if (edit)
        typeInto(edit, text);
}
