#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Two linked pseudo-terminals made by socat in a temporary folder: one end
// for the code under test, the other for a real peer (a libmodbus master,
// mbpoll). The destructor stops socat.
class SocatPty
{
public:
    SocatPty();
    ~SocatPty();
    SocatPty(const SocatPty&) = delete;
    SocatPty& operator=(const SocatPty&) = delete;

    bool start(int timeoutMs = 10000);
    QString errorString() const { return m_error; }
    QString endA() const;
    QString endB() const;

private:
    QTemporaryDir m_dir;
    QProcess m_socat;
    QString m_error;
};
