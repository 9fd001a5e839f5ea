#pragma once

#include <QString>

// A published FTP folder "pub" in dirPath and what lies beside it: a/c/file.txt
// ("inside a/c") and etc/passwd inside; secret.txt ("outside the root") and
// the sibling pub2/sibling.txt ("beside the root") outside, reached from
// inside by the links escape, outdir, sib and sibfile. Returns the root, or an
// empty string when something could not be made.
QString makeFtpRoot(const QString& dirPath);

// In root: twins/a.txt ("no blank") and twins/" a.txt" ("with a blank"), a
// name with its leading blank beside the same name without it.
bool makeTwins(const QString& root);
