/*
 * Keeps a per-uid folder open by descriptor and makes, reads and removes files relative to it.
 * RunDirectory::open checks the run base, then the uid's folder below it through the base's
 * descriptor, and the object owns the second descriptor until it is destroyed. The lock lives on
 * that same descriptor, so closing it also ends the lock. New files replace old ones by removal
 * and exclusive creation, and a file that could not be finished is removed again. hasPrivateGroup
 * tells whether the group mode bits are enough to let one user read, or an ACL entry is needed.
 */
#include "run_directory.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
constexpr mode_t directoryMode = 0755;

// Opens `name` in `parent` (or the absolute `name` when parent is AT_FDCWD) as a real directory,
// root-owned with mode 0755, making it first when asked.
int openSafeDirectory(int parent, const QByteArray& name, bool create, QString* why, bool* missing)
{
    // A failed mkdirat is not an error here: the folder usually exists already, and the open and
    // checks below judge an old folder and a new one alike.
    if (create && mkdirat(parent, name.constData(), directoryMode) == 0) {
        // The umask (077) took the other bits: give them back on what was just made.
        const int made = openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (made < 0 || fchown(made, 0, 0) != 0 || fchmod(made, directoryMode) != 0) {
            if (made >= 0)
                close(made);
            *why = u"the run directory %1 could not be made"_s.arg(QString::fromUtf8(name));
            return -1;
        }
        close(made);
    }
    const int fd = openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status {};
    if (fd < 0) {
        // errno must be read before any other call can change it. Only a name that does not exist
        // counts as missing; a link or a plain file in its place is just a failure.
        if (errno == ENOENT && missing)
            *missing = true;
        *why = u"the run directory %1 is missing or not a real directory"_s.arg(QString::fromUtf8(name));
        return -1;
    }
    // The mask 07777 takes in the set-id and sticky bits, so 02755 is refused as well as 0775. An
    // existing folder with another mode is refused, not repaired.
    if (fstat(fd, &status) != 0 || status.st_uid != 0 || (status.st_mode & 07777) != directoryMode) {
        close(fd);
        *why = u"the run directory %1 is not root's with mode 0755"_s.arg(QString::fromUtf8(name));
        return -1;
    }
    return fd;
}

// An access ACL of the file's owner (rw), the one user (r) and nobody else.
bool grantUserRead(int fd, uid_t uid)
{
    struct Acl {
        posix_acl_xattr_header header;
        posix_acl_xattr_entry entries[5];
    } acl{};
    acl.header.a_version = POSIX_ACL_XATTR_VERSION;
    // The kernel wants the entries in this order of tags, and a mask as soon as a named user
    // appears. The mask caps that user's rights, so it must hold the read bit; it also shows as
    // the group bits, and the mode then reads 0640 though the owning group gets nothing.
    const posix_acl_xattr_entry entries[] = {
        {ACL_USER_OBJ, ACL_READ | ACL_WRITE, __u32(ACL_UNDEFINED_ID)},
        {ACL_USER, ACL_READ, uid},
        {ACL_GROUP_OBJ, 0, __u32(ACL_UNDEFINED_ID)},
        {ACL_MASK, ACL_READ, __u32(ACL_UNDEFINED_ID)},
        {ACL_OTHER, 0, __u32(ACL_UNDEFINED_ID)},
    };
    std::copy(std::begin(entries), std::end(entries), acl.entries);
    return fsetxattr(fd, "system.posix_acl_access", &acl, sizeof acl, 0) == 0;
}
} // namespace

