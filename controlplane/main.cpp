// tolvarin-controlplane: the local stand-in for the hosted backend (see README.md).
#include "console.h"
#include "control_plane.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Read end at index 0, write end at index 1; global because a signal handler takes no context
// argument.
int signalPipe[2] = {-1, -1};

// A handler may interrupt code at any point, so it only calls write(), which is async-signal-safe,
// and leaves quitting to the event loop.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// Ends the event loop on SIGINT and SIGTERM, so the database is closed properly.
void quitOnSignals(QCoreApplication& app)
{
    // Without a pipe the handlers are not installed, and the signals keep their existing
    // behaviour.
    if (::pipe(signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(signalPipe[0], &byte, 1);
        app.quit();
    });
    // Installed last, once the pipe and its notifier exist, so the handler has somewhere to write.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"tolvarin-controlplane"_s);

    const controlplane::ParsedOptions parsed = controlplane::parseOptions(QCoreApplication::arguments());
    if (parsed.helpShown) {
        std::fputs(controlplane::optionsHelp().toUtf8().constData(), stdout);
        return 0;
    }
    if (!parsed.options) {
        std::fprintf(stderr, "tolvarin-controlplane: %s (see --help)\n", parsed.error.toUtf8().constData());
        return 1;
    }
    controlplane::console::setQuiet(parsed.options->quiet);

    controlplane::ControlPlane controlPlane(*parsed.options);
    QString error;
    switch (controlPlane.start(error)) {
    case controlplane::ControlPlane::StartResult::ok:
        break;
    case controlplane::ControlPlane::StartResult::portTaken:
        std::fprintf(stderr, "tolvarin-controlplane: %s\n", error.toUtf8().constData());
        return 2;
    case controlplane::ControlPlane::StartResult::badSetup:
        std::fprintf(stderr, "tolvarin-controlplane: %s\n", error.toUtf8().constData());
        return 1;
    }
    if (parsed.options->testMode)
        controlplane::console::line(u"test mode: /__test is open"_s);
    controlplane::console::announce(u"tolvarin-controlplane listening on "_s + controlPlane.listenOrigin());
    quitOnSignals(app);
    return app.exec();
}
