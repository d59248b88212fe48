#pragma once

// The OpenVPN program root runs: the first of the search list that exists, taken only when no
// one but root can change it, any folder on the way to it or any link met there. A sticky
// folder does not pass: its owner's files are safe from others, but who put the program there
// is not known.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// `path` with every link resolved, when it leads to a regular executable file and it, every
// folder on the way and every link are root's and writable by neither group nor others.
std::optional<QByteArray> safeProgramPath(const QByteArray& path, QString* why);

std::optional<QByteArray> findOpenVpn(const QStringList& searchList, QString* why);
