// slotsim: stands in for the slot modules on the recorder's internal bus.
//
//   slotsim --device PATH | --create-pty LINK  [--slot N=TYPE]... [--pace]
//           [--control SOCKET] [--frame-log FILE]
//
// Control lines (stdin and the local socket) are answered "ok ..." or
// "error ...": see tools/README.md.

#include "BusServer.h"
#include "ModuleRack.h"

#include "LookupTable/cRegistersMap.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Self-pipe between the signal handler and the event loop: onSignal() writes to [1],
// signalNotifier watches [0]. Both stay -1 until pipe() succeeds, and the handlers are installed
// after that.
int g_signalPipe[2] = { -1, -1 };

// Runs in signal context, where Qt calls are not allowed but write() is. One byte wakes the event
// loop, which then does the quitting; a failed write has nobody to report to.
void onSignal(int)
{
    const char c = 1;
    if (write(g_signalPipe[1], &c, 1) < 0) { }
}

// Returns the exit status 2 so that main() can write "return usage(...)"; failures to open
// something end with 1 instead.
int usage(const QString& error)
{
    fprintf(stderr, "slotsim: %s\n", qPrintable(error));
    fprintf(stderr,
        "usage: slotsim --device PATH | --create-pty LINK [--slot N=TYPE]... [--pace]\n"
        "               [--control SOCKET] [--frame-log FILE]\n"
        "TYPE: 4AI, 8RP, STEEL, 6DI6RO, 4AO, 4PO, TABLO or a type code 1..7\n");
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Must come before the argument loop: --slot plugs modules while parsing, and a module builds
    // its register image from this map.
    cRegistersMap::initMap();
    ModuleRack rack;
    QString device, ptyLink, control, frameLog;
    bool pace = false;

    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the argument after the option and moves i past it, so the loop does not see it
        // again. Returns false, with out untouched, when the option is the last argument.
        auto value = [&](QString* out) {
            if (i + 1 >= args.size())
                return false;
            *out = args[++i];
            return true;
        };
        if (a == QLatin1String("--pace")) {
            pace = true;
        } else if (a == QLatin1String("--device")) {
            if (!value(&device))
                return usage(QStringLiteral("--device needs a path"));
        } else if (a == QLatin1String("--create-pty")) {
            if (!value(&ptyLink))
                return usage(QStringLiteral("--create-pty needs a link path"));
        } else if (a == QLatin1String("--control")) {
            if (!value(&control))
                return usage(QStringLiteral("--control needs a socket path"));
        } else if (a == QLatin1String("--frame-log")) {
            if (!value(&frameLog))
                return usage(QStringLiteral("--frame-log needs a file path"));
        } else if (a == QLatin1String("--slot")) {
            QString spec;
            if (!value(&spec))
                return usage(QStringLiteral("--slot needs N=TYPE"));
            // "3=8RP" gives eq 1, slot 3 and type text "8RP". With "=8RP" or no "=" at all, ok
            // stays false and the spec is refused; the slot number and type text are left for
            // plug() to judge.
            const int eq = spec.indexOf(QLatin1Char('='));
            bool ok = false;
            const int slot = eq > 0 ? spec.left(eq).toInt(&ok) : 0;
            QString error;
            if (!ok)
                return usage(QStringLiteral("bad slot %1: want N=TYPE").arg(spec));
            if (!rack.plug(slot, spec.mid(eq + 1), &error))
                return usage(error);
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            usage(QStringLiteral("simulator of the slot modules"));
            return 0;
        } else {
            return usage(QStringLiteral("unknown argument %1").arg(a));
        }
    }
    // Equal emptiness means that both or neither were given.
    if (device.isEmpty() == ptyLink.isEmpty())
        return usage(QStringLiteral("give exactly one of --device and --create-pty"));

    BusServer bus(rack);
    bus.setPace(pace);
    QString error;
    // The frame log is opened after the device or pty has succeeded, so error holds the message of
    // the step that failed.
    if (!(device.isEmpty() ? bus.createPty(ptyLink, &error) : bus.openDevice(device, &error))
        || (!frameLog.isEmpty() && !bus.openFrameLog(frameLog, &error))) {
        fprintf(stderr, "slotsim: %s\n", qPrintable(error));
        return 1;
    }

    // Shared by the socket and stdin. The quit is queued, not called directly, so the caller can
    // still send the answer to "quit" before the event loop ends.
    auto run = [&](const QString& line) {
        bool quit = false;
        const QString answer = rack.command(line, &quit);
        if (quit)
            QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
        return answer;
    };

    // Control over a local socket: one answer line per command line.
    QLocalServer server;
    if (!control.isEmpty()) {
        // A socket file left by a killed run would make listen() fail.
        QLocalServer::removeServer(control);
        if (!server.listen(control)) {
            fprintf(stderr, "slotsim: cannot listen on %s: %s\n", qPrintable(control),
                qPrintable(server.errorString()));
            return 1;
        }
        QObject::connect(&server, &QLocalServer::newConnection, [&] {
            while (QLocalSocket* s = server.nextPendingConnection()) {
                QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QLocalSocket::readyRead, s, [s, &run] {
                    // A partial line stays in the socket's buffer until a later readyRead
                    // completes it.
                    while (s->canReadLine()) {
                        const QString line = QString::fromUtf8(s->readLine()).trimmed();
                        if (!line.isEmpty())
                            s->write((run(line) + QLatin1Char('\n')).toUtf8());
                        s->flush(); // before a "quit" ends the event loop
                    }
                    // What remains here has no newline yet.
                    if (s->bytesAvailable() > 4096)
                        s->disconnectFromServer(); // no line end in sight
                });
            }
        });
    }

    // Control on stdin; its end (a detached run) is no reason to stop.
    QSocketNotifier stdinNotifier(STDIN_FILENO, QSocketNotifier::Read);
    // Holds an unfinished line between reads: "a\nb\nc" runs a and b and keeps "c" for the next
    // activation.
    QByteArray stdinBuffer;
    QObject::connect(&stdinNotifier, &QSocketNotifier::activated, [&] {
        char buf[1024];
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        // At end of input the descriptor stays readable, so an enabled notifier would fire without
        // pause.
        if (n <= 0) {
            stdinNotifier.setEnabled(false);
            return;
        }
        stdinBuffer.append(buf, int(n));
        int nl;
        while ((nl = stdinBuffer.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(stdinBuffer.left(nl)).trimmed();
            stdinBuffer.remove(0, nl + 1);
            if (!line.isEmpty()) {
                printf("%s\n", qPrintable(run(line)));
                // Into a pipe stdout is block buffered; without the flush the answer would wait
                // there.
                fflush(stdout);
            }
        }
        // Unlike a socket client, stdin is kept: the overlong unfinished line is dropped and
        // reading goes on.
        if (stdinBuffer.size() > 4096)
            stdinBuffer.clear();
    });

    // SIGTERM and SIGINT end the run cleanly (the pty link is removed).
    if (pipe(g_signalPipe) == 0) {
        signal(SIGTERM, onSignal);
        signal(SIGINT, onSignal);
    }
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    // Started after the control channels are set up; the ready line follows, flushed at once, so a
    // script can wait for it.
    bus.start();
    printf("slotsim: ready on %s\n", qPrintable(device.isEmpty() ? ptyLink : device));
    fflush(stdout);
    const int rc = app.exec();
    // Reached by the "quit" command as well as by the signals, since both just end exec().
    bus.stop();
    return rc;
}
