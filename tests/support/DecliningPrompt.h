#pragma once

#include "Access/cPermissionPrompt.h"

// Declines to ask for another user's password, so a refused right check
// ends at once; counts how often it was asked.
class DecliningPrompt : public cPermissionPrompt
{
public:
    int asked = 0;
    bool askForOtherUser() override
    {
        ++asked;
        return false;
    }
    QString askPassword() override { return QString(); }
    void showError(const QString&) override { }
};
