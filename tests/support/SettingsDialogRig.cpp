/*
 * Gives dialog tests a panel user of a chosen level and services that start from the standard set,
 * with permission, PC sending and logging replaced by recorders.
 */
#include "support/SettingsDialogRig.h"
#include "support/AccessRegistry.h"

#include "Access/cExpertAccess.h"
#include "Core/registry.h"

void SettingsDialogRig::setPanelLevel(int level)
{
    testAccess();
    expertAccess->setPanelLogin({ QStringLiteral("Тест"), static_cast<unsigned char>(level) });
}

cSettingsDialogFrame::Services SettingsDialogRig::recording(
    QByteArray* pc, QStringList* logged, QList<int>* rights, bool allow)
{
    auto s = cSettingsDialogFrame::Services::standard();
    // The lambdas keep the raw pointers, so the targets must outlive the returned services; only
    // rights may be null.
    s.permission = [rights, allow](int asked) {
        if (rights)
            *rights << asked;
        return allow;
    };
    s.sendToPc = [pc](QByteArray& m) { *pc += m; };
    s.log = [logged](const QString& text, int kind, int category) {
        *logged << QStringLiteral("%1|%2|%3").arg(text).arg(kind).arg(category);
    };
    return s;
}
