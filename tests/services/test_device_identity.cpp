// The device identity: the host's answer, the Mac's hardware UUID through a stand-in ioreg,
// the secure store and its owner-only file, the per-run fallback (a store that cannot be read
// keeps its id), shared first resolutions, and the Linux host's answer from a machine-id file.
#include "machine_id_host_channel.h"
#include "platform/platform.h"
#include "qprocess_runner.h"
#include "services/device_identity.h"
#include "support/fake_platform.h"
#include "support/log_capture.h"
#include "support/task_helpers.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Kept in the upper case ioreg prints, because the hash below is taken over exactly these bytes
// and helpers() checks that lower case gives another id.
const QString macUuid = u"4C4C4544-0042-3010-8051-B7C04F4E3132"_s;
// SHA-256 of macUuid's bytes, first 32 hex digits (worked out independently).
const QString macUuidHash = u"d3d57e7d0f5596e8fd62c247322377bd"_s;
// Written to the machine-id file with a newline after it, while machineIdHash covers the 32 digits
// alone, so the host has to drop the newline before keying.
const QByteArray machineId = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
// HMAC-SHA256 of machineId under the application key, first 32 hex digits.
const QString machineIdHash = u"0e0786bb52b667af801d3acbdb956409"_s;
// Anchored at both ends and lower case only: the third group starts with the version digit 4 and
// the fourth with 8, 9, a or b. An upper-case id or one with surrounding blanks does not match.
const QRegularExpression uuidV4(u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_s);

// Answers one fixed result, after `delay` when one is set, and records the calls.
class FakeHostChannel final : public HostChannel {
public:
    // The call is recorded before any waiting, so the size of `calls` counts the invocations that
    // have started, including one still held by `delay`. The tests on shared resolutions rely on
    // that.
    QCoro::Task<HostChannelResult> invoke(QString channel, QString method, QVariant arguments) override
    {
        Q_UNUSED(arguments)
        calls.append(channel + u' ' + method);
        // With no delay the coroutine never suspends and its answer is ready at once. With one,
        // control returns to the event loop, which gives a second resolution the chance to start.
        if (delay > 0ms)
            co_await QCoro::sleepFor(delay);
        co_return answer;
    }
    // The default is a host without a handler, which sends the provider on to ioreg or the store.
    // Tests about the host itself replace it before they resolve.
    HostChannelResult answer{HostChannelResult::Status::missingHandler, {}, u"no handler"_s};
    std::chrono::milliseconds delay{0};
    QStringList calls;
};

// Runs a script standing in for ioreg: it records its arguments and prints `output`.
QString writeStandIn(const QTemporaryDir& dir, const QByteArray& output, int exitCode = 0)
{
    const QString path = dir.filePath(u"ioreg"_s);
    QFile script(path);
    // A file that cannot be opened gives an empty path, the same value macOptions() uses for no
    // ioreg at all.
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    // The quoted 'END' stops the shell from expanding anything in `output`, so it must only avoid
    // a line that reads END. The arguments go one per line to a file beside the script,
    // `ioreg.args`. The output is printed even when the exit code is not 0, so a test can pair a
    // good answer with a failed run.
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\ncat <<'END'\n" + output + "\nEND\nexit " +
                 QByteArray::number(exitCode) + "\n");
    // Closed before anyone runs it: the text has to be flushed, and Linux refuses to execute a
    // file that is still open for writing.
    script.close();
    // A newly created file has no execute bit, and without it the process runner could not start
    // the script.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Places the UUID between other properties of the same shape, so the parser has to find its key
// and cannot take the first quoted value it meets.
QByteArray ioregOutput(const QString& uuid)
{
    return "+-o MacBookPro18,3  <class IOPlatformExpertDevice, id 0x100000218, registered>\n"
           "    {\n"
           "      \"IOPlatformSerialNumber\" = \"C02XXXXXXXXX\"\n"
           "      \"IOPlatformUUID\" = \"" +
           uuid.toUtf8() +
           "\"\n"
           "      \"IOPolledInterface\" = \"AppleARMPMUPowerSource is not serializable\"\n"
           "    }";
}

DeviceIdentity resolveNow(DeviceIdentityProvider& provider)
{
    return QCoro::waitFor(provider.resolve());
}

