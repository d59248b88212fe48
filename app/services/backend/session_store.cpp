#include "session_store.h"

#include "platform/platform.h"
#include "utilities/diagnostics.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// Left in the file's place when the store could not forget a value: no value ever reads so.
const QString signedOutMark = u"signed out"_s;

QString fileNameFor(const QString& key)
{
    QString name = key;
    for (QChar& c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'_' && c != u'.')
            c = u'_';
    }
    return name;
}

QString errnoText(int error = errno)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            return false;
        if (wrote == 0) {
            errno = EIO;
            return false;
        }
        done += wrote;
    }
    return true;
}
} // namespace

SessionStore::SessionStore(QString fallbackDirectory, QObject* parent, QString component)
    : QObject(parent)
    , m_directory(std::move(fallbackDirectory))
    , m_component(std::move(component))
{
}

SessionStore::~SessionStore()
{
    // Set before waking, so that acquireTurn() answers false and a waiting job gives up instead of
    // starting.
    m_closing = true;
    m_turn.wakeAll();
}

QString SessionStore::fallbackPath(const QString& key) const
{
    const QString directory =
        m_directory.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : m_directory;
    return QDir(directory).filePath(fileNameFor(key));
}

// False means the object is closing: the caller must return without touching the store or calling
// releaseTurn().
QCoro::Task<bool> SessionStore::acquireTurn()
{
    if (m_busy) {
        // The job before us hands the turn over directly, so m_busy stays set.
        co_await m_turn.wait();
        co_return !m_closing;
    }
    m_busy = true;
    co_return true;
}

void SessionStore::releaseTurn()
{
    // With jobs waiting, m_busy is left set; were it cleared, a new job could take the turn before
    // the woken one runs, and two would overlap.
    if (m_turn.isEmpty())
        m_busy = false;
    else
        m_turn.wakeOne();
}

QCoro::Task<SecureStoreResult> SessionStore::read(QString key)
{
    QPointer self(this);
    const SecureStoreResult closed{SecureStoreResult::Status::failed, {}, u"the store was closed"_s};
    const SecureStoreResult nothing{SecureStoreResult::Status::notFound, {}, {}};
    if (!co_await acquireTurn())
        co_return closed;
    SecureStore* store = Platform::secureStore();
    const std::optional<QString> kept = readFallback(key);
    if (kept == signedOutMark) {
        // Whatever the store still holds was removed on purpose; try to forget it for good.
        if (store) {
            const SecureStoreResult removed = co_await store->remove(key);
            if (!self)
                co_return closed;
            if (removed.succeeded())
                removeFallback(key);
        }
        releaseTurn();
        co_return nothing;
    }
    SecureStoreResult stored{SecureStoreResult::Status::failed, {}, u"no secure store"_s};
    if (store)
        stored = co_await store->read(key);
    if (!self)
        co_return closed;

    SecureStoreResult result = stored;
    // A file exists only when the store refused the latest write, so it is newer than the store.
    if (kept) {
        result = SecureStoreResult{SecureStoreResult::Status::ok, *kept, {}};
        if (stored.succeeded() && store) {
            const SecureStoreResult moved = co_await store->write(key, *kept);
            if (!self)
                co_return closed;
            if (moved.status == SecureStoreResult::Status::ok) {
                removeFallback(key);
                logLine(m_component, u"the secure store answers again; moved "_s + key +
                                         u" into it and removed the owner-only file"_s);
            }
        }
    } else if (!stored.succeeded()) {
        logLine(m_component, u"could not read "_s + key + u" from the secure store"_s, stored.error);
    }
    releaseTurn();
    co_return result;
}

QCoro::Task<bool> SessionStore::write(QString key, QString value)
{
    QPointer self(this);
    if (!co_await acquireTurn())
        co_return false;
    SecureStore* store = Platform::secureStore();
    SecureStoreResult stored{SecureStoreResult::Status::failed, {}, u"no secure store"_s};
    if (store)
        stored = co_await store->write(key, value);
    if (!self)
        co_return false;
    bool saved = true;
    if (stored.status == SecureStoreResult::Status::ok) {
        if (const std::optional<QString> kept = readFallback(key)) {
            // A file left behind would win over the value just written: an older value would come
            // back, or the mark would hide the new one.
            removeFallback(key);
            if (*kept != signedOutMark)
                logLine(m_component, u"the secure store answers again; removed the owner-only file for "_s + key);
        }
    } else {
        // Replaces whatever the file held, the mark included, so a new sign-in is readable even
        // while the store is failing.
        saved = writeFallback(key, value, stored.error);
    }
    releaseTurn();
    co_return saved;
}

QCoro::Task<> SessionStore::remove(QString key)
{
    QPointer self(this);
    if (!co_await acquireTurn())
        co_return;
    // Done whether or not there is a secure store; without one, this is the whole removal.
    removeFallback(key);
    if (SecureStore* store = Platform::secureStore()) {
        const SecureStoreResult removed = co_await store->remove(key);
        if (!self)
            co_return;
        if (!removed.succeeded()) {
            // The value may still be in the store: the mark keeps the next start from reading it.
            logLine(m_component, u"could not remove "_s + key + u" from the secure store; leaving a signed-out mark"_s,
                    removed.error);
            if (const QString failure = writeFile(key, signedOutMark); !failure.isEmpty())
                logLine(m_component, u"could not leave the signed-out mark at "_s + fallbackPath(key), failure);
        }
    }
    releaseTurn();
}

bool SessionStore::writeFallback(const QString& key, const QString& value, const QString& why)
{
    const QString path = fallbackPath(key);
    const bool existed = readFallback(key).value_or(signedOutMark) != signedOutMark;
    if (const QString failure = writeFile(key, value); !failure.isEmpty()) {
        logLine(m_component,
                u"the secure store did not answer and "_s + path +
                    u" could not be replaced; it keeps what it held, and the next write of "_s + key +
                    u" tries again"_s,
                failure);
        return false;
    }
    if (!existed)
        logLine(m_component,
                u"the secure store did not answer; keeping "_s + key + u" in the owner-only file "_s + path, why);
    return true;
}

QString SessionStore::writeFile(const QString& key, const QString& text)
{
    const QString path = fallbackPath(key);
    const QString directory = QFileInfo(path).absolutePath();
    QDir().mkpath(directory);
    // The new text goes to a file of its own beside the old one and takes its place only once
    // it is on the disk, so a write that fails (a full disk) leaves the old value as it was.
    // mkostemp creates the file exclusively and 0600: owner-only from the first byte, and a
    // link planted at its name is never followed.
    QByteArray temporary = QFile::encodeName(QDir(directory).filePath(u'.' + fileNameFor(key) + u".XXXXXX"_s));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return errnoText();
    const QByteArray bytes = text.toUtf8();
    bool stored = writeAll(fd, bytes) && ::fsync(fd) == 0;
    int failure = errno;
    if (::close(fd) != 0 && stored) {
        stored = false;
        failure = errno;
    }
    if (stored && ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        stored = false;
        failure = errno;
    }
    if (!stored) {
        ::unlink(temporary.constData());
        return errnoText(failure);
    }
    // The rename itself lasts once the folder is on the disk too.
    if (const int folder = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

// Nothing when the file is missing or cannot be opened; an empty file gives an empty string, which
// still counts as a kept value.
std::optional<QString> SessionStore::readFallback(const QString& key) const
{
    QFile file(fallbackPath(key));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

void SessionStore::removeFallback(const QString& key)
{
    QFile::remove(fallbackPath(key));
}
