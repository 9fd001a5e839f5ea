/*
 * Carries SIGTERM and SIGINT from the signal handler into the event loop. onSignal writes the
 * signal's number as one byte into a socket pair, the notifier wakes on the other end, and
 * readPending emits it as a Qt signal. The handlers are installed last, when the pair and the
 * notifier are ready.
 */
#include "Drivers/cTerminationHandler.h"
#include "Core/cLogCategories.h"

#include <QDebug>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// File-wide because a signal handler gets no object; written at end 0, read at end 1. The
// destructor leaves the pair open for the next instance to reuse.
int pipeEnds[2] = { -1, -1 };

// Only async-signal-safe work here: one byte into the socket.
void onSignal(int number)
{
    const unsigned char byte = static_cast<unsigned char>(number);
    // The end is non-blocking, so a full buffer cannot hang the handler.
    const ssize_t written = ::write(pipeEnds[0], &byte, 1);
    (void)written;
}

} // namespace

cTerminationHandler::cTerminationHandler(QObject* parent)
    : QObject(parent)
{
    if (pipeEnds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeEnds) != 0) {
        qCDebug(lcDrivers)
            << "Termination handler: no socket pair, signals keep their default action";
        return;
    }
    ::fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &cTerminationHandler::readPending);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Lets restartable system calls resume after the signal instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

cTerminationHandler::~cTerminationHandler()
{
    if (!m_notifier)
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void cTerminationHandler::readPending()
{
    unsigned char byte = 0;
    // One byte per activation is enough: the notifier fires again while more are waiting.
    if (::read(pipeEnds[1], &byte, 1) == 1) {
        qCDebug(lcDrivers) << "Termination requested by signal" << int(byte);
        emit terminationRequested(byte);
    }
}
