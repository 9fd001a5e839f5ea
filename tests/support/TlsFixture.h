#pragma once

#include <QString>
#include <QStringList>

// Runs a program to its end with its output dropped; the exit code, or -1.
int runQuiet(const QString& program, const QStringList& args);

// Makes folder/cert.pem (self-signed, for 127.0.0.1) and folder/key.pem, an
// RSA key encrypted with passPhrase, with the openssl command.
bool makeCertificate(const QString& folder, const QString& passPhrase);
