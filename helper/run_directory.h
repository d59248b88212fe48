#pragma once

// The caller's run directory, <run base>/<uid>: root-owned 0755 folders that only root writes,
// opened once and then used by descriptor, so no name on the way can be swapped afterwards.

#include "invocation.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace RunFiles {
inline constexpr char profile[] = "tunnel.ovpn";
inline constexpr char credentials[] = "tunnel.auth";
inline constexpr char log[] = "tunnel.log";
inline constexpr char pid[] = "tunnel.pid";
inline constexpr char status[] = "tunnel.status";
} // namespace RunFiles

// How the caller, and no other user, reads the daemon's log, PID and status files.
enum class CallerReadAccess {
    privateGroup, // its primary group is named as the user and has no other member: 0640 root:group
    aclEntry,     // else 0600 with an ACL entry user:<uid>:r
};

// The user's primary group is its own: named as the user, with no member but the user, and no
// other user's primary group.
bool hasPrivateGroup(const Caller& caller);

class RunDirectory {
public:
    // Opens <runBase>/<uid>, making what is missing when `create`; none when a folder on the way
    // is not a real root-owned 0755 directory (or, without `create`, is missing: `*missing`).
    static std::optional<RunDirectory> open(const QByteArray& runBase, uid_t uid, bool create, QString* why,
                                            bool* missing = nullptr);

    RunDirectory(RunDirectory&& other) noexcept;
    RunDirectory& operator=(RunDirectory&&) = delete;
    RunDirectory(const RunDirectory&) = delete;
    ~RunDirectory();

    QByteArray path() const { return m_path; }
    QByteArray pathOf(const char* name) const { return m_path + '/' + name; }

    // Waits for the directory's lock and holds it until the object goes, so one verb of a uid
    // runs at a time. OpenVPN's hooks run inside a verb (a stop's down) and must not take it.
    bool lock(QString* why) const;
    // A new root-owned 0600 file with `bytes` in it (any file of that name removed first).
    bool writeSecret(const char* name, const QByteArray& bytes, QString* why) const;
    // A new empty root-owned file that the caller alone reads besides root.
    bool makeCallerReadable(const char* name, const Caller& caller, CallerReadAccess access, QString* why) const;
    // At most `limit` bytes of a regular file; none when it is missing or not a regular file.
    std::optional<QByteArray> read(const char* name, qsizetype limit) const;
    void remove(const char* name) const;
    int descriptor() const { return m_fd; }

private:
    RunDirectory(int fd, QByteArray path);
    int m_fd = -1;
    QByteArray m_path;
};
