#pragma once

#include <QString>

class QAbstractButton;
class QWidget;

// Taps on-screen keys by their labels, as a finger would (press and release
// inside the key).
class TouchKeys
{
public:
    // The visible push button inside the window labelled exactly so; null when
    // there is none or more than one.
    static QAbstractButton* key(QWidget* window, const QString& label);
    static void tap(QAbstractButton* key);
    // Taps the key of each character in turn; false when a key is missing.
    static bool type(QWidget* window, const QString& text);
};
