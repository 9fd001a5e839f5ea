#pragma once

#include <QString>

// The formula language of computed channels: what the formula keyboard can
// type. Numbers, the arguments x1 to x4, + - * /, brackets and the functions
// sin, cos, sqrt, abs (one argument) and pow (two arguments, comma-separated).
// Formula text also arrives from the PC link, the Modbus slave and imported
// files, so anything outside this language is refused before it reaches the
// script engine: no other names, no assignments, no loops, no strings.
class cFormula
{
public:
    cFormula() = delete;

    // Longest formula accepted (the keyboard's line holds 100 characters;
    // the PC program may write somewhat longer ones).
    static constexpr int maxLength = 255;
    // Deepest bracket and function nesting accepted.
    static constexpr int maxDepth = 32;

    enum Form {
        Entered, // as typed: sin(x1)
        Script, // translated for the engine: Math.sin(x1)
    };

    // True when the text is one expression of the language in that form.
    // argumentMask, when given, receives bit k - 1 for each xk the text uses.
    static bool isValid(const QString& text, Form form, unsigned* argumentMask = nullptr);
    // The script for an entered formula: every "sin", "cos", "sqrt", "pow",
    // "abs" gets the prefix "Math.".
    static QString translate(const QString& formula);
};
