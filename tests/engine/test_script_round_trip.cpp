// Round trip of the start and stop scripts through both quoting layers: random paths go into the
// statement, a stand-in osascript un-escapes the AppleScript literal strictly, sh runs the script
// (which copies the staged files from a hostile path and checks their digests), and a stand-in
// openvpn records the arguments it received. Every path must arrive byte for byte. Then, run as
// root for real: which process the stop signals, which program root agrees to run, and who may
// read the daemon's log and PID file.

#include "stand_ins.h"
#include "vpn/engine/openvpn_start.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// The characters that break naive quoting, plus ordinary and non-Latin letters.
const QStringList pieces = {
    u"'"_s, u"\""_s, u"\\"_s, u"$"_s, u"`"_s, u" "_s, u"\n"_s, u"\t"_s, u"$("_s, u"${"_s, u")"_s,        u"*"_s,
    u"?"_s, u"!"_s,  u";"_s,  u"&"_s, u"|"_s, u"<"_s, u">"_s,  u"#"_s,  u"~"_s,  u"%"_s,  u"'\\''"_s,    u"\\\""_s,
    u"é"_s, u"中"_s, u"ж"_s,  u"🚀"_s, u"a"_s, u"Z"_s, u"0"_s,  u"-"_s,  u"."_s,  u"_"_s,  u"--daemon"_s,
};

// The pieces ps shows as they are (it writes control characters, and outside a UTF-8 locale
// other letters, as "?"): the stop finds its daemon by the profile path in its arguments, and
// root's run directory is ASCII in every installation.
const QStringList printablePieces = [] {
    QStringList printable;
    for (const QString& piece : pieces) {
        if (std::all_of(piece.begin(), piece.end(), [](QChar c) { return c >= u' ' && c <= u'~'; }))
            printable.append(piece);
    }
    return printable;
}();

QString randomSegment(QRandomGenerator& random, const QStringList& from = pieces)
{
    QString segment;
    const int count = 1 + int(random.bounded(8));
    for (int i = 0; i < count; ++i)
        segment += from.at(int(random.bounded(qsizetype(from.size()))));
    if (segment == u"."_s || segment == u".."_s)
        segment += u'x';
    return segment;
}

QString randomPath(QRandomGenerator& random, const QString& base, const QStringList& from = pieces)
{
    QString path = base;
    const int depth = 1 + int(random.bounded(4));
    for (int i = 0; i < depth; ++i)
        path += u'/' + randomSegment(random, from);
    return path;
}

QStringList recordedArguments(const QString& record)
{
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return {u"<no record>"_s};
    QStringList arguments;
    for (const QByteArray& argument : file.readAll().split('\0'))
        arguments.append(QString::fromUtf8(argument));
    if (!arguments.isEmpty() && arguments.last().isEmpty())
        arguments.removeLast();
    return arguments;
}

struct Outcome {
    int status = -1;
    QString output;
    QString errors;
};

Outcome run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    Outcome outcome;
    if (!process.waitForFinished(20000))
        return outcome;
    outcome.output = QString::fromUtf8(process.readAllStandardOutput());
    outcome.errors = QString::fromUtf8(process.readAllStandardError());
    outcome.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return outcome;
}

int iterations()
{
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("TOLVARIN_ROUND_TRIPS", &ok);
    return ok && fromEnvironment > 0 ? fromEnvironment : 1000;
}

// The users the access test adds to copies of the system's own databases.
const QString extraUsers = u"tvown:x:4301:4301::/nonexistent:/usr/sbin/nologin\n"
                           "tvshare:x:4302:4310::/nonexistent:/usr/sbin/nologin\n"
                           "tvmate:x:4303:4310::/nonexistent:/usr/sbin/nologin\n"
                           "tvstranger:x:4304:4304::/nonexistent:/usr/sbin/nologin\n"
                           "tvbusy:x:4306:4306::/nonexistent:/usr/sbin/nologin\n"
                           "tvtwin:x:4307:4307::/nonexistent:/usr/sbin/nologin\n"
                           "tvtwin2:x:4308:4307::/nonexistent:/usr/sbin/nologin\n"_s;
