/*
 * Chooses who answers permission questions: the installed prompt, else the standard one, else a
 * refusing one, so current() never returns null.
 */
#include "Access/cPermissionPrompt.h"

#include <atomic>

namespace {

// Without a screen nobody can answer: every question is declined.
class RefusingPrompt : public cPermissionPrompt
{
public:
    bool askForOtherUser() override { return false; }
    QString askPassword() override { return QString(); }
    void showError(const QString&) override { }
};

// Neither pointer owns its prompt: reset it before the prompt is destroyed, or current() goes on
// returning it.
std::atomic<cPermissionPrompt*> installed { nullptr };
std::atomic<cPermissionPrompt*> standard { nullptr };

} // namespace

cPermissionPrompt* cPermissionPrompt::current()
{
    static RefusingPrompt refusing;
    if (cPermissionPrompt* p = installed.load())
        return p;
    if (cPermissionPrompt* p = standard.load())
        return p;
    return &refusing;
}

void cPermissionPrompt::install(cPermissionPrompt* prompt)
{
    installed = prompt;
}

void cPermissionPrompt::setStandard(cPermissionPrompt* prompt)
{
    standard = prompt;
}
