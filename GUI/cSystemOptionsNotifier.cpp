/*
 * Hands out one process-wide notifier, built on the first instance() call.
 */
#include "GUI/cSystemOptionsNotifier.h"

cSystemOptionsNotifier* cSystemOptionsNotifier::instance()
{
    static cSystemOptionsNotifier notifier;
    return &notifier;
}
