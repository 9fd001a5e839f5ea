#pragma once

#include "Access/cExpertAccess.h"

// The gate before every settings change made on the panel: true when the
// panel's user holds every asked right bit, or when the operator then enters
// the password of a user who does (granted for this one change; the panel
// login stays as it was). GUI thread only.
//
// With PromptLogin::LogIn a user whose password the prompt granted becomes
// the panel's user, so the dialog's next change asks nothing again.
enum class PromptLogin { Keep, LogIn };
bool checkPermission(int rights, PromptLogin login = PromptLogin::Keep);
