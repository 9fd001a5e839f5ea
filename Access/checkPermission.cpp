#include "Access/checkPermission.h"

#include "Access/cExpertAccess.h"
#include "Access/cOffGuiThread.h"
#include "Access/cPermissionPrompt.h"
#include "Core/registry.h"

namespace {

bool holds(unsigned char level, int rights)
{
    return (level & rights) == rights;
}

// The password search hashes once per user; it runs off the GUI thread.
cExpertAccess::Login checkOffThread(cExpertAccess* access, const QString& password, bool* matched)
{
    cExpertAccess::Login user;
    cOffGuiThread::run([&] { user = access->accessRequest(password, false, matched); });
    return user;
}

} // namespace

bool checkPermission(int rights, PromptLogin login)
{
    cExpertAccess* access = expertAccess;
    // A device holding only the three built-in users (factory, quality
    // control, default expert) leaves the channel settings alone and the
    // display settings alone open to whoever stands at the panel.
    if (access->userCount() == 3
        && (rights == cExpertAccess::RightChannels || rights == cExpertAccess::RightDisplay))
        return true;
    if (holds(access->panelLogin().second, rights))
        return true;

    cPermissionPrompt* prompt = cPermissionPrompt::current();
    if (!prompt->askForOtherUser())
        return false;
    const QString password = prompt->askPassword();

    // Checked and logged as any login, without changing the panel login.
    bool matched = false;
    const cExpertAccess::Login user = checkOffThread(access, password, &matched);
    if (!matched) {
        prompt->showError(QStringLiteral("Неверный пароль!"));
        return false;
    }
    if (holds(user.second, rights)) {
        if (login == PromptLogin::LogIn)
            access->setPanelLogin(user);
        return true;
    }
    prompt->showError(QStringLiteral("У пользователя, соответствующего введенному паролю, нет "
                                     "доступа к изменению этих параметров!"));
    return false;
}
