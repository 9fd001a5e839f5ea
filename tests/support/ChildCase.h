#pragma once

#include <QString>

// Runs this test program again as a child with one case named in an
// environment variable (for cases that end the program, such as the
// lock-rank aborts); waits at most a minute.
struct ChildCase
{
    bool crashed = false;
    int exitCode = -1;
    QString errors; // the child's standard error

    static ChildCase run(const char* variable, const QString& scenario);
};
