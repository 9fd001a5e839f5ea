/*
 * Puts the questions of a permission check to the operator through modal dialogs over the active
 * window, unless another prompt has been installed.
 */
#include "cPermissionPrompt.h"

#include "GUI/keyboard.h"

#include <QApplication>
#include <QMessageBox>

namespace {

class WidgetPrompt : public cPermissionPrompt
{
public:
    bool askForOtherUser() override
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("В доступе отказано!"),
            QStringLiteral("У текущего пользователя нет доступа к изменению этих параметров.\n"
                           "Желаете ввести пароль от другого пользователя?"),
            QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
        box.setDefaultButton(QMessageBox::NoButton);
        // Closing the box without a choice counts as No, so the check ends in refusal.
        return box.exec() == QMessageBox::Yes;
    }

    QString askPassword() override
    {
        // A closed keyboard returns the empty starting text.
        keyboard::olderprop = QString();
        keyboard kb(QApplication::activeWindow());
        kb.setWarning(QStringLiteral("Введите пароль"), true);
        kb.exec();
        // The text is kept in the keyboard class, not in the dialog object, and is fetched once
        // exec() has returned.
        return keyboard::getcustomstring();
    }

    void showError(const QString& text) override
    {
        QMessageBox::information(
            QApplication::activeWindow(), QStringLiteral("Ошибка"), text, QMessageBox::Ok);
    }
};

// Null selects the widget form.
cPermissionPrompt* installed = nullptr;

} // namespace

cPermissionPrompt* cPermissionPrompt::current()
{
    // Built at the first call and kept until the program ends, so callers must not delete what
    // they get.
    static WidgetPrompt widgets;
    return installed ? installed : &widgets;
}

void cPermissionPrompt::install(cPermissionPrompt* prompt)
{
    installed = prompt;
}