// The text of the DeviceIdentityError a resolution raised; empty when it raised none.
// (QCoro::waitFor never returns from a task that raises, so the failure is caught here.)
QCoro::Task<QString> failureOf(DeviceIdentityProvider* provider)
{
    try {
        // The identity is dropped on purpose: awaiting the task is what raises its stored error
        // again inside this coroutine, where it can be caught.
        co_await provider->resolve();
    } catch (const DeviceIdentityError& error) {
        co_return QString::fromUtf8(error.what());
    }
    co_return QString();
}
} // namespace

class TestDeviceIdentity : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir;
    // Not owned: Platform holds the object. init() sets both pointers again for each test, and
    // they must not be used once cleanup() has reset Platform or a test has registered a
    // replacement.
    FakeHostChannel* host = nullptr;
    FakeSecureStore* store = nullptr;

    // Fields in order: name, type, path of ioreg, fallback directory. Calling it without a path
    // leaves ioreg out, so resolution goes from the host to the store.
    DeviceIdentityProvider::Options macOptions(const QString& ioregPath = {}) const
    {
        return {u"Mac"_s, u"macos"_s, ioregPath, dir.filePath(u"fallback"_s)};
    }

private slots:
    void init()
    {
        QVERIFY(dir.isValid());
        auto channel = std::make_unique<FakeHostChannel>();
        // The plain pointer has to be taken before the move, which leaves `channel` null. The
        // store below is handled the same way.
        host = channel.get();
        Platform::registerHostChannel(std::move(channel));
        auto secure = std::make_unique<FakeSecureStore>();
        store = secure.get();
        Platform::registerSecureStore(std::move(secure));
        Platform::registerProcessRunner(std::make_unique<QProcessRunner>());
    }

    void cleanup()
    {
        Platform::reset();
        // The temporary directory is made once, with the object, so it is emptied and then created
        // again under the same path. A fallback file left behind would otherwise be read by a
        // later test whose store fails, and give "secure-storage" where a new id is expected.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
    }

    void helpers()
    {
        QCOMPARE(hashDeviceId(macUuid), macUuidHash);
        // The text is hashed as it stands: case matters.
        QVERIFY(hashDeviceId(macUuid.toLower()) != macUuidHash);
        // Kept in a variable so that a mismatch can print the id, and so that a second call can be
        // compared with it.
        const QString first = generateUuidV4();
        QVERIFY2(uuidV4.match(first).hasMatch(), qPrintable(first));
        QVERIFY(generateUuidV4() != first);
    }

    void textForm_data()
    {
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<QString>("text");
        QTest::newRow("32 digits") << macUuidHash << u"DeviceIdentity(macos, source=hardware-uuid, id=d3d57e7d…)"_s;
        // The limit lies at eight characters: an id of eight is shown whole, and from nine on the
        // first eight are followed by an ellipsis, so "abcdefghi" becomes "abcdefgh…".
        QTest::newRow("8 characters") << u"abcdefgh"_s << u"DeviceIdentity(macos, source=hardware-uuid, id=abcdefgh)"_s;
        QTest::newRow("9 characters") << u"abcdefghi"_s
                                      << u"DeviceIdentity(macos, source=hardware-uuid, id=abcdefgh…)"_s;
    }
    void textForm()
    {
        QFETCH(QString, deviceId);
        QFETCH(QString, text);
        // The outer parentheses are needed: the preprocessor would take the commas inside the
        // braces as separators between macro arguments.
        QCOMPARE((DeviceIdentity{deviceId, u"Mac"_s, u"macos"_s, u"hardware-uuid"_s}.toString()), text);
    }

    void ioregOutputParsing_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("uuid"); // empty: none
        QTest::newRow("as printed") << QString::fromUtf8(ioregOutput(macUuid)) << macUuid;
        QTest::newRow("no blanks") << u"\"IOPlatformUUID\"=\"ABC\""_s << u"ABC"_s;
        // Blanks are accepted on both sides of the equals sign, and those inside the quotes are
        // trimmed off the value.
        QTest::newRow("tabs and blanks inside") << u"\"IOPlatformUUID\"\t =\t\" ABC \""_s << u"ABC"_s;
        QTest::newRow("first of two") << u"\"IOPlatformUUID\" = \"A\"\n\"IOPlatformUUID\" = \"B\""_s << u"A"_s;
        QTest::newRow("empty value") << u"\"IOPlatformUUID\" = \"\""_s << QString();
        // A value that is empty after trimming counts as no UUID. Otherwise every Mac with such an
        // answer would share the hash of an empty text.
        QTest::newRow("blank value") << u"\"IOPlatformUUID\" = \"   \""_s << QString();
        QTest::newRow("key unquoted") << u"IOPlatformUUID = \"ABC\""_s << QString();
        QTest::newRow("other key") << u"\"IOPlatformSerialNumber\" = \"ABC\""_s << QString();
    }
    void ioregOutputParsing()
    {
        QFETCH(QString, output);
        QFETCH(QString, uuid);
        // value_or() folds "no value" into an empty text, so the rows that expect nothing can use
        // an empty QString.
        QCOMPARE(parseIoregPlatformUuid(output).value_or(QString()), uuid);
    }

    // The same Mac gives the same id on every run, and the store is never touched.
    void hardwareUuidIsStableAndSkipsTheStore()
    {
        const QString ioreg = writeStandIn(dir, ioregOutput(macUuid));
        DeviceIdentity first;
        {
            DeviceIdentityProvider provider(macOptions(ioreg));
            first = resolveNow(provider);
        }
        DeviceIdentityProvider secondRun(macOptions(ioreg));
        const DeviceIdentity second = resolveNow(secondRun);
        QCOMPARE(first.deviceId, macUuidHash);
        QCOMPARE(second.deviceId, first.deviceId);
        QCOMPARE(first.source, u"hardware-uuid"_s);
        QCOMPARE(first.name, u"Mac"_s);
        QCOMPARE(first.type, u"macos"_s);
        QCOMPARE(store->jobs, 0);
        QCOMPARE(host->calls, (QStringList{u"com.tolvarin.vpn/device_identity getDeviceId"_s,
                                           u"com.tolvarin.vpn/device_identity getDeviceId"_s}));
        QFile args(ioreg + u".args"_s);
        QVERIFY(args.open(QIODevice::ReadOnly));
        QCOMPARE(args.readAll(), QByteArray("-rd1\n-c\nIOPlatformExpertDevice\n"));
        // Held for the run: later calls ask nobody, and every one gets the id (a held value
        // handed out by moving would leave the third caller an empty id).
        for (int call = 0; call < 3; ++call)
            QCOMPARE(resolveNow(secondRun).deviceId, first.deviceId);
        QCOMPARE(host->calls.size(), 2);
    }

    // Every way ioreg can fail moves on to the store.
    void ioregFailuresMoveOn_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("present");
        // The output holds a good UUID, yet a failed exit status is enough to have it ignored.
        QTest::newRow("exit status 1") << ioregOutput(macUuid) << 1 << true;
        QTest::newRow("no uuid") << QByteArray("+-o Root") << 0 << true;
        // The bytes ff and fe occur nowhere in valid UTF-8, so the value between the quotes cannot
        // be read as text.
        QTest::newRow("not text") << QByteArray("\"IOPlatformUUID\" = \"\xff\xfe\"") << 0 << true;
        QTest::newRow("not installed") << QByteArray() << 0 << false;
    }
    void ioregFailuresMoveOn()
    {
        QFETCH(QByteArray, output);
        QFETCH(int, exitCode);
        QFETCH(bool, present);
        // The directory `missing` is never created, so starting the process itself fails, unlike
        // the other rows, where a script runs.
        const QString ioreg = present ? writeStandIn(dir, output, exitCode) : dir.filePath(u"missing/ioreg"_s);
        DeviceIdentityProvider provider(macOptions(ioreg));
        const DeviceIdentity identity = resolveNow(provider);
        // "(new)" shows that the store was empty and the id was made now; the UUID form shows that
        // it is not a hash of the hardware UUID.
        QCOMPARE(identity.source, u"secure-storage (new)"_s);
        QVERIFY(uuidV4.match(identity.deviceId).hasMatch());
    }

    // Without ioreg and with an empty store: stored on the first run, read on the next.
    void storedIdLastsAcrossRuns()
    {
        DeviceIdentity first;
        {
            DeviceIdentityProvider provider(macOptions());
            first = resolveNow(provider);
        }
        QCOMPARE(first.source, u"secure-storage (new)"_s);
        QVERIFY2(uuidV4.match(first.deviceId).hasMatch(), qPrintable(first.deviceId));
        // The stored text is the id itself, with nothing added, under the key the next run reads.
        QCOMPARE(store->items.value(DeviceIdentityProvider::storageKey), first.deviceId);

        DeviceIdentityProvider secondRun(macOptions());
        const DeviceIdentity second = resolveNow(secondRun);
        // The source loses its "(new)" because the id was found this time, not made.
        QCOMPARE(second.source, u"secure-storage"_s);
        QCOMPARE(second.deviceId, first.deviceId);
    }

    void storedValues_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("deviceId"); // empty: a new one
        // Stored text is trimmed before use, so "  kept-id \n" gives kept-id.
        QTest::newRow("surrounding blanks") << u"  kept-id \n"_s << u"secure-storage"_s << u"kept-id"_s;
        QTest::newRow("blank value") << u" \t"_s << u"secure-storage (new)"_s << QString();
    }
    void storedValues()
    {
        QFETCH(QString, stored);
        QFETCH(QString, source);
        QFETCH(QString, deviceId);
        store->items.insert(DeviceIdentityProvider::storageKey, stored);
        DeviceIdentityProvider provider(macOptions());
        const DeviceIdentity identity = resolveNow(provider);
        QCOMPARE(identity.source, source);
        // An empty expected id marks the row whose stored value is blank. A new id must then be
        // made and must replace the blank value, or each later run would make another one.
        if (deviceId.isEmpty()) {
            QVERIFY(uuidV4.match(identity.deviceId).hasMatch());
            QCOMPARE(store->items.value(DeviceIdentityProvider::storageKey), identity.deviceId);
        } else {
            QCOMPARE(identity.deviceId, deviceId);
        }
    }

    void hostAnswers_data()
    {
        // The status travels as an int and is cast back to the enum in hostAnswers().
        QTest::addColumn<int>("status");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("deviceId"); // empty: not the host's
        QTest::newRow("text, trimmed") << int(HostChannelResult::Status::ok) << QVariant(u"  host-id \n"_s)
                                       << u"native"_s << u"host-id"_s;
        QTest::newRow("blank text") << int(HostChannelResult::Status::ok) << QVariant(u"  "_s)
                                    << u"secure-storage (new)"_s << QString();
        QTest::newRow("nothing") << int(HostChannelResult::Status::ok) << QVariant() << u"secure-storage (new)"_s
                                 << QString();
        // A number is not turned into the text "42"; any answer that is not text counts as no
        // answer.
        QTest::newRow("not a text") << int(HostChannelResult::Status::ok) << QVariant(42) << u"secure-storage (new)"_s
                                    << QString();
        // This status moves on to the store, unlike otherError, which otherHostErrorRaises() shows
        // reaching the caller.
        QTest::newRow("platform error") << int(HostChannelResult::Status::platformError) << QVariant()
                                        << u"secure-storage (new)"_s << QString();
    }
    void hostAnswers()
    {
        QFETCH(int, status);
        QFETCH(QVariant, value);
        QFETCH(QString, source);
        QFETCH(QString, deviceId);
        host->answer = {HostChannelResult::Status(status), value, {}};
        DeviceIdentityProvider provider(macOptions());
        const DeviceIdentity identity = resolveNow(provider);
        QCOMPARE(identity.source, source);
        if (!deviceId.isEmpty())
            QCOMPARE(identity.deviceId, deviceId);
    }

    // Any other host failure reaches the caller, and nothing is held: the next call tries again.
    void otherHostErrorRaises()
    {
        host->answer = {HostChannelResult::Status::otherError, {}, u"bad arguments"_s};
        DeviceIdentityProvider provider(macOptions());
        QCOMPARE(QCoro::waitFor(failureOf(&provider)), u"the host could not give the device id: bad arguments"_s);
        // The error ends the resolution before the store is asked, so no id is made or written
        // behind the caller's back.
        QCOMPARE(store->jobs, 0);
        host->answer = {HostChannelResult::Status::ok, u"host-id"_s, {}};
        // The same provider succeeds once the host answers, so the earlier failure was not kept as
        // its result.
        QCOMPARE(resolveNow(provider).deviceId, u"host-id"_s);
    }

    // Two first calls that start together share one resolution: one id, stored once.
    void concurrentFirstCallsShareOneResolution()
    {
        host->delay = 20ms; // the second call starts while the first waits for the host
        DeviceIdentityProvider provider(macOptions());
        std::optional<DeviceIdentity> first;
        std::optional<DeviceIdentity> second;
        collectInto(provider.resolve(), &first);
        collectInto(provider.resolve(), &second);
        QTRY_VERIFY(first && second);
        QCOMPARE(first->source, u"secure-storage (new)"_s);
        QCOMPARE(second->deviceId, first->deviceId);
        QCOMPARE(resolveNow(provider).deviceId, first->deviceId);
        QCOMPARE(resolveNow(provider).deviceId, first->deviceId);
        QCOMPARE(host->calls.size(), 1);
        QCOMPARE(store->jobs, 2); // one read, one write
        QCOMPARE(store->items.value(DeviceIdentityProvider::storageKey), first->deviceId);
    }

    void concurrentCallsShareAFailure()
    {
        DeviceIdentityProvider provider(macOptions());
        host->answer = {HostChannelResult::Status::otherError, {}, u"broken host"_s};
        host->delay = 20ms; // the second call starts while the first waits for the host
        std::optional<QString> first;
        std::optional<QString> second;
        collectInto(failureOf(&provider), &first);
        collectInto(failureOf(&provider), &second);
        QTRY_VERIFY(first && second);
        QCOMPARE(*first, u"the host could not give the device id: broken host"_s);
        QCOMPARE(*second, *first);
        // A second resolution of its own would have been recorded as a second call, because the
        // fake host records before it waits.
        QCOMPARE(host->calls.size(), 1);
    }

    // The store holds nothing and refuses the new id: it goes to the owner-only file and lasts
    // across runs.
    void refusedWriteKeepsTheIdInAnOwnerOnlyFile()
    {
        store->failWith = u"no keyring"_s;
        store->failing = FakeSecureStore::writing;
        DeviceIdentity first;
        {
            DeviceIdentityProvider provider(macOptions());
            first = resolveNow(provider);
        }
        QCOMPARE(first.source, u"secure-storage (new)"_s);
        QFile file(QDir(dir.filePath(u"fallback"_s)).filePath(DeviceIdentityProvider::storageKey));
        QVERIFY(file.exists());
        QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                       QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), first.deviceId);

        DeviceIdentityProvider secondRun(macOptions());
        const DeviceIdentity second = resolveNow(secondRun);
        QCOMPARE(second.source, u"secure-storage"_s);
        QCOMPARE(second.deviceId, first.deviceId);
    }

    void unreadableStoreKeepsItsId_data()
    {
        QTest::addColumn<int>("failing"); // the jobs that fail; 0: the store does not answer at all
        QTest::addColumn<QString>("error");
        QTest::newRow("reads fail, writes work") << int(FakeSecureStore::reading) << u"the keyring is locked"_s;
        QTest::newRow("every job fails") << int(FakeSecureStore::reading | FakeSecureStore::writing |
                                                FakeSecureStore::removing)
                                         << u"the keyring is locked"_s;
        QTest::newRow("no answer") << 0 << u"the secure store did not answer within 100 ms"_s;
    }

    // A read that fails is not an empty store: the run gets an id of its own and the store, and
    // the owner-only file, are left alone, so the kept id is there again once the store answers.
    void unreadableStoreKeepsItsId()
    {
        QFETCH(int, failing);
        QFETCH(QString, error);
        Platform::setSecureStoreDeadline(100ms);
        auto owned = std::make_unique<FakeSecureStore>();
        FakeSecureStore* keyring = owned.get();
        Platform::registerSecureStore(std::move(owned));
        const QString kept = u"kept-device-id"_s;
        keyring->items.insert(DeviceIdentityProvider::storageKey, kept);
        keyring->answers = failing != 0;
        keyring->failWith = u"the keyring is locked"_s;
        keyring->failing = failing;
        LogCapture log;

        DeviceIdentity firstRun;
        {
            DeviceIdentityProvider provider(macOptions());
            firstRun = resolveNow(provider);
            QCOMPARE(resolveNow(provider).deviceId, firstRun.deviceId); // one id for the whole run
        }
        QCOMPARE(firstRun.source, u"random-per-session (storage unavailable)"_s);
        QVERIFY2(uuidV4.match(firstRun.deviceId).hasMatch(), qPrintable(firstRun.deviceId));
        QCOMPARE(keyring->jobs, 1); // the read, and no write
        QCOMPARE(keyring->items.value(DeviceIdentityProvider::storageKey), kept);
        QVERIFY(!QFile::exists(QDir(dir.filePath(u"fallback"_s)).filePath(DeviceIdentityProvider::storageKey)));
        QVERIFY2(log.contains(u"DeviceIdentityProvider: the kept device id could not be read; using an id for this "
                              "run only and storing none — "_s +
                              error),
                 qPrintable(log.lines().join(u'\n')));

        keyring->answers = true;
        keyring->failWith.clear();
        DeviceIdentityProvider secondRun(macOptions());
        const DeviceIdentity second = resolveNow(secondRun);
        QCOMPARE(second.source, u"secure-storage"_s);
        QCOMPARE(second.deviceId, kept);
        QCOMPARE(keyring->items.value(DeviceIdentityProvider::storageKey), kept);
    }

    // Neither the store nor the file can keep it: an id for this run only.
    void nowhereToKeepItGivesAnIdForThisRun()
    {
        store->failWith = u"no keyring"_s;
        store->failing = FakeSecureStore::writing;
        QFile blocker(dir.filePath(u"blocker"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        DeviceIdentityProvider::Options options = macOptions();
        options.fallbackDirectory = blocker.fileName() + u"/inside"_s; // under a plain file
        DeviceIdentity first;
        {
            DeviceIdentityProvider provider(options);
            first = resolveNow(provider);
        }
        DeviceIdentityProvider secondRun(options);
        const DeviceIdentity second = resolveNow(secondRun);
        QCOMPARE(first.source, u"random-per-session (storage unavailable)"_s);
        QCOMPARE(second.source, first.source);
        QVERIFY(uuidV4.match(first.deviceId).hasMatch());
        QVERIFY(second.deviceId != first.deviceId);
    }

    // The Linux host answers from the machine id: stable, keyed, never the raw id.
    void linuxHostAnswersFromTheMachineId()
    {
        QFile file(dir.filePath(u"machine-id"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(machineId + "\n");
        file.close();
        MachineIdHostChannel::Options channelOptions{file.fileName()};
        const DeviceIdentityProvider::Options linuxOptions{u"Linux"_s, u"linux"_s, {}, dir.filePath(u"fallback"_s)};
        DeviceIdentity first;
        {
            // The real host channel replaces the fake one from init(). It is registered afresh for
            // each run, so the equal ids come from the file and not from a channel that remembers.
            Platform::registerHostChannel(std::make_unique<MachineIdHostChannel>(channelOptions));
            DeviceIdentityProvider provider(linuxOptions);
            first = resolveNow(provider);
        }
        Platform::registerHostChannel(std::make_unique<MachineIdHostChannel>(channelOptions));
        DeviceIdentityProvider secondRun(linuxOptions);
        const DeviceIdentity second = resolveNow(secondRun);
        QCOMPARE(first.source, u"native"_s);
        QCOMPARE(first.deviceId, machineIdHash);
        QCOMPARE(second.deviceId, first.deviceId);
        QCOMPARE(first.name, u"Linux"_s);
        QCOMPARE(first.type, u"linux"_s);
        // Looks for the first eight digits, 0f1e2d3c, so a shortened raw id would be noticed as
        // well as a whole one.
        QVERIFY(!first.deviceId.contains(QString::fromLatin1(machineId.left(8))));
        QCOMPARE(store->jobs, 0);
    }

    void unusableMachineIdFallsThrough_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file
        // An empty but non-null array stands for a file without content; the null array in the
        // last row stands for no file. The test tells them apart with isNull(), since isEmpty() is
        // true for both.
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("blank line") << QByteArray("\n");
        QTest::newRow("uninitialized") << QByteArray("uninitialized\n");
        QTest::newRow("too short") << QByteArray("0f1e2d3c\n");
        QTest::newRow("missing") << QByteArray();
    }
    void unusableMachineIdFallsThrough()
    {
        QFETCH(QByteArray, content);
        const QString path = dir.filePath(u"machine-id"_s);
        if (!content.isNull()) {
            // Declared inside the block so that its destructor flushes and closes the file before
            // the host reads it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        Platform::registerHostChannel(std::make_unique<MachineIdHostChannel>(MachineIdHostChannel::Options{path}));
        DeviceIdentityProvider provider({u"Linux"_s, u"linux"_s, {}, dir.filePath(u"fallback"_s)});
        // The host's refusal is not an error for the caller: resolution goes on to the empty
        // store, which receives a new id.
        QCOMPARE(resolveNow(provider).source, u"secure-storage (new)"_s);
    }

    void linuxHostAnswersNothingElse()
    {
        MachineIdHostChannel channel;
        // The channel name is the one the provider uses and only the method differs, so it is the
        // method name that gets refused.
        const HostChannelResult result =
            QCoro::waitFor(channel.invoke(DeviceIdentityProvider::hostChannel, u"getSomethingElse"_s, {}));
        QCOMPARE(result.status, HostChannelResult::Status::missingHandler);
    }
};

// Sets up a QCoreApplication, whose event loop the coroutines need, without requiring a display.
QTEST_GUILESS_MAIN(TestDeviceIdentity)
#include "test_device_identity.moc"
