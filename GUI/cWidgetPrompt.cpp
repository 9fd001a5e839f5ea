/*
 * Asks for another user's password in modal windows over the active window. Each call blocks until
 * answered, and askPassword() passes its text through the keyboard's static members, so the start
 * text is set before exec() and the result is read after it.
 */
#include "GUI/cWidgetPrompt.h"
#include "GUI/keyboard.h"

#include "Grafika/cMessageBox.h"
#include <QApplication>

bool cWidgetPrompt::askForOtherUser()
{
    cMessageBox box(QMessageBox::Question, QStringLiteral("В доступе отказано!"),
        QStringLiteral("У текущего пользователя нет доступа к изменению этих параметров.\n"
                       "Желаете ввести пароль от другого пользователя?"),
        QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::NoButton);
    return box.exec() == QMessageBox::Yes;
}

QString cWidgetPrompt::askPassword()
{
    // A closed keyboard returns the empty starting text.
    keyboard::olderprop = QString();
    keyboard kb(QApplication::activeWindow());
    kb.setWarning(QStringLiteral("Введите пароль"), true);
    kb.exec();
    return keyboard::getcustomstring();
}

void cWidgetPrompt::showError(const QString& text)
{
    cMessageBox::information(
        QApplication::activeWindow(), QStringLiteral("Ошибка"), text, QMessageBox::Ok);
}

cWidgetPrompt* cWidgetPrompt::instance()
{
    // Built on the first call and kept until the program ends; callers must not delete it.
    static cWidgetPrompt prompt;
    return &prompt;
}