const QString extraGroups = u"tvown:x:4301:\n"
                            "tvstaff:x:4310:\n"
                            "tvstranger:x:4304:\n"
                            "tvbusy:x:4306:tvmate\n"
                            "tvtwin:x:4307:\n"_s;
} // namespace

// How a root script is run: in osascript's statement, as the macOS engine runs it, or by sh
// alone, so the script's own quoting is checked without the statement's.
enum class ScriptRoute { osascript, shell };
Q_DECLARE_METATYPE(ScriptRoute)

class TestScriptRoundTrip : public QObject {
    Q_OBJECT
private:
    // Shared by all tests and rows of this class and deleted with it. Names such as "cfg3", "run3"
    // and "stop3" keep the runs apart, while fixed names such as "arguments" are reused and must
    // be cleared where a leftover would matter.
    QTemporaryDir m_dir;

    // Runs a start script by `route`, inside `prefix` when one is given.
    static Outcome runStart(ScriptRoute route, const StartScriptInput& input, const QStringList& prefix = {})
    {
        const QStringList command =
            route == ScriptRoute::osascript
                ? QStringList{QStringLiteral(TOLVARIN_FAKE_ELEVATOR),  u"--as"_s, u"osascript"_s, u"--"_s, u"-e"_s,
                              OpenVpnMacInstall::connectCommand(input)}
                : QStringList{u"/bin/sh"_s, u"-c"_s, OpenVpnShell::startScript(input)};
        const QStringList whole = prefix + command;
        return run(whole.first(), whole.mid(1));
    }

    static Outcome runStop(ScriptRoute route, const OpenVpnInstall& install, const QString& name)
    {
        if (route == ScriptRoute::osascript) {
            OpenVpnMacInstall mac;
            static_cast<OpenVpnInstall&>(mac) = install;
            return run(QStringLiteral(TOLVARIN_FAKE_ELEVATOR),
                       {u"--as"_s, u"osascript"_s, u"--"_s, u"-e"_s, mac.disconnectCommand(name)});
        }
        return run(u"/bin/sh"_s, {u"-c"_s, OpenVpnShell::stopScript(install, name)});
    }

    // An installation whose PID file for the returned name lies in `runBase`'s folder for nobody.
    static std::pair<OpenVpnInstall, QString> stopTarget(const QString& runBase)
    {
        OpenVpnInstall install;
        install.runBase = runBase;
        install.user = StandInLab::standInUid;
        return {install, u"tolvarin-x"_s};
    }

    // A start whose staged files are in place, for the user `user`, of the program `binary`.
    StartScriptInput stagedStart(const QString& folder, const QString& binary, uint user)
    {
        OpenVpnInstall install;
        install.binaryPath = binary;
        install.configDir = folder + u"/config"_s;
        install.runBase = folder + u"/run"_s;
        install.user = user;
        install.runOwner = ::geteuid();
        const QString name = u"tolvarin-x"_s;
        const QByteArray profile = "client\n";
        const QByteArray auth = "ann\npass\n";
        writeTextFile(install.stagedProfilePath(name), QString::fromUtf8(profile));
        writeTextFile(install.stagedAuthPath(name), QString::fromUtf8(auth));
        return {install, name, sha256Hex(profile), sha256Hex(auth), u"5eed"_s};
    }

private slots:
    // A failure here makes Qt Test skip the test functions, which all write into this folder.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void everyPathArrivesByteForByte_data()
    {
        QTest::addColumn<ScriptRoute>("route");
        QTest::newRow("osascript, then sh") << ScriptRoute::osascript;
        QTest::newRow("sh alone") << ScriptRoute::shell;
    }

