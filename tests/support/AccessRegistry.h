#pragma once

#include "Access/cExpertAccess.h"
#include "Core/registry.h"

// The access registry the way the program reaches it, through expertAccess,
// published here as the application root publishes it.
inline cExpertAccess* testAccess()
{
    expertAccess = cExpertAccess::getInstance();
    return expertAccess;
}
