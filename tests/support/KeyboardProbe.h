#pragma once

#include <QString>

class QWidget;

// Touches a field and reports what the on-screen keyboard opened with: its
// start text and input mask ("text|mask"), or "none" when no keyboard came.
// The keyboard is cancelled at once. press: the press alone, else a click.
QString keyboardOnTouch(QWidget* field, bool press);
