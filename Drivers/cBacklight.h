#pragma once

class cSystemOptions;

// The panel's backlight. update writes <backlightFolder>/brightness of the
// board profile under the platform root; the percentage stays within 10..100
// whatever the raw maximum, and a raw 0 is never written.
class cBacklight
{
public:
    cBacklight() = delete;

    // Applies a brightness in percent to the backlight (0: the stored one) and
    // stores it in options.Brightness, kept within 10..100. Never reports a
    // failure.
    static void update(cSystemOptions& options, int percent);
};