    void everyPathArrivesByteForByte()
    {
        QFETCH(ScriptRoute, route);
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        const QString record = m_dir.filePath(u"arguments"_s);
        const QString recorder = u"#!/bin/sh\nprintf '%s\\0' \"$@\" > '"_s + record + u"'\n"_s;

        const int count = iterations();
        for (int i = 0; i < count; ++i) {
            OpenVpnInstall install;
            // Every eighth run the program itself lives under a hostile path, and every eighth
            // other run it is reached through a link with a hostile name and target.
            install.binaryPath = m_dir.filePath(u"openvpn"_s);
            if (i % 8 == 0) {
                const QString folder = m_dir.filePath(u"bin%1 "_s.arg(i) + randomSegment(random));
                QVERIFY(QDir().mkpath(folder));
                install.binaryPath = folder + u"/open'vpn"_s;
            } else if (i % 8 == 4) {
                const QString folder = m_dir.filePath(u"link%1 "_s.arg(i) + randomSegment(random));
                const QString target = u"prog%1 "_s.arg(i) + randomSegment(random);
                QVERIFY(QDir().mkpath(folder));
                writeExecutable(m_dir.filePath(target), recorder);
                install.binaryPath = folder + u'/' + randomSegment(random);
                // Relative and absolute targets in turn.
                QVERIFY(QFile::link(i % 16 == 4 ? u"../"_s + target : m_dir.filePath(target), install.binaryPath));
            }
            if (!QFileInfo::exists(install.binaryPath))
                writeExecutable(install.binaryPath, recorder);

            // The staged files live under a hostile path; root's directory is made by the script.
            install.configDir = randomPath(random, m_dir.filePath(u"cfg%1"_s.arg(i)));
            install.runBase = randomPath(random, m_dir.filePath(u"run%1"_s.arg(i)));
            install.user = StandInLab::standInUid;
            install.runOwner = ::geteuid();
            QVERIFY(QDir().mkpath(QFileInfo(install.runBase).path()));
            const QString name = u"tolvarin-x"_s;
            const QByteArray profile = "client\n" + randomSegment(random).toUtf8() + '\n';
            const QByteArray auth = "ann\n" + randomSegment(random).toUtf8() + '\n';
            writeTextFile(install.stagedProfilePath(name), QString::fromUtf8(profile));
            writeTextFile(install.stagedAuthPath(name), QString::fromUtf8(auth));
            const StartScriptInput input{install, name, sha256Hex(profile), sha256Hex(auth),
                                         QString::number(random.generate(), 16)};
            // Every fourth start was abandoned by the client: it must start nothing.
            const bool abandoned = i % 4 == 1;
            if (abandoned)
                writeTextFile(install.abandonedMarkPath(name, input.startId), QString());

            QFile::remove(record);
            const Outcome outcome = runStart(route, input);
            const QString where = u"run %1 (seed %2): program=%3 staged=%4 run=%5 — %6"_s.arg(i).arg(seed).arg(
                install.binaryPath, install.configDir, install.runDir(), outcome.errors);
            QVERIFY2(outcome.status == 0, qPrintable(where));
            if (abandoned) {
                QVERIFY2(!QFileInfo::exists(record), qPrintable(where));
                QVERIFY2(!QFileInfo::exists(install.authFilePath(name)), qPrintable(where));
                continue;
            }
            QCOMPARE(readTextFile(install.authFilePath(name)).toUtf8(), auth);
            QVERIFY2(recordedArguments(record) ==
                         (QStringList{u"--log"_s, install.logFilePath(name), u"--config"_s,
                                      install.profileFilePath(name), u"--script-security"_s, u"1"_s, u"--verb"_s,
                                      u"3"_s, u"--writepid"_s, install.pidFilePath(name), u"--daemon"_s}),
                     qPrintable(where + u" got "_s + recordedArguments(record).join(u'|')));
        }
    }

