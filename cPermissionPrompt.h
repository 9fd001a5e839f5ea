#pragma once

#include <QString>

// The questions checkPermission asks the operator. The widget form (message
// boxes and the password keyboard over the active window) is used unless a
// test installs a scripted one.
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
    // Tests: the prompt is not owned; nullptr restores the widget form.
    static void install(cPermissionPrompt* prompt);
};
