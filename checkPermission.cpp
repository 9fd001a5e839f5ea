#include "checkPermission.h"

#include "cExpertAccess.h"
#include "cPermissionPrompt.h"

namespace {

bool holds(unsigned char level, int rights)
{
    return (level & rights) == rights;
}

} // namespace

// Every request is checked against the user's level: a device without added
// users asks for the expert password for channel and display settings too,
// rather than granting them to whoever stands at the panel.
bool checkPermission(int rights)
{
    cExpertAccess* access = cExpertAccess::getInstance();
    if (holds(access->panelLogin().second, rights))
        return true;

    cPermissionPrompt* prompt = cPermissionPrompt::current();
    if (!prompt->askForOtherUser())
        return false;
    const QString password = prompt->askPassword();

    // Checked and logged as any login, without changing the panel login.
    bool matched = false;
    const cExpertAccess::Login user = access->accessRequest(password, false, &matched);
    if (!matched) {
        prompt->showError(QStringLiteral("Неверный пароль!"));
        return false;
    }
    if (holds(user.second, rights))
        return true;
    prompt->showError(QStringLiteral("У пользователя, соответствующего введенному паролю, нет "
                                     "доступа к изменению этих параметров!"));
    return false;
}
