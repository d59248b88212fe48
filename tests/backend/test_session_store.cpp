// Where the session lives: the secure store whenever it answers, an owner-only file only
// while it does not.
#include "platform/platform.h"
#include "services/backend/session_store.h"
#include "sticky_secure_store.h"
#include "support/fake_platform.h"
#include "support/file_size_limit.h"
#include "support/log_capture.h"
#include "support/printers.h"
#include "utilities/launch.h"

#include <QCoroTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {
// The key is also the name of the fallback file: init() removes that name from the directory, and
// the directory listings below expect it.
const QString key = u"sb-127-auth-token"_s;
// Ends just before the path, so a test can count these lines without knowing it and then check the
// path separately.
const QString fileLinePrefix =
    u"BackendClient: the secure store did not answer; keeping sb-127-auth-token in the owner-only file "_s;

// The expected result of a successful read. The error text is empty, and comparing whole results
// checks that as well as the value.
SecureStoreResult kept(const QString& value)
{
    return {SecureStoreResult::Status::ok, value, {}};
}
// Means the store answered and had nothing, which is different from a read that failed or timed
// out.
const SecureStoreResult nothingKept{SecureStoreResult::Status::notFound, {}, {}};

// Returns 0 when the file cannot be examined, so a missing file fails a comparison with 0600. The
// mask drops the file type and keeps the permission and special bits. stat follows links, so this
// reports the mode of a link's target.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// A file that cannot be opened reads as empty text, so a missing file and an empty one look alike
// here.
QString contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A store whose jobs take a while, removals longest, and which records the order they end in.
class SlowSecureStore final : public SecureStore {
public:
    // Each job sleeps first and touches the items afterwards, so its effect appears when it ends,
    // not when it is asked for.
    QCoro::Task<SecureStoreResult> read(QString name) override
    {
        co_await QCoro::sleepFor(5ms);
        if (!items.contains(name))
            co_return SecureStoreResult{SecureStoreResult::Status::notFound, {}, {}};
        co_return SecureStoreResult{SecureStoreResult::Status::ok, items.value(name), {}};
    }
    QCoro::Task<SecureStoreResult> write(QString name, QString value) override
    {
        co_await QCoro::sleepFor(5ms);
        items.insert(name, value);
        co_return SecureStoreResult{};
    }
    QCoro::Task<SecureStoreResult> remove(QString name) override
    {
        // Eight times as long as a write. If both ran at once, the write would land after 5 ms and
        // this removal would wipe it at 40 ms.
        co_await QCoro::sleepFor(40ms);
        items.remove(name);
        co_return SecureStoreResult{};
    }
    QMap<QString, QString> items;
};

// Writes to `path` until the disk has no room left.
bool fillUp(const QString& path)
{
    // The filler stays on disk after the return and goes on holding the space until the caller
    // removes it. False means only that it could not be opened.
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    const QByteArray page(4096, 'x');
    // QFile buffers what it is given, so a full disk may show only when the buffer is flushed.
    // Flushing after each page ends the loop at the first one that does not fit.
    while (filler.write(page) == page.size() && filler.flush()) {
    }
    return true;
}

// Hidden and system entries are included so that a leftover temporary file or a dangling link
// shows up. Sorting by name makes the list comparable.
QStringList entriesOf(const QString& directory)
{
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}
} // namespace

Q_DECLARE_METATYPE(SecureStoreResult)

