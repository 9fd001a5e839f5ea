#pragma once

#include "Access/cPermissionPrompt.h"

// The permission questions as message boxes and a masked entry over the
// active window.
class cWidgetPrompt : public cPermissionPrompt
{
public:
    bool askForOtherUser() override;
    QString askPassword() override;
    void showError(const QString& text) override;

    // The one instance, for cPermissionPrompt::setStandard.
    static cWidgetPrompt* instance();
};
