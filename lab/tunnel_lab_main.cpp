// Starts the real-tunnel lab for the demo and keeps it up until SIGINT or SIGTERM.
//   tolvarin-tunnel-lab STATE_DIR
// Prints "NAME: VALUE" lines: the lab's folder, its client, network and server namespaces, the
// wrapper and a client profile template (remote fixed to the lab server), then "lab ready". The
// server accepts any credentials: the demo's device is issued its own pair, which the lab cannot
// know. Exits 2 when this machine cannot host the lab.
#include "tunnel_lab.h"

#include <QCoreApplication>
#include <QFile>
#include <csignal>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s STATE_DIR\n", argv[0]);
        return 64;
    }
    if (const QString reason = TunnelLab::unavailableReason(); !reason.isEmpty()) {
        std::fprintf(stderr, "tunnel lab: %s\n", qPrintable(reason));
        return 2;
    }
    TunnelLab lab(QString::fromLocal8Bit(argv[1]));
    QString error;
    QString skipReason;
    if (!lab.start(&error, &skipReason)) {
        std::fprintf(stderr, "tunnel lab: %s\n", qPrintable(skipReason.isEmpty() ? error : skipReason));
        return skipReason.isEmpty() ? 1 : 2;
    }
    const QString profile = lab.dir() + u"/client-template.ovpn"_s;
    QFile profileFile(profile);
    if (!lab.acceptAny(&error) || !profileFile.open(QIODevice::WriteOnly) ||
        profileFile.write(lab.clientProfile().toUtf8()) < 0 || !profileFile.flush()) {
        std::fprintf(stderr, "tunnel lab: %s\n", qPrintable(error.isEmpty() ? profileFile.errorString() : error));
        return 1;
    }
    profileFile.close();
    say(u"folder: "_s + lab.dir());
    say(u"client namespace: "_s + lab.clientNamespace());
    say(u"network namespace: "_s + lab.networkNamespace());
    say(u"server namespace: "_s + lab.serverNamespace());
    say(u"wrapper: "_s + lab.wrapperPath());
    say(u"profile: "_s + profile);

    // Blocked only now: the lab's own daemons must not inherit the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    say(u"lab ready"_s);
    int received = 0;
    sigwait(&stopSignals, &received);
    lab.stop();
    say(u"lab stopped"_s);
    return 0;
}