bool hasPrivateGroup(const Caller& caller)
{
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(65536);
    // A failed lookup, or a group too large for the buffer, counts as not private, which is the
    // stricter answer.
    if (getgrgid_r(caller.primaryGroup, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return false;
    if (caller.name != entry.gr_name)
        return false;
    for (char** member = entry.gr_mem; *member != nullptr; ++member) {
        if (caller.name != *member)
            return false;
    }
    // One process, run once: the non-reentrant walk over the database is safe here.
    bool shared = false;
    setpwent();
    // The member list does not name users who have the group as their primary one, so only the
    // passwd entries reveal them. Comparing uids lets a second name for the same uid pass.
    while (const passwd* user = getpwent()) {
        if (user->pw_gid == caller.primaryGroup && user->pw_uid != caller.uid)
            shared = true;
    }
    endpwent();
    return !shared;
}

RunDirectory::RunDirectory(int fd, QByteArray path)
    : m_fd(fd)
    , m_path(std::move(path))
{
}

// The source is left with -1, so its destructor closes nothing and the descriptor, with any lock
// on it, has one owner.
RunDirectory::RunDirectory(RunDirectory&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_path(std::move(other.m_path))
{
}

RunDirectory::~RunDirectory()
{
    if (m_fd >= 0)
        close(m_fd);
}

std::optional<RunDirectory> RunDirectory::open(const QByteArray& runBase, uid_t uid, bool create, QString* why,
                                               bool* missing)
{
    const int base = openSafeDirectory(AT_FDCWD, runBase, create, why, missing);
    if (base < 0)
        return std::nullopt;
    const QByteArray name = QByteArray::number(uid);
    const int own = openSafeDirectory(base, name, create, why, missing);
    close(base);
    if (own < 0)
        return std::nullopt;
    return RunDirectory(own, runBase + '/' + name);
}

bool RunDirectory::lock(QString* why) const
{
    while (flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            *why = u"%1 could not be locked"_s.arg(QString::fromUtf8(m_path));
            return false;
        }
    }
    return true;
}

bool RunDirectory::writeSecret(const char* name, const QByteArray& bytes, QString* why) const
{
    // Removing first lets O_EXCL succeed and gives the secret a new inode: a descriptor still open
    // on the old file does not see the new bytes.
    remove(name);
    const int fd = openat(m_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    // write may take only part of the bytes, so the loop goes on from `at`. A result of 0 ends it
    // as a failure, and empty `bytes` leave an empty file and succeed.
    for (qsizetype at = 0; written && at < bytes.size();) {
        const ssize_t put = write(fd, bytes.constData() + at, size_t(bytes.size() - at));
        if (put < 0 && errno == EINTR)
            continue;
        written = put > 0;
        at += put;
    }
    if (fd >= 0 && close(fd) != 0)
        written = false;
    if (!written) {
        remove(name);
        *why = u"%1 could not be written"_s.arg(QString::fromUtf8(pathOf(name)));
    }
    return written;
}

bool RunDirectory::makeCallerReadable(const char* name, const Caller& caller, CallerReadAccess access,
                                      QString* why) const
{
    remove(name);
    const int fd = openat(m_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool made = fd >= 0;
    // The group is changed before the mode is widened, so the read bit never applies to the group
    // the file was created with.
    if (made && access == CallerReadAccess::privateGroup)
        made = fchown(fd, 0, caller.primaryGroup) == 0 && fchmod(fd, 0640) == 0;
    else if (made)
        made = fchown(fd, 0, 0) == 0 && grantUserRead(fd, caller.uid);
    if (fd >= 0)
        close(fd);
    if (!made) {
        remove(name);
        *why = u"%1 could not be made readable for uid %2 alone"_s.arg(QString::fromUtf8(pathOf(name))).arg(caller.uid);
    }
    return made;
}

std::optional<QByteArray> RunDirectory::read(const char* name, qsizetype limit) const
{
    // O_NONBLOCK keeps the open from hanging on a FIFO of that name; fstat then turns away
    // whatever is not a regular file.
    const int fd = openat(m_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return std::nullopt;
    }
    QByteArray bytes(limit, '\0');
    qsizetype at = 0;
    while (at < limit) {
        const ssize_t got = ::read(fd, bytes.data() + at, size_t(limit - at));
        if (got < 0 && errno == EINTR)
            continue;
        // A read error ends the loop like the end of the file, so the result may be short; a
        // longer file is cut at `limit` without notice.
        if (got <= 0)
            break;
        at += got;
    }
    close(fd);
    bytes.truncate(at);
    return bytes;
}

void RunDirectory::remove(const char* name) const
{
    unlinkat(m_fd, name, 0);
}
