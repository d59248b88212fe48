#pragma once

// The built tolvarin-vpn-helper run as a process, the way the engine runs it: arguments, the
// framed input on standard input, then the end of input.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct HelperRun {
    int status = -1; // the exit status, -1 when it did not end by itself
    QByteArray errorOutput;
};

QString helperProgram();
// The DNS hook the helper gives OpenVPN in this build.
QString dnsHookProgram();
// <run base>/<uid>, where the helper keeps a caller's files.
QString helperRunDirectory(uint uid);

// What a refusal must leave as it was: every entry by inode, mode and owner (the helper always
// makes its files anew), and the contents of those the daemon does not write to.
QString helperRunDirectoryState(uint uid);

QByteArray helperStartInput(const QByteArray& profile, const QByteArray& username, const QByteArray& password);

// `prefix` goes before the helper (ip netns exec …, setpriv …); `environment` is all it gets.
HelperRun runHelperProcess(const QStringList& prefix, const QStringList& arguments, const QByteArray& input = {},
                           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
