#include "openvpn_program.h"

#include <QByteArrayList>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// More links than this on the way is a loop.
constexpr int maxLinks = 40;

bool onlyRootChanges(const struct stat& status)
{
    return status.st_uid == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// In a sticky folder of root's (/tmp) only an entry's owner may move or remove it, and the walk
// takes the next entry only when it is root's: nobody else can swap what the path leads to.
bool isStickyFolderOfRoot(const struct stat& status)
{
    return S_ISDIR(status.st_mode) && status.st_uid == 0 && (status.st_mode & S_ISVTX) != 0;
}

QByteArrayList namesOf(const QByteArray& path)
{
    QByteArrayList names = path.split('/');
    names.removeAll(QByteArray());
    return names;
}
} // namespace

std::optional<QByteArray> safeProgramPath(const QByteArray& path, QString* why)
{
    auto refuse = [&](const QByteArray& where, const char* reason) {
        *why = u"the OpenVPN program %1 is refused: %2 %3"_s.arg(QString::fromUtf8(path), QString::fromUtf8(where),
                                                                 QLatin1StringView(reason));
        return std::nullopt;
    };
    if (!path.startsWith('/'))
        return refuse(path, "is not an absolute path");
    struct stat status {};
    if (lstat("/", &status) != 0 || !onlyRootChanges(status))
        return refuse("/", "can be changed by others");
    QByteArray current; // the resolved folder so far, "" for the root
    QByteArrayList pending = namesOf(path);
    int links = 0;
    while (!pending.isEmpty()) {
        const QByteArray name = pending.takeFirst();
        if (name == ".")
            continue;
        if (name == "..") {
            current.truncate(qMax(qsizetype(0), current.lastIndexOf('/')));
            continue;
        }
        const QByteArray candidate = current + '/' + name;
        if (lstat(candidate.constData(), &status) != 0)
            return refuse(candidate, "does not exist");
        // A link's own mode means nothing: only its owner (and its folder's) can change it.
        if (S_ISLNK(status.st_mode) ? status.st_uid != 0
                                    : !onlyRootChanges(status) && !(isStickyFolderOfRoot(status) && !pending.isEmpty()))
            return refuse(candidate, "is not root's alone");
        if (S_ISLNK(status.st_mode)) {
            if (++links > maxLinks)
                return refuse(candidate, "leads through too many links");
            QByteArray target(PATH_MAX, '\0');
            const ssize_t length = readlink(candidate.constData(), target.data(), target.size());
            if (length <= 0 || length >= target.size())
                return refuse(candidate, "cannot be read as a link");
            target.truncate(length);
            if (target.startsWith('/'))
                current.clear();
            pending = namesOf(target) + pending;
        } else if (S_ISDIR(status.st_mode)) {
            if (pending.isEmpty())
                return refuse(candidate, "is a folder");
            current = candidate;
        } else if (S_ISREG(status.st_mode) && pending.isEmpty()) {
            if ((status.st_mode & S_IXUSR) == 0)
                return refuse(candidate, "is not executable");
            return candidate;
        } else {
            return refuse(candidate, "is not a folder, a link or a regular file");
        }
    }
    return refuse(path, "names no file");
}

std::optional<QByteArray> findOpenVpn(const QStringList& searchList, QString* why)
{
    for (const QString& entry : searchList) {
        const QByteArray path = entry.toUtf8();
        struct stat status {};
        if (stat(path.constData(), &status) == 0)
            return safeProgramPath(path, why);
    }
    *why = u"no OpenVPN program at "_s + searchList.join(u", "_s);
    return std::nullopt;
}
