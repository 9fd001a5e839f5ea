#pragma once

#include "support/ScreenCheck.h"
#include "support/ScreenRig.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Every screen of the recorder and how an operator reaches it from the main
// window, for the picture folder of tools/screens and for the screen test.
struct ScreenCase
{
    QString name; // the picture's file name, without ".png"
    int edition = 0; // 0 standard, 1 steel
    ScreenCheck::Options options;
    // Reaches the screen from the main screen, calls visit while it shows and
    // goes back; false when it could not be reached.
    std::function<bool(ScreenRig&, const ScreenRig::Visit&)> reach;
    // Findings beyond the general rules, for what only this screen can go
    // wrong in (the same Finding form).
    std::function<QList<ScreenCheck::Finding>(QWidget* screen)> extra;
    // True once the screen shows its own first refresh (its data, not the
    // form's placeholders or a busy animation); the check and the picture
    // wait for it. Empty: the screen is filled as soon as it shows.
    std::function<bool(QWidget* screen)> ready;
};

// A visible fault known on the screens and left to its own fix: the screen
// test marks it as an expected failure until the fix lands.
struct KnownFault
{
    QString screen; // "*": every screen
    QString rule;
    QString where; // part of the object path
    QString item; // the fault as filed
    // Shows on some runs (a race) or screens only: marked where it shows.
    bool intermittent = false;
};

namespace ScreenTable {

QList<ScreenCase> screens();
QList<KnownFault> knownFaults();
// Waits for the screen's first refresh and its repaint; a finding when it
// did not come.
QList<ScreenCheck::Finding> waitFilled(const ScreenCase& c, QWidget* screen);
// The screen's picture without its clocks and live values, alike on two
// runs (ScreenCheck::steady with the screen's live parts).
QImage steadyPicture(QWidget* screen);
// The general rules and the case's own, on one screen.
QList<ScreenCheck::Finding> check(const ScreenCase& c, QWidget* screen);

} // namespace ScreenTable