class TestSessionStore : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each data row. The short deadline keeps the cases with a silent
    // store quick, and its 60 ms reappears in an expected error text. The directory is shared by
    // the whole class, so the session file has to go: a leftover would outrank the store in the
    // next read.
    void init()
    {
        Platform::reset();
        Platform::setSecureStoreDeadline(60ms);
        QVERIFY(m_dir.isValid());
        QFile::remove(QDir(m_dir.path()).filePath(key));
    }
    // The registered store and the deadline are global to the platform layer and would otherwise
    // outlast the test.
    void cleanup() { Platform::reset(); }

    void answeringStoreHoldsTheValueAndNoFileExists()
    {
        // Registration takes ownership, so a plain pointer is kept beforehand to look inside the
        // store later. It is usable only while that store stays registered. Other tests here do
        // the same.
        auto owned = std::make_unique<FakeSecureStore>();
        FakeSecureStore* secure = owned.get();
        Platform::registerSecureStore(std::move(owned));
        SessionStore store(m_dir.path());

        QCoro::waitFor(store.write(key, u"{\"access_token\":\"t\"}"_s));
        QCOMPARE(secure->items.value(key), u"{\"access_token\":\"t\"}"_s);
        QVERIFY(!QFile::exists(store.fallbackPath(key)));
        QCOMPARE(QCoro::waitFor(store.read(key)), kept(u"{\"access_token\":\"t\"}"_s));

        QCoro::waitFor(store.remove(key));
        QVERIFY(!secure->items.contains(key));
        // The removal succeeded, so the result is a plain "not found" and no signed-out mark is
        // involved.
        QCOMPARE(QCoro::waitFor(store.read(key)), nothingKept);
    }

    // With no fallback file present, the store's own outcome must come through unchanged. Taking a
    // locked or silent keyring for an empty one would look like being signed out.
    void readTellsAnUnreadableStoreFromAnEmptyOne_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::addColumn<QString>("failure"); // reads fail with it; empty: they do not
        QTest::addColumn<SecureStoreResult>("read");
        QTest::newRow("nothing kept") << true << QString() << nothingKept;
        QTest::newRow("reads fail") << true << u"the keyring is locked"_s
                                    << SecureStoreResult{
                                           SecureStoreResult::Status::failed, {}, u"the keyring is locked"_s};
        QTest::newRow("no answer") << false << QString()
                                   << SecureStoreResult{SecureStoreResult::Status::timedOut,
                                                        {},
                                                        u"the secure store did not answer within 60 ms"_s};
    }

    void readTellsAnUnreadableStoreFromAnEmptyOne()
    {
        QFETCH(bool, answers);
        QFETCH(QString, failure);
        QFETCH(SecureStoreResult, read);
        auto owned = std::make_unique<FakeSecureStore>();
        owned->answers = answers;
        owned->failWith = failure;
        // Confines the failure text to reads. It is empty in the first and last rows, which differ
        // only in whether the store answers.
        owned->failing = FakeSecureStore::reading;
        Platform::registerSecureStore(std::move(owned));
        SessionStore store(m_dir.path());
        QCOMPARE(QCoro::waitFor(store.read(key)), read);
        QVERIFY(!QFile::exists(store.fallbackPath(key)));
    }

    // Two ways of having no store: one never answers and runs into the deadline, the other answers
    // at once with an error. Both must end in the file.
    void silentStoreSendsTheValueToAnOwnerOnlyFileUntilItAnswers_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::addColumn<QString>("failure");
        QTest::newRow("a prompt nobody answers") << false << QString();
        QTest::newRow("no keyring at all") << true << u"The name org.freedesktop.secrets was not provided"_s;
    }

    void silentStoreSendsTheValueToAnOwnerOnlyFileUntilItAnswers()
    {
        QFETCH(bool, answers);
        QFETCH(QString, failure);
        auto owned = std::make_unique<FakeSecureStore>();
        FakeSecureStore* secure = owned.get();
        secure->answers = answers;
        secure->failWith = failure;
        Platform::registerSecureStore(std::move(owned));
        SessionStore store(m_dir.path());
        const QString path = store.fallbackPath(key);
        // Capturing starts before the first write, because that is the one that logs the line.
        LogCapture log;

        QCoro::waitFor(store.write(key, u"first"_s));
        QVERIFY(QFile::exists(path));
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(contentsOf(path), u"first"_s);
        QCoro::waitFor(store.write(key, u"second"_s));
        QCOMPARE(contentsOf(path), u"second"_s);
        QCOMPARE(modeOf(path), mode_t(0600));
        // One line says where the session went, however often it is written there.
        QCOMPARE(log.linesStartingWith(fileLinePrefix).size(), 1);
        QVERIFY(log.linesStartingWith(fileLinePrefix).first().startsWith(fileLinePrefix + path + u" — "_s));
        // The store holds nothing, as the next check confirms, so this value can only have come
        // from the file.
        QCOMPARE(QCoro::waitFor(store.read(key)), kept(u"second"_s));
        QVERIFY(!secure->items.contains(key));

        // The store answers again: the next write goes there and the file disappears.
        secure->answers = true;
        secure->failWith.clear();
        QCoro::waitFor(store.write(key, u"third"_s));
        QCOMPARE(secure->items.value(key), u"third"_s);
        // The file has to go once the store has the value. A file outranks the store on reading,
        // so a leftover "second" would hide "third".
        QVERIFY(!QFile::exists(path));
        QCOMPARE(QCoro::waitFor(store.read(key)), kept(u"third"_s));
    }

    void aLooseFileIsReplacedByAnOwnerOnlyOne()
    {
        auto owned = std::make_unique<FakeSecureStore>();
        owned->failWith = u"locked"_s;
        Platform::registerSecureStore(std::move(owned));
        SessionStore store(m_dir.path());
        const QString path = store.fallbackPath(key);
        {
            // The inner block closes the file, so "old" is on disk before the mode changes.
            QFile loose(path);
            QVERIFY(loose.open(QIODevice::WriteOnly));
            loose.write("old");
        }
        // Set explicitly so the starting mode does not depend on the umask. Writing into this file
        // in place would leave it at 0644, so the 0600 expected below shows that its permissions
        // are not inherited.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);

        QCoro::waitFor(store.write(key, u"new"_s));
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(contentsOf(path), u"new"_s);
    }

    // A write the disk cannot take (a full one, or a file that may not grow) leaves the earlier
    // value in place, and the next write that fits replaces it.
    void aWriteThatFailsKeepsTheEarlierValue_data()
    {
        QTest::addColumn<bool>("tmpfs"); // false: a file size limit on this process
        QTest::newRow("full disk") << true;
        QTest::newRow("file size limit") << false;
    }

    // Keeps a small value, makes the disk refuse a larger one, checks that nothing changed, then
    // lifts the obstacle and writes the larger one again. The store is silent throughout, so every
    // write ends at the file.
    void aWriteThatFailsKeepsTheEarlierValue()
    {
        QFETCH(bool, tmpfs);
        auto owned = std::make_unique<FakeSecureStore>();
        owned->answers = false;
        Platform::registerSecureStore(std::move(owned));
        // A directory of its own can serve as a mount point and can be listed without files from
        // other tests.
        const QString directory = QDir(m_dir.path()).filePath(u"data"_s);
        QVERIFY(QDir().mkpath(directory));
        const QString filler = QDir(m_dir.path()).filePath(u"data/filler"_s);
        if (tmpfs) {
            // Mounting needs privileges a test run may lack, so a refusal skips the row instead of
            // failing it. The 64k give room for sixteen pages of 4096 bytes, few enough to fill at
            // once.
            if (::mount("tmpfs", QFile::encodeName(directory).constData(), "tmpfs", 0, "size=64k,mode=0700") != 0)
                QSKIP(qPrintable(u"cannot mount a tmpfs here: "_s + QString::fromLocal8Bit(std::strerror(errno))));
        }
        // Created only after the mount has succeeded, and it also runs when a check below returns
        // early. The detaching unmount works even if a file is still open, so the temporary
        // directory can be deleted afterwards.
        const auto unmount = qScopeGuard([&] {
            if (tmpfs)
                ::umount2(QFile::encodeName(directory).constData(), MNT_DETACH);
        });
        SessionStore store(directory);
        const QString path = store.fallbackPath(key);
        QVERIFY(QCoro::waitFor(store.write(key, u"earlier"_s)));
        // Larger than what removing the earlier file would free, as a refreshed session can be.
        const QString later(3 * 4096, u'n');
        LogCapture log;
        {
            // The limit must end with this block, before the write that is meant to fit. The
            // optional leaves it unset in the tmpfs row.
            std::optional<FileSizeLimit> limit;
            if (tmpfs)
                QVERIFY(fillUp(filler));
            else
                QVERIFY(limit.emplace(64).active());
            // The caller is told of the failure: write() yields false when neither the store nor
            // the file took the value.
            QVERIFY(!QCoro::waitFor(store.write(key, later)));
        }
        QCOMPARE(contentsOf(path), u"earlier"_s);
        QCOMPARE(modeOf(path), mode_t(0600));
        // Nothing but the session file, and the filler where there is one, may remain: a
        // half-written temporary file would show up here.
        const QStringList left = tmpfs ? QStringList{u"filler"_s, key} : QStringList{key};
        QCOMPARE(entriesOf(directory), left);
        QCOMPARE(log.linesStartingWith(u"BackendClient: the secure store did not answer and "_s + path +
                                       u" could not be replaced; it keeps what it held, and the next write of "
                                       u"sb-127-auth-token tries again — "_s)
                     .size(),
                 1);
        // The failed attempt left no mark of its own, so the earlier session can still be read.
        QCOMPARE(QCoro::waitFor(store.read(key)), kept(u"earlier"_s));

        // Frees the space in the tmpfs row and does nothing in the other, where no filler was
        // made.
        QFile::remove(filler);
        QVERIFY(QCoro::waitFor(store.write(key, later)));
        QCOMPARE(contentsOf(path), later);
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(entriesOf(directory), QStringList{key});
    }

    // The file at the session's name is replaced, never written through: a link planted there
    // leaves its target alone.
    void aPlantedLinkIsReplacedNotFollowed()
    {
        auto owned = std::make_unique<FakeSecureStore>();
        owned->answers = false;
        Platform::registerSecureStore(std::move(owned));
        SessionStore store(m_dir.path());
        const QString path = store.fallbackPath(key);
        const QString target = QDir(m_dir.path()).filePath(u"elsewhere"_s);
        {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("untouched");
        }
        QVERIFY(QFile::link(target, path));
        // init() removes only the session file, so the target has to be cleared away here.
        const auto unlink = qScopeGuard([&] { QFile::remove(target); });

        QVERIFY(QCoro::waitFor(store.write(key, u"session"_s)));
        // Checked on the path itself, because the mode and contents helpers follow links and could
        // report on the target instead.
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(contentsOf(path), u"session"_s);
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(contentsOf(target), u"untouched"_s);
    }

    // The file is written only while the store does not answer, so when both hold a value the
    // file's is the later one. A single read returns it, copies it into the store and deletes the
    // file.
    void aFileFromAnEarlierRunWinsAndMovesIntoTheStore()
    {
        auto owned = std::make_unique<FakeSecureStore>();
        FakeSecureStore* secure = owned.get();
        secure->items.insert(key, u"older"_s);
        Platform::registerSecureStore(std::move(owned));
        SessionStore store(m_dir.path());
        const QString path = store.fallbackPath(key);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("newer");
        }

        QCOMPARE(QCoro::waitFor(store.read(key)), kept(u"newer"_s));
        QCOMPARE(secure->items.value(key), u"newer"_s);
        QVERIFY(!QFile::exists(path));
    }

    void removeClearsTheFileEvenWhenTheStoreIsSilent()
    {
        auto owned = std::make_unique<FakeSecureStore>();
        owned->answers = false;
        Platform::registerSecureStore(std::move(owned));
        SessionStore store(m_dir.path());
        QCoro::waitFor(store.write(key, u"session"_s));
        QVERIFY(QFile::exists(store.fallbackPath(key)));

        QCoro::waitFor(store.remove(key));
        // The session text is gone; what stands in its place only says it was removed.
        QCOMPARE(contentsOf(store.fallbackPath(key)), u"signed out"_s);
        // A silent store without a file would give a time-out here. The mark turns that into a
        // definite "nothing kept".
        QCOMPARE(QCoro::waitFor(store.read(key)), nothingKept);
    }

    void signOutSticksWhenTheStoreCannotForget_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("removal fails") << false;
        QTest::newRow("removal never answers") << true;
    }

    // The first part leaves a mark behind a removal that failed, the second reads it as later
    // starts would, and the last two show what clears it. The keyring holds a session nearly
    // throughout, so only the mark keeps the user signed out.
    void signOutSticksWhenTheStoreCannotForget()
    {
        QFETCH(bool, silent);
        auto owned = std::make_unique<StickyStore>();
        StickyStore* secure = owned.get();
        secure->silent = silent;
        Platform::registerSecureStore(std::move(owned));
        QString path;
        {
            // Each block has its own SessionStore, as a new start would. What carries over is the
            // file and the registered store, not anything the object remembers.
            SessionStore store(m_dir.path());
            path = store.fallbackPath(key);
            QCoro::waitFor(store.write(key, u"session"_s));
            LogCapture log;
            QCoro::waitFor(store.remove(key));
            QCOMPARE(log.linesStartingWith(u"BackendClient: could not remove sb-127-auth-token from the secure store; "
                                           u"leaving a signed-out mark — "_s)
                         .size(),
                     1);
        }
        // The keyring still holds the session; the mark in the file's place outweighs it.
        QCOMPARE(secure->items.value(key), u"session"_s);
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(contentsOf(path), u"signed out"_s);

        // The next start: nobody is signed in, and reading again does not lift the mark.
        for (int start = 0; start < 2; ++start) {
            SessionStore store(m_dir.path());
            QCOMPARE(QCoro::waitFor(store.read(key)), nothingKept);
            QVERIFY(QFile::exists(path));
        }

        // A removal that succeeds clears it (a read retries the removal)...
        secure->removes = true;
        {
            SessionStore store(m_dir.path());
            // The result is the same as before, but this time the retried removal works, so the
            // old session leaves the keyring and the mark goes with it.
            QCOMPARE(QCoro::waitFor(store.read(key)), nothingKept);
            QVERIFY(!QFile::exists(path));
            QVERIFY(!secure->items.contains(key));
        }
        // ... and so does the next write.
        secure->removes = false;
        {
            SessionStore store(m_dir.path());
            // Sets the scene again: a stored session whose removal fails, leaving a mark. The
            // write that follows must replace the value and lift the mark, or the new sign-in
            // would read as signed out.
            QCoro::waitFor(store.write(key, u"again"_s));
            QCoro::waitFor(store.remove(key));
            QCOMPARE(contentsOf(path), u"signed out"_s);
            QCoro::waitFor(store.write(key, u"signed in anew"_s));
            QVERIFY(!QFile::exists(path));
            QCOMPARE(QCoro::waitFor(store.read(key)), kept(u"signed in anew"_s));
        }
    }

    void jobsEndInTheOrderTheyWereAskedFor()
    {
        auto owned = std::make_unique<SlowSecureStore>();
        SlowSecureStore* secure = owned.get();
        secure->items.insert(key, u"old"_s);
        // Replaces the 60 ms from init(), which a 40 ms removal could overrun on a busy machine. A
        // time-out would send the jobs down the fallback path and hide their order.
        Platform::setSecureStoreDeadline(1s);
        Platform::registerSecureStore(std::move(owned));
        SessionStore store(m_dir.path());

        // A sign-out's slow removal must not wipe the sign-in that follows it.
        bool removed = false;
        bool written = false;
        // launch() does not wait for the end, so the write below is asked for while this removal
        // is still running. The pointers are passed as parameters because a coroutine keeps those
        // in its frame, whereas captures would die with the temporary lambda.
        launch([](SessionStore* s, bool* done) -> QCoro::Task<> {
            co_await s->remove(key);
            *done = true;
        }(&store, &removed));
        launch([](SessionStore* s, bool* done) -> QCoro::Task<> {
            co_await s->write(key, u"new"_s);
            *done = true;
        }(&store, &written));
        // Keeps the event loop turning, which the sleeping jobs need to finish, and gives up after
        // a while if one never does.
        QTRY_VERIFY(removed && written);
        // Holds only if the write waited its turn. Had the two overlapped, the removal would have
        // ended last and the key would be missing.
        QCOMPARE(secure->items.value(key), u"new"_s);
    }

private:
    QTemporaryDir m_dir;
};

// The core application supplies the event loop that the timers and the waits on coroutines run on,
// without needing a display.
QTEST_GUILESS_MAIN(TestSessionStore)
#include "test_session_store.moc"