    // The stop statement reads the PID file at a hostile path and stops the daemon it names.
    void stopFindsThePidFileAtAnyPath_data() { everyPathArrivesByteForByte_data(); }
    void stopFindsThePidFileAtAnyPath()
    {
        QFETCH(ScriptRoute, route);
        StandInLab lab;
        lab.writeOpenVpn({});
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        for (int i = 0; i < std::max(1, iterations() / 40); ++i) {
            const auto [install, name] =
                stopTarget(randomPath(random, m_dir.filePath(u"stop%1"_s.arg(i)), printablePieces));
            const QString pidPath = install.pidFilePath(name);
            QVERIFY(QDir().mkpath(install.runDir()));
            const qint64 daemon = lab.startDaemon(m_dir.filePath(u"daemon.log"_s), install.profileFilePath(name));
            QVERIFY(daemon > 0);
            QTRY_VERIFY(processRuns(daemon));
            writeTextFile(pidPath, QString::number(daemon) + u'\n');
            const QString where = u"run %1 (seed %2): pid=%3 — "_s.arg(i).arg(seed).arg(pidPath);
            const Outcome outcome = runStop(route, install, name);
            QVERIFY2(outcome.status == 0, qPrintable(where + outcome.errors));
            QTRY_VERIFY2(!processRuns(daemon), qPrintable(where));
        }
    }

    // Empty, garbled or foreign PID files leave every process alone, and the stop still succeeds.
    void stopLeavesOthersAlone_data()
    {
        QTest::addColumn<ScriptRoute>("route");
        // Who the file names: "none", "self" (this test), "other profile" (root's OpenVPN of
        // another profile), "named openvpn" (a root program of that name), "another user's"
        // (OpenVPN of this profile run by nobody).
        QTest::addColumn<QString>("occupant");
        QTest::addColumn<QString>("content"); // PID: the occupant's process id
        for (const ScriptRoute route : {ScriptRoute::osascript, ScriptRoute::shell}) {
            const QByteArray k = route == ScriptRoute::osascript ? "osascript" : "sh";
            const QString pid = u"PID"_s;
            QTest::newRow(k + " missing") << route << u"none"_s << QString();
            QTest::newRow(k + " empty") << route << u"none"_s << u""_s;
            QTest::newRow(k + " not OpenVPN") << route << u"self"_s << pid;
            QTest::newRow(k + " every process") << route << u"none"_s << u"-1"_s;
            QTest::newRow(k + " a list") << route << u"self"_s << u"PID 1"_s;
            QTest::newRow(k + " root's OpenVPN of another profile") << route << u"other profile"_s << pid;
            QTest::newRow(k + " a root program named openvpn") << route << u"named openvpn"_s << pid;
            QTest::newRow(k + " this profile's OpenVPN run by another user") << route << u"another user's"_s << pid;
        }
    }

    void stopLeavesOthersAlone()
    {
        QFETCH(ScriptRoute, route);
        QFETCH(QString, occupant);
        QFETCH(QString, content);
        StandInLab lab;
        lab.writeOpenVpn({});
        // nobody must reach the stand-in program.
        QVERIFY(::chmod(QFile::encodeName(lab.path(u"."_s)), 0755) == 0);
        const auto [install, name] = stopTarget(lab.path(u"run"_s));
        QVERIFY(QDir().mkpath(install.runDir()));
        const QString pidPath = install.pidFilePath(name);
        QProcess namedOpenVpn;
        qint64 pid = QCoreApplication::applicationPid();
        if (occupant == u"other profile"_s) {
            pid = lab.startDaemon(u"/dev/null"_s, install.profileFilePath(u"tolvarin-y"_s));
        } else if (occupant == u"another user's"_s) {
            pid = lab.startDaemon(u"/dev/null"_s, install.profileFilePath(name), StandInLab::standInUid);
        } else if (occupant == u"named openvpn"_s) {
            const QString copy = lab.path(u"named/openvpn"_s);
            QVERIFY(QDir().mkpath(QFileInfo(copy).path()));
            QVERIFY(QFile::copy(u"/bin/sleep"_s, copy));
            namedOpenVpn.start(copy, {u"30"_s});
            QVERIFY(namedOpenVpn.waitForStarted());
            pid = namedOpenVpn.processId();
        }
        QVERIFY(pid > 0);
        QTRY_VERIFY(processRuns(pid));
        content.replace(u"PID"_s, QString::number(pid));
        if (!content.isNull())
            writeTextFile(pidPath, content + u'\n');
        // Were this test signalled, it would not reach the checks below.
        QCOMPARE(runStop(route, install, name).status, 0);
        QTest::qWait(200);
        QVERIFY(processRuns(QCoreApplication::applicationPid()));
        QVERIFY(processRuns(pid));
        if (namedOpenVpn.state() != QProcess::NotRunning) {
            namedOpenVpn.kill();
            namedOpenVpn.waitForFinished();
        }
    }

