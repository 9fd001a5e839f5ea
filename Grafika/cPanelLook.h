#pragma once

class QCoreApplication;

// What every screen of the program shares, on every platform alike: the
// panel's font (Open Sans, the family the forms name; from the program's own
// folder where the system has none) as the font of widgets that name no
// family of their own, and Qt's standard texts (dialog buttons, context
// menus) in Russian. A platform left to itself gives its own sans and size,
// so the panel, a desktop window and the offscreen test renders differ.
class cPanelLook
{
public:
    static constexpr const char* family = "Open Sans";
    static constexpr int pointSize = 12;

    // Once per program, after the QApplication is made; later calls do nothing.
    static void apply();
    // Whether Qt's Russian texts were found and installed.
    static bool translated();
};
