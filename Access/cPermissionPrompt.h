#pragma once

#include <QString>

// The questions checkPermission asks the operator. The widget form (message
// boxes and the password keyboard over the active window, GUI/cWidgetPrompt)
// is the standard one once the main window has set it; a test may install a
// scripted one. With neither, every question is declined.
class cPermissionPrompt
{
public:
    virtual ~cPermissionPrompt() = default;

    // "В доступе отказано!": enter another user's password? (Yes/No)
    virtual bool askForOtherUser() = 0;
    // The entered password; empty when the keyboard was closed.
    virtual QString askPassword() = 0;
    // An information box titled "Ошибка".
    virtual void showError(const QString& text) = 0;

    static cPermissionPrompt* current();
    // Tests: the prompt is not owned; nullptr restores the standard one.
    static void install(cPermissionPrompt* prompt);
    // The prompt used when none is installed; not owned.
    static void setStandard(cPermissionPrompt* prompt);
};