    // Root runs the program the engine found only when no one but root and the user can change
    // it, or a folder or link on the way; it runs what the links lead to.
    void onlyAProgramNoOtherUserCanChangeRuns_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("runs");
        QTest::newRow("root's program") << u"program"_s << true;
        QTest::newRow("a link to root's 0755 program") << u"link"_s << true;
        QTest::newRow("relative links, one to a folder") << u"relative links"_s << true;
        QTest::newRow("the user's own program, as Homebrew's") << u"user's own"_s << true;
        QTest::newRow("in a sticky folder of root's") << u"root's sticky folder"_s << true;
        QTest::newRow("a link to a folder others can write") << u"folder others write"_s << false;
        QTest::newRow("a link to a folder its group can write") << u"folder group writes"_s << false;
        QTest::newRow("a program its group can write") << u"program group writes"_s << false;
        QTest::newRow("a link in a folder others can write") << u"link folder others write"_s << false;
        QTest::newRow("a program of another user") << u"another user's program"_s << false;
        QTest::newRow("a folder of another user") << u"another user's folder"_s << false;
        QTest::newRow("a sticky folder of another user") << u"another user's sticky folder"_s << false;
        QTest::newRow("a loop of links") << u"loop"_s << false;
        QTest::newRow("a link to a folder") << u"link to a folder"_s << false;
    }

    void onlyAProgramNoOtherUserCanChangeRuns()
    {
        QFETCH(QString, setup);
        QFETCH(bool, runs);
        const uint user = StandInLab::standInUid;
        const uint anotherUser = 1; // daemon
        // What the engine found is bin/openvpn; the program is real/openvpn unless said otherwise.
        const QString folder = m_dir.filePath(u"program "_s + QString::fromLatin1(QTest::currentDataTag()));
        const QString found = folder + u"/bin/openvpn"_s;
        const QString real = folder + u"/real"_s;
        const QString record = folder + u"/ran"_s;
        QVERIFY(QDir().mkpath(folder + u"/bin"_s));
        QVERIFY(QDir().mkpath(real));
        writeExecutable(real + u"/openvpn"_s,
                        u"#!/bin/sh\nprintf '%s' \"$0\" > "_s + OpenVpnShell::quote(record) + u'\n');
        QString ran = real + u"/openvpn"_s;
        const auto mode = [](const QString& path, mode_t bits) { return ::chmod(QFile::encodeName(path), bits) == 0; };
        const auto owner = [](const QString& path, uint uid) {
            return ::chown(QFile::encodeName(path), uid_t(uid), gid_t(-1)) == 0;
        };
        if (setup == u"program"_s) {
            QVERIFY(QFile::rename(real + u"/openvpn"_s, found));
            ran = found;
        } else if (setup == u"relative links"_s) {
            QVERIFY(QFile::link(u"../via/openvpn"_s, found));
            QVERIFY(QFile::link(u"real"_s, folder + u"/via"_s));
        } else if (setup == u"loop"_s) {
            QVERIFY(QFile::link(folder + u"/bin/again"_s, found));
            QVERIFY(QFile::link(found, folder + u"/bin/again"_s));
        } else if (setup == u"link to a folder"_s) {
            QVERIFY(QFile::link(real, found));
        } else {
            QVERIFY(QFile::link(real + u"/openvpn"_s, found));
        }
        if (setup == u"user's own"_s)
            QVERIFY(owner(real, user) && owner(real + u"/openvpn"_s, user));
        if (setup == u"root's sticky folder"_s)
            QVERIFY(mode(real, 01777));
        if (setup == u"folder others write"_s)
            QVERIFY(mode(real, 0777));
        if (setup == u"folder group writes"_s)
            QVERIFY(mode(real, 0775));
        if (setup == u"program group writes"_s)
            QVERIFY(mode(real + u"/openvpn"_s, 0775));
        if (setup == u"link folder others write"_s)
            QVERIFY(mode(folder + u"/bin"_s, 0777));
        if (setup == u"another user's program"_s)
            QVERIFY(owner(real + u"/openvpn"_s, anotherUser));
        if (setup == u"another user's folder"_s)
            QVERIFY(owner(real, anotherUser));
        if (setup == u"another user's sticky folder"_s)
            QVERIFY(owner(real, anotherUser) && mode(real, 01777));

        const StartScriptInput input = stagedStart(folder, found, user);
        const Outcome outcome = runStart(ScriptRoute::shell, input);
        if (runs) {
            QVERIFY2(outcome.status == 0, qPrintable(outcome.errors));
            QCOMPARE(readTextFile(record), ran);
            return;
        }
        QCOMPARE(outcome.status, 74);
        QVERIFY2(outcome.errors.contains(QLatin1StringView(OpenVpnShell::unsafeProgramMarker)),
                 qPrintable(outcome.errors));
        QVERIFY(!QFileInfo::exists(record));
        // Refused before root made or copied anything.
        QVERIFY(!QFileInfo::exists(input.install.runBase));
    }

    // A uid the system does not know gets no start: root could not tell who may read the log.
    void anUnknownUserStartsNothing()
    {
        uint unknown = 4242;
        while (::getpwuid(uid_t(unknown)))
            ++unknown;
        const QString folder = m_dir.filePath(u"unknown user"_s);
        const QString record = folder + u"/ran"_s;
        writeExecutable(folder + u"/openvpn"_s, u"#!/bin/sh\n: > "_s + OpenVpnShell::quote(record) + u'\n');
        const StartScriptInput input = stagedStart(folder, folder + u"/openvpn"_s, unknown);
        const Outcome outcome = runStart(ScriptRoute::shell, input);
        QCOMPARE(outcome.status, 75);
        QVERIFY2(outcome.errors.contains(u"is not a user of this system"_s), qPrintable(outcome.errors));
        QVERIFY(!QFileInfo::exists(record));
    }

    // The log and PID file are root's to write, and the user's to read: through its private group,
    // else an ACL, else (said so) its primary group. The users live in copies of the system's
    // databases that the script sees through bind mounts in a mount namespace of its own. The
    // stand-in openvpn opens both files as OpenVPN does (truncating them).
    void theLogIsReadableByItsUserAlone_data()
    {
        QTest::addColumn<uint>("user");
        QTest::addColumn<bool>("acl");            // setfacl is there for the script
        QTest::addColumn<uint>("group");          // the files' group
        QTest::addColumn<QStringList>("readers"); // "uid:gid[:groups]"
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<bool>("groupReadable"); // the script says it fell back to the group
        QTest::newRow("its private group") << 4301u << true << 4301u << QStringList{u"4301:4301"_s}
                                           << QStringList{u"4304:4304"_s, u"4303:4310"_s} << false;
        QTest::newRow("a shared primary group: an ACL") << 4302u << true << 0u << QStringList{u"4302:4310"_s}
                                                        << QStringList{u"4303:4310"_s, u"4304:4304"_s} << false;
        QTest::newRow("its own name's group with a member: an ACL")
            << 4306u << true << 0u << QStringList{u"4306:4306"_s} << QStringList{u"4303:4310:4306"_s} << false;
        QTest::newRow("its own name's group, another's primary group: an ACL")
            << 4307u << true << 0u << QStringList{u"4307:4307"_s} << QStringList{u"4308:4307"_s} << false;
        QTest::newRow("neither: its primary group")
            << 4302u << false << 4310u << QStringList{u"4302:4310"_s, u"4303:4310"_s} << QStringList{u"4304:4304"_s}
            << true;
    }

    void theLogIsReadableByItsUserAlone()
    {
        QFETCH(uint, user);
        QFETCH(bool, acl);
        QFETCH(uint, group);
        QFETCH(QStringList, readers);
        QFETCH(QStringList, others);
        QFETCH(bool, groupReadable);
        const QString setfacl = u"/usr/bin/setfacl"_s;
        if (acl && !QFileInfo(setfacl).isExecutable())
            QSKIP("setfacl is not installed (scripts/install-deps.sh installs it)");
        // Other users must reach the run directory.
        QTemporaryDir open;
        QVERIFY(open.isValid());
        QVERIFY(::chmod(QFile::encodeName(open.path()), 0755) == 0);
        const QString folder = open.path();
        writeTextFile(folder + u"/passwd"_s, readTextFile(u"/etc/passwd"_s) + extraUsers);
        writeTextFile(folder + u"/group"_s, readTextFile(u"/etc/group"_s) + extraGroups);
        writeExecutable(folder + u"/openvpn"_s,
                        u"#!/bin/sh\n"
                        "while [ $# -gt 0 ]; do case \"$1\" in --log) l=$2; shift;; --writepid) "
                        "p=$2; shift;; esac; shift; done\n"
                        "echo '2026-12-15 10:00:00 Initialization Sequence Completed' > \"$l\"\n"
                        "echo $$ > \"$p\"\n"_s);
        const StartScriptInput input = stagedStart(folder, folder + u"/openvpn"_s, user);
        const QStringList inNamespace = {
            u"/usr/bin/unshare"_s,
            u"--mount"_s,
            u"--propagation"_s,
            u"private"_s,
            u"/bin/sh"_s,
            u"-c"_s,
            u"/bin/mount --bind \"$1\" /etc/passwd && /bin/mount --bind \"$2\" /etc/group && "
            "{ [ \"$3\" = keep ] || [ ! -e /usr/bin/setfacl ] || /bin/mount --bind /dev/null "
            "/usr/bin/setfacl; } && shift 3 && exec \"$@\""_s,
            u"sh"_s,
            folder + u"/passwd"_s,
            folder + u"/group"_s,
            acl ? u"keep"_s : u"hide"_s};
        const Outcome outcome = runStart(ScriptRoute::shell, input, inNamespace);
        QVERIFY2(outcome.status == 0, qPrintable(outcome.errors));
        QCOMPARE(outcome.output.contains(QLatin1StringView(OpenVpnShell::groupReadableMarker)), groupReadable);

        for (const QString& path :
             {input.install.logFilePath(input.configName), input.install.pidFilePath(input.configName)}) {
            const QFileInfo file(path);
            QCOMPARE(file.ownerId(), 0u);
            QCOMPARE(file.groupId(), group);
            QVERIFY2(!(file.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther)), qPrintable(path));
            QVERIFY(file.size() > 0); // the stand-in's writes went into the files root made
            for (const QString& who : readers)
                QVERIFY2(canOpenAs(who, path, QIODevice::ReadOnly), qPrintable(who + u' ' + path));
            for (const QString& who : others)
                QVERIFY2(!canOpenAs(who, path, QIODevice::ReadOnly), qPrintable(who + u' ' + path));
            for (const QString& who : readers + others)
                QVERIFY2(!canOpenAs(who, path, QIODevice::Append), qPrintable(who + u' ' + path));
        }
    }
};

QTEST_GUILESS_MAIN(TestScriptRoundTrip)
#include "test_script_round_trip.moc"
