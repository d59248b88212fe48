// The helper's parts on their own: the framing of start's input, the invocation, the program
// check, the run directory and who reads its files, and which process counts as a tunnel. Run as
// root (the folders and files the cases make must be root's); skipped otherwise.

#include "helper.h"
#include "invocation.h"
#include "openvpn_program.h"
#include "run_directory.h"
#include "start_input.h"
#include "tunnel_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// Builds the three required fields of start's input. A field is its name, a space, the value's
// length in bytes, a line feed, the value and one more line feed; "end" closes the whole.
// frame("c", "u", "p") gives "profile 1\nc\nusername 1\nu\npassword 1\np\nend\n". The closing
// "end\n" is four bytes, which the cases below chop off to cut the end away or to put more fields
// before it.
QByteArray frame(const QByteArray& profile, const QByteArray& username, const QByteArray& password)
{
    auto field = [](const char* name, const QByteArray& value) {
        return QByteArray(name) + ' ' + QByteArray::number(value.size()) + '\n' + value + '\n';
    };
    return field("profile", profile) + field("username", username) + field("password", password) + "end\n";
}

// Runs the command with uid and gid both set to `uid` and root's supplementary groups dropped,
// since a group left over from root could open a file the user alone cannot read. True only for
// exit status 0. A false does not say why the command failed, so the read checks below also run
// the same command as a user for whom it must work.
bool runAs(uid_t uid, const QStringList& command)
{
    return QProcess::execute(u"setpriv"_s,
                             QStringList{u"--reuid=%1"_s.arg(uid), u"--regid=%1"_s.arg(uid), u"--clear-groups"_s} +
                                 command) == 0;
}

// Under a folder only root can change (not /tmp or /var/tmp, which are sticky): the program
// check walks through it.
QString scratchFolder()
{
    // QTemporaryDir replaces the X's with random characters, so cases and repeated runs do not
    // meet in one folder, and it removes the folder when it goes out of scope.
    return u"/run/tolvarin-helper-test-XXXXXX"_s;
}

// A folder made for one case, root-owned with `mode`.
QString makeFolder(const QString& path, mode_t mode, uid_t owner = 0)
{
    // mkpath also makes missing parents and accepts a folder that is already there, so this
    // function can change the mode and owner of an existing one too. The chmod after it is needed
    // because the umask narrows the mode of a new folder.
    QDir().mkpath(path);
    ::chmod(path.toUtf8().constData(), mode);
    if (::chown(path.toUtf8().constData(), owner, owner) != 0)
        qWarning("chown %s failed", qPrintable(path));
    // Returning the path lets calls nest from the outside in: the inner call makes the parent with
    // its own mode before the outer call makes the child.
    return path;
}
} // namespace

// Calls the helper's functions directly, in this process, and compares their results and refusal
// texts with what a table row or a prepared folder calls for. Qt Test runs a slot ending in _data
// first and then the slot of the same name once per row. The cases share no state: those that need
// files build them in a scratch folder of their own. Uids 1, 2 and 65534 serve as users other than
// root.
class TestHelperParts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A skip here skips the whole class. The effective uid is the one that counts, since it
        // decides the owner of new files and the right to chown.
        if (geteuid() != 0)
            QSKIP("the helper's parts make root-owned folders and files: run as root");
    }

    // Rows for the three required fields: the input and whether the parser must take it. Bounds
    // are inclusive: a profile of 1048576 bytes passes and one byte more does not; a password of
    // 4096 passes and 4097 does not.
    void framing_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("accepted");
        const QByteArray good = frame("client\n", "ann", "pw");
        QTest::newRow("well formed") << good << true;
        QTest::newRow("empty fields") << frame("", "", "") << true;
        QTest::newRow("profile at its bound") << frame(QByteArray(1024 * 1024, 'a'), "u", "p") << true;
        QTest::newRow("profile over its bound") << frame(QByteArray(1024 * 1024 + 1, 'a'), "u", "p") << false;
        QTest::newRow("username over its bound") << frame("c", QByteArray(4097, 'u'), "p") << false;
        QTest::newRow("password at its bound") << frame("c", "u", QByteArray(4096, 'p')) << true;
        QTest::newRow("password over its bound") << frame("c", "u", QByteArray(4097, 'p')) << false;
        // Username and password must each stay on one line, so LF, CR and NUL are refused in these
        // rows, while the profile may hold line feeds, as the well-formed row does.
        QTest::newRow("LF in the username") << frame("c", "a\nb", "p") << false;
        QTest::newRow("CR in the password") << frame("c", "u", "p\r") << false;
        // The length 3 is given because a plain string literal would end at the NUL and leave only
        // "p", which is acceptable.
        QTest::newRow("NUL in the password") << frame("c", "u", QByteArray("p\0q", 3)) << false;
        QTest::newRow("a byte after end") << good + 'x' << false;
        // Without its last four bytes the input stops after the password's line feed: all the
        // fields are there, but "end" is not.
        QTest::newRow("no end") << good.chopped(4) << false;
        // "profile 7\n" is ten bytes, so twelve leave just "cl" of the seven bytes announced.
        QTest::newRow("cut short") << good.left(12) << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("fields out of order")
            << QByteArray("username 1\nu\nprofile 1\nc\npassword 1\np\nend\n") << false;
        // A length has one spelling, plain digits without a leading zero, sign or blank. "01" and
        // "+1" are refused although a lenient number parser would read both as 1.
        QTest::newRow("leading zero") << QByteArray("profile 01\nc\nusername 1\nu\npassword 1\np\nend\n") << false;
        QTest::newRow("sign") << QByteArray("profile +1\nc\nusername 1\nu\npassword 1\np\nend\n") << false;
        // After the one announced byte the parser stands on the second "c", where the line feed
        // that closes the value must be.
        QTest::newRow("length too short") << QByteArray("profile 1\ncc\nusername 1\nu\npassword 1\np\nend\n") << false;
        // Three bytes take in "cc" and its line feed, so the next byte is the "u" of "username"
        // and not the closing line feed.
        QTest::newRow("length too long") << QByteArray("profile 3\ncc\nusername 1\nu\npassword 1\np\nend\n") << false;
        QTest::newRow("blank after the length")
            << QByteArray("profile 1 \nc\nusername 1\nu\npassword 1\np\nend\n") << false;
        // The number does not fit in 64 bits. It must be refused as a length and not wrap round to
        // a small one.
        QTest::newRow("huge length") << QByteArray("profile 99999999999999999999999\nc\n") << false;
    }

    void framing()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, accepted);
        QString why;
        const std::optional<StartInput> parsed = parseStartInput(input, &why);
        QCOMPARE(parsed.has_value(), accepted);
        // The reason is checked only for refused input; its fixed beginning is part of what
        // callers get.
        if (!accepted)
            QVERIFY(why.startsWith(u"input refused: "_s));
    }

    // The fields after the password: each optional, in their order, framed and bounded alike.
    void optionalFields_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("killSwitch");
        QTest::addColumn<QByteArray>("controlPlane");
        auto field = [](const char* name, const QByteArray& value) {
            return QByteArray(name) + ' ' + QByteArray::number(value.size()) + '\n' + value + '\n';
        };
        // The expected kill switch is kept as an int and compared as one. It is off when the field
        // is absent. In refused rows the last two columns are not read, because the test returns
        // before comparing them.
        const int off = int(KillSwitch::off);
        QTest::newRow("none") << QByteArray() << true << off << QByteArray();
        QTest::newRow("off") << field("killswitch", "off") << true << off << QByteArray();
        QTest::newRow("on") << field("killswitch", "on") << true << int(KillSwitch::on) << QByteArray();
        QTest::newRow("on with the local network")
            << field("killswitch", "on local-network") << true << int(KillSwitch::onWithLocalNetwork) << QByteArray();
        QTest::newRow("on and a control plane")
            << field("killswitch", "on") + field("control-plane", "cp.example.com") << true << int(KillSwitch::on)
            << "cp.example.com"_ba;
        // The two optional fields do not depend on each other: a control plane is accepted and
        // kept while the kill switch stays off.
        QTest::newRow("a control plane alone")
            << field("control-plane", "2001:db8::1") << true << off << "2001:db8::1"_ba;
        QTest::newRow("empty killswitch") << field("killswitch", "") << false << off << QByteArray();
        QTest::newRow("unknown killswitch") << field("killswitch", "yes") << false << off << QByteArray();
        QTest::newRow("killswitch over its bound") << field("killswitch", QByteArray(33, 'o')) << false << off
                                                   << QByteArray();
        // The order is fixed, killswitch before control-plane, and a field may come once; the next
        // rows but one pair of bad characters and a length of 254 also end in refusal.
        QTest::newRow("out of order") << field("control-plane", "cp") + field("killswitch", "on") << false << off
                                      << QByteArray();
        QTest::newRow("twice") << field("killswitch", "on") + field("killswitch", "on") << false << off << QByteArray();
        QTest::newRow("control plane with a space") << field("control-plane", "cp x") << false << off << QByteArray();
        QTest::newRow("control plane with a quote") << field("control-plane", "cp\"") << false << off << QByteArray();
        QTest::newRow("control plane over its bound")
            << field("control-plane", QByteArray(254, 'a')) << false << off << QByteArray();
        QTest::newRow("an unknown field") << field("route", "x") << false << off << QByteArray();
    }
    void optionalFields()
    {
        QFETCH(QByteArray, tail);
        QFETCH(bool, accepted);
        QFETCH(int, killSwitch);
        QFETCH(QByteArray, controlPlane);
        QString why;
        // The tail goes between the password and "end". With the tail "killswitch 2\non\n" the
        // input ends in "password 1\np\nkillswitch 2\non\nend\n".
        const std::optional<StartInput> parsed = parseStartInput(frame("c", "u", "p").chopped(4) + tail + "end\n", &why);
        QVERIFY2(parsed.has_value() == accepted, qPrintable(why));
        if (!parsed)
            return;
        QCOMPARE(int(parsed->killSwitch), killSwitch);
        QCOMPARE(parsed->controlPlane, controlPlane);
        // The password is the field just before the tail, so it would be the first to show a
        // misplaced boundary.
        QCOMPARE(parsed->password, "p"_ba);
    }

    void framingKeepsTheBytes()
    {
        // The profile holds a line that reads "end", just like the closing mark. It must come back
        // whole, which works only if the parser goes by the announced length and does not search
        // for the mark. The password's blank and trailing tab check that nothing is trimmed.
        const QByteArray profile("client\n<ca>\nx y\n</ca>\nend\n");
        QString why;
        const std::optional<StartInput> parsed = parseStartInput(frame(profile, "ann", "p w\t"), &why);
        QVERIFY2(parsed, qPrintable(why));
        QCOMPARE(parsed->profile, profile);
        QCOMPARE(parsed->username, QByteArray("ann"));
        QCOMPARE(parsed->password, QByteArray("p w\t"));
    }

    // Input that never ends is given up at the deadline; more than the limit is refused unread.
    void readingIsBounded()
    {
        int fds[2];
        QVERIFY(pipe(fds) == 0);
        // The write end stays open after these ten bytes, so the reader gets no end of input and
        // only its deadline of 300 can bring it back.
        QVERIFY(write(fds[1], "profile 1\n", 10) == 10);
        QString why;
        QVERIFY(!readToEnd(fds[0], 1000, 300, &why));
        QVERIFY(why.contains(u"did not end"_s));
        // One byte over the limit of 1000. It fits in the pipe's buffer, so the write returns
        // although nobody is reading yet.
        QVERIFY(write(fds[1], QByteArray(1001, 'x').constData(), 1001) == 1001);
        // With the write end closed the input does end, so the refusal that follows must come from
        // the size and not from the deadline.
        close(fds[1]);
        QVERIFY(!readToEnd(fds[0], 1000, 300, &why));
        QVERIFY(why.contains(u"more than 1000 bytes"_s));
        close(fds[0]);
    }

    // Rows for the argument list, PKEXEC_UID and effective uid. Status 0 means accepted, 77 that
    // the process is not root, and 64 that the arguments or the uid are not acceptable. The caller
    // column counts only in accepted rows.
    void invocation_data()
    {
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<QByteArray>("pkexecUid"); // "-" for unset
        QTest::addColumn<uint>("effectiveUid");
        QTest::addColumn<int>("status");
        QTest::addColumn<uint>("caller");
        // Unset needs a mark of its own, because an empty PKEXEC_UID is a different case: it is
        // set, and refused in the last row.
        const QByteArray unset("-");
        const QByteArray h("helper");
        QTest::newRow("pkexec start") << QByteArrayList{h, "start"} << QByteArray("65534") << 0u << 0 << 65534u;
        QTest::newRow("pkexec stop") << QByteArrayList{h, "stop"} << QByteArray("1") << 0u << 0 << 1u;
        QTest::newRow("root with --uid") << QByteArrayList{h, "stop", "--uid", "0"} << unset << 0u << 0 << 0u;
        QTest::newRow("not root") << QByteArrayList{h, "start"} << QByteArray("1000") << 1000u << 77 << 0u;
        // These arguments would be accepted from root, so 77 here comes from the effective uid
        // alone.
        QTest::newRow("not root, valid otherwise")
            << QByteArrayList{h, "stop", "--uid", "1"} << unset << 1u << 77 << 0u;
        QTest::newRow("no verb") << QByteArrayList{h} << unset << 0u << 64 << 0u;
        QTest::newRow("unknown verb") << QByteArrayList{h, "restart"} << QByteArray("1") << 0u << 64 << 0u;
        QTest::newRow("verb case") << QByteArrayList{h, "START", "--uid", "1"} << unset << 0u << 64 << 0u;
        // Under pkexec the caller is whoever PKEXEC_UID names. Accepting --uid as well would let
        // user 1 act as uid 0.
        QTest::newRow("--uid under pkexec")
            << QByteArrayList{h, "start", "--uid", "0"} << QByteArray("1") << 0u << 64 << 0u;
        QTest::newRow("extra argument under pkexec")
            << QByteArrayList{h, "stop", "x"} << QByteArray("1") << 0u << 64 << 0u;
        // Root has to say for whom it acts; a missing --uid does not fall back to uid 0.
        QTest::newRow("root without --uid") << QByteArrayList{h, "start"} << unset << 0u << 64 << 0u;
        QTest::newRow("extra argument") << QByteArrayList{h, "stop", "--uid", "1", "x"} << unset << 0u << 64 << 0u;
        QTest::newRow("--uid=1") << QByteArrayList{h, "stop", "--uid=1"} << unset << 0u << 64 << 0u;
        // This number fits in a 32-bit uid, so it is refused because no account has it and not
        // because of its form.
        QTest::newRow("no such user") << QByteArrayList{h, "stop", "--uid", "4000000000"} << unset << 0u << 64 << 0u;
        QTest::newRow("leading zero") << QByteArrayList{h, "stop", "--uid", "01"} << unset << 0u << 64 << 0u;
        QTest::newRow("negative") << QByteArrayList{h, "stop", "--uid", "-1"} << unset << 0u << 64 << 0u;
        // 4294967295 is 2^32 - 1, the same bits as (uid_t)-1, which calls such as chown take as
        // "leave unchanged" and not as a user.
        QTest::newRow("(uid_t)-1") << QByteArrayList{h, "stop", "--uid", "4294967295"} << unset << 0u << 64 << 0u;
        QTest::newRow("PKEXEC_UID not a decimal") << QByteArrayList{h, "stop"} << QByteArray("1 ") << 0u << 64 << 0u;
        QTest::newRow("PKEXEC_UID empty") << QByteArrayList{h, "stop"} << QByteArray("") << 0u << 64 << 0u;
    }

    void invocation()
    {
        QFETCH(QByteArrayList, arguments);
        QFETCH(QByteArray, pkexecUid);
        QFETCH(uint, effectiveUid);
        QFETCH(int, status);
        QFETCH(uint, caller);
        HelperOutcome refusal;
        // Turns the mark back into an absent variable; an empty value stays present.
        const std::optional<QByteArray> fromPkexec = pkexecUid == "-" ? std::nullopt : std::optional(pkexecUid);
        const std::optional<Invocation> parsed = parseInvocation(arguments, fromPkexec, effectiveUid, &refusal);
        QCOMPARE(parsed ? 0 : int(refusal.status), status);
        if (parsed) {
            QCOMPARE(uint(parsed->caller.uid), caller);
            QCOMPARE(parsed->verb, arguments[1] == "start" ? HelperVerb::start : HelperVerb::stop);
        } else {
            QVERIFY(!refusal.message.isEmpty());
        }
    }

    // Each way a program, a folder or a link on the way could be another's to change.
    void programCheck()
    {
        QTemporaryDir scratch(scratchFolder());
        QVERIFY(scratch.isValid());
        const QString root = makeFolder(scratch.path(), 0755);
        // Makes an empty file with exactly this mode and owner. The check looks at the path and
        // its permissions and does not run the program, so no contents are needed.
        auto program = [](const QString& path, mode_t mode, uid_t owner = 0) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.close();
            ::chmod(path.toUtf8().constData(), mode);
            if (::chown(path.toUtf8().constData(), owner, owner) != 0)
                qWarning("chown failed");
            return path.toUtf8();
        };
        const QByteArray good = program(makeFolder(root + u"/good"_s, 0755) + u"/openvpn"_s, 0755);
        QString why;
        // On failure the comparison shows the reason in place of a path. This works because
        // safeProgramPath runs, and fills `why`, before the argument of value_or is evaluated.
        QCOMPARE(safeProgramPath(good, &why).value_or("refused: " + why.toUtf8()), good);

        // In a sticky folder of root's, like /tmp (a checkout there), when what lies in it is root's.
        const QByteArray inSticky =
            program(makeFolder(makeFolder(root + u"/t"_s, 01777) + u"/build"_s, 0755) + u"/openvpn"_s, 0755);
        // In a sticky folder only an entry's owner, the folder's owner or root can rename or
        // remove the entry, so others cannot swap root's "build". The refused list has the
        // counterparts, where the entry itself belongs to uid 65534.
        QCOMPARE(safeProgramPath(inSticky, &why).value_or("refused: " + why.toUtf8()), inSticky);

        // Links, relative and absolute, owned by root in root's folders: resolved.
        const QString links = makeFolder(root + u"/links"_s, 0755);
        QVERIFY(QFile::link(u"../good/openvpn"_s, links + u"/relative"_s));
        QVERIFY(QFile::link(QString::fromUtf8(good), links + u"/absolute"_s));
        // chained leads to relative, which leads to ../good/openvpn. The result must be the final
        // path, as for the other two, and not the name of the link.
        QVERIFY(QFile::link(u"relative"_s, links + u"/chained"_s));
        for (const char* name : {"relative", "absolute", "chained"})
            QCOMPARE(safeProgramPath((links + u'/' + QLatin1StringView(name)).toUtf8(), &why).value_or(why.toUtf8()),
                     good);

        struct Refused {
            const char* what;
            QByteArray path;
        };
        QList<Refused> refused;
        // The paths built from here on otherwise have root's folders with mode 0755, so that the
        // one spoiled property causes the refusal.
        refused.append({"group-writable program", program(makeFolder(root + u"/g"_s, 0755) + u"/openvpn"_s, 0775)});
        refused.append(
            {"program of another user", program(makeFolder(root + u"/u"_s, 0755) + u"/openvpn"_s, 0755, 65534)});
        refused.append({"world-writable folder", program(makeFolder(root + u"/w"_s, 0777) + u"/openvpn"_s, 0755)});
        refused.append({"another user's program in a sticky folder of root's",
                        program(makeFolder(root + u"/ts"_s, 01777) + u"/openvpn"_s, 0755, 65534)});
        refused.append({"another user's folder in a sticky folder of root's",
                        program(makeFolder(makeFolder(root + u"/tf"_s, 01777) + u"/build"_s, 0755, 65534) +
                                    u"/openvpn"_s,
                                0755)});
        refused.append(
            {"folder of another user", program(makeFolder(root + u"/o"_s, 0755, 65534) + u"/openvpn"_s, 0755)});
        refused.append({"not executable", program(makeFolder(root + u"/x"_s, 0755) + u"/openvpn"_s, 0644)});
        // The target is the good program. What is wrong is the place of the link: anyone who can
        // write to the folder can put another link there.
        const QString writableLinks = makeFolder(root + u"/wl"_s, 0777);
        QFile::link(QString::fromUtf8(good), writableLinks + u"/openvpn"_s);
        refused.append({"link in a world-writable folder", (writableLinks + u"/openvpn"_s).toUtf8()});
        const QString foreignLink = links + u"/foreign"_s;
        QFile::link(QString::fromUtf8(good), foreignLink);
        // lchown changes the link itself. chown would follow it and give the good program to uid
        // 65534, and the findOpenVpn case below still needs that program to be root's.
        QVERIFY(lchown(foreignLink.toUtf8().constData(), 65534, 65534) == 0);
        refused.append({"link of another user", foreignLink.toUtf8()});
        // The link itself is root's, in a root folder, but leads through a writable one.
        QFile::link(writableLinks + u"/../w/openvpn"_s, links + u"/into-writable"_s);
        refused.append({"link into a writable folder", (links + u"/into-writable"_s).toUtf8()});
        // The link names itself, so following it has to stop at some point and end in a refusal.
        QFile::link(u"loop"_s, links + u"/loop"_s);
        refused.append({"link loop", (links + u"/loop"_s).toUtf8()});
        // The folder is root's and has its execute bits set, so owner and mode alone would let it
        // through.
        refused.append({"a folder", (root + u"/good"_s).toUtf8()});
        refused.append({"missing", (root + u"/good/none"_s).toUtf8()});
        refused.append({"relative path", QByteArray("usr/sbin/openvpn")});
        for (const Refused& c : refused) {
            // Cleared so that the reason left by the case before cannot satisfy the check below.
            why.clear();
            const std::optional<QByteArray> path = safeProgramPath(c.path, &why);
            QVERIFY2(!path, c.what);
            QVERIFY2(why.contains(u"refused"_s), c.what);
        }

        // The first that exists is the one: an unsafe one is not passed over for the next.
        QCOMPARE(findOpenVpn({root + u"/none"_s, QString::fromUtf8(good)}, &why).value_or(""), good);
        QVERIFY(!findOpenVpn({QString::fromUtf8(refused.first().path), QString::fromUtf8(good)}, &why));
        QVERIFY(!findOpenVpn({root + u"/none"_s}, &why));
        QVERIFY(why.startsWith(u"no OpenVPN program"_s));
    }

    void runDirectoryRefusesWhatIsNotRootsAlone()
    {
        QTemporaryDir scratch(scratchFolder());
        QVERIFY(scratch.isValid());
        makeFolder(scratch.path(), 0755);
        QString why;
        bool missing = false;
        const QByteArray base = (scratch.path() + u"/run"_s).toUtf8();
        // With creation off, a base that does not exist is reported through `missing`, apart from
        // the text in `why`.
        QVERIFY(!RunDirectory::open(base, 65534, false, &why, &missing));
        QVERIFY(missing);

        const std::optional<RunDirectory> made = RunDirectory::open(base, 65534, true, &why);
        QVERIFY2(made, qPrintable(why));
        // Opening with creation on makes two levels, the base and a folder named after the
        // caller's uid. Both belong to root, also the caller's, so the caller can enter it but not
        // change what is in it.
        for (const QByteArray& path : {base, base + "/65534"}) {
            struct stat status {};
            QVERIFY(lstat(path.constData(), &status) == 0);
            QVERIFY(S_ISDIR(status.st_mode));
            QCOMPARE(status.st_mode & 07777, mode_t(0755));
            QCOMPARE(status.st_uid, uid_t(0));
        }

        // One way to spoil a folder: `spoil` puts something unacceptable at the path it is given,
        // or changes the folder already there.
        struct Case {
            const char* what;
            std::function<void(const QString&)> spoil;
        };
        const QList<Case> cases = {
            {"mode 0775", [](const QString& p) { makeFolder(p, 0775); }},
            {"mode 0700", [](const QString& p) { makeFolder(p, 0700); }},
            {"another owner", [](const QString& p) { makeFolder(p, 0755, 65534); }},
            {"a link to a good folder",
             [&](const QString& p) {
                 // The target would pass by itself, so the refusal must be for the link. It lies
                 // outside the case's folder and is simply reused at the second level.
                 makeFolder(scratch.path() + u"/elsewhere"_s, 0755);
                 QFile::link(scratch.path() + u"/elsewhere"_s, p);
             }},
            {"a file",
             [](const QString& p) {
                 QFile file(p);
                 file.open(QIODevice::WriteOnly);
             }},
        };
        for (const Case& c : cases) {
            // "/base" spoils the base itself; "/base/1" makes a good base first and spoils only
            // the folder of uid 1 in it.
            for (const QString& level : {u"/base"_s, u"/base/1"_s}) {
                const QString caseBase =
                    scratch.path() + u'/' + QLatin1StringView(c.what).toString().replace(u' ', u'-');
                makeFolder(caseBase, 0755);
                if (level.endsWith(u'1'))
                    makeFolder(caseBase + u"/base"_s, 0755);
                c.spoil(caseBase + level);
                why.clear();
                // Creation is on, yet open must refuse what it finds and not repair or replace it.
                QVERIFY2(!RunDirectory::open((caseBase + u"/base"_s).toUtf8(), 1, true, &why),
                         qPrintable(QLatin1StringView(c.what) + level));
                QVERIFY(why.contains(u"run directory"_s));
                // Both levels use the same case folder, so whatever the first left would get in
                // the way of the second.
                QDir(caseBase).removeRecursively();
            }
        }
    }

    // daemon (uid 1) has a private group on Debian; nobody's primary group is nogroup, shared
    // in name with no one but not its own: it reads through an ACL entry. Either way uid 2 cannot.
    void callerAloneReadsTheDaemonsFiles()
    {
        const std::optional<Caller> daemon = lookUpUser(1);
        const std::optional<Caller> nobody = lookUpUser(65534);
        if (!daemon || !nobody || !lookUpUser(2))
            QSKIP("needs the users daemon (1), bin (2) and nobody (65534)");
        QVERIFY(hasPrivateGroup(*daemon));
        QVERIFY(!hasPrivateGroup(*nobody));
        // Caller holds uid, primary group and name. Group 1 is daemon's, and that name is not
        // "someone", so the group does not count as private to this user.
        QVERIFY(!hasPrivateGroup(Caller{12345, 1, "someone"})); // the group is named for another user

        QTemporaryDir scratch(scratchFolder());
        QVERIFY(scratch.isValid());
        makeFolder(scratch.path(), 0755);
        QString why;
        for (const auto& [caller, access] :
             {std::pair{*daemon, CallerReadAccess::privateGroup}, std::pair{*nobody, CallerReadAccess::aclEntry}}) {
            // The scratch folder is the base for both users; each gets a subfolder by uid, so the
            // two rounds do not touch each other's files.
            const std::optional<RunDirectory> directory =
                RunDirectory::open(scratch.path().toUtf8(), caller.uid, true, &why);
            QVERIFY2(directory, qPrintable(why));
            QVERIFY2(directory->makeCallerReadable(RunFiles::log, caller, access, &why), qPrintable(why));
            const QByteArray path = directory->pathOf(RunFiles::log);
            struct stat status {};
            QVERIFY(lstat(path.constData(), &status) == 0);
            QCOMPARE(status.st_uid, uid_t(0));
            // The file is there, empty and with its access set, before anything is written to it.
            QCOMPARE(status.st_size, off_t(0));
            QCOMPARE(status.st_mode & 07777, mode_t(0640)); // with an ACL the group bits are its mask
            // With no buffer and size 0, getxattr returns the attribute's size, or -1 when there
            // is none, so a positive result means the file has an ACL.
            const bool hasAcl = getxattr(path.constData(), "system.posix_acl_access", nullptr, 0) > 0;
            QCOMPARE(hasAcl, access == CallerReadAccess::aclEntry);
            // With a private group the file's group is the caller's. With an ACL entry the group
            // stays root's, and the entry alone lets the caller in.
            QCOMPARE(status.st_gid, access == CallerReadAccess::privateGroup ? caller.primaryGroup : gid_t(0));
            const QStringList read{u"cat"_s, QString::fromUtf8(path)};
            QVERIFY(runAs(caller.uid, read));
            QVERIFY(!runAs(2, read));

            QVERIFY(directory->writeSecret(RunFiles::credentials, "u\np\n", &why));
            QVERIFY(lstat(directory->pathOf(RunFiles::credentials).constData(), &status) == 0);
            QCOMPARE(status.st_mode & 07777, mode_t(0600));
            // The credentials stay root's alone: even the caller, who can read the log beside
            // them, is refused.
            QVERIFY(!runAs(caller.uid, {u"cat"_s, QString::fromUtf8(directory->pathOf(RunFiles::credentials))}));
        }
    }

    // A root process whose arguments name the profile is a tunnel; the same as another user,
    // with other arguments, or gone, is not; stopping one ends it.
    void whichProcessIsATunnel()
    {
        const QByteArray profile("/run/tolvarin-vpn-test/7/tunnel.ovpn");
        // Starts a shell whose argument list ends in `tail`. What follows the script after -c only
        // becomes its $0 and $1, so the shell ignores it, but it stays visible as the process's
        // arguments. The ":" after sleep keeps the shell from replacing itself with sleep, which
        // would lose them.
        auto started = [&](const QStringList& prefix, const QStringList& tail,
                           const QString& script = u"sleep 30; :"_s) {
            auto* process = new QProcess(this);
            process->start(prefix.first(), prefix.mid(1) + QStringList{u"-c"_s, script} + tail);
            process->waitForStarted();
            // waitForStarted returns once the program is launched. setpriv is then still root with
            // the profile among its arguments, and needs a moment to change user and become the
            // shell; the stubborn script needs one to set its trap.
            QTest::qWait(100);
            return process;
        };
        const QStringList asRoot{u"sh"_s};
        const QStringList asNobody{u"setpriv"_s, u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s, u"sh"_s};
        QProcess* tunnel = started(asRoot, {u"--config"_s, QString::fromUtf8(profile)});
        // One character more than the profile's path, so comparing only the beginning would
        // wrongly match.
        QProcess* otherConfig = started(asRoot, {u"--config"_s, QString::fromUtf8(profile) + u'x'});
        QProcess* otherUser = started(asNobody, {u"--config"_s, QString::fromUtf8(profile)});
        // Here the path is part of a longer argument; only a path that is an argument of its own
        // counts.
        QProcess* joined = started(asRoot, {u"--config="_s + QString::fromUtf8(profile)});
        QVERIFY(isOurTunnel(pid_t(tunnel->processId()), profile));
        QVERIFY(!isOurTunnel(pid_t(otherConfig->processId()), profile));
        QVERIFY(!isOurTunnel(pid_t(otherUser->processId()), profile));
        QVERIFY(!isOurTunnel(pid_t(joined->processId()), profile));

        // A process that is not the tunnel must get no signal, even if its pid was handed in, as
        // can happen when a pid is reused.
        QCOMPARE(stopTunnel(pid_t(otherConfig->processId()), profile, 1000), StopResult::notOurs);
        QVERIFY(otherConfig->state() == QProcess::Running);
        QCOMPARE(stopTunnel(pid_t(tunnel->processId()), profile, 1000), StopResult::stopped);
        QVERIFY(tunnel->waitForFinished(1000));
        // CrashExit is Qt's word for ended by a signal; a shell that came to its own end would
        // give NormalExit.
        QCOMPARE(tunnel->exitStatus(), QProcess::CrashExit); // SIGTERM
        // One that ignores SIGTERM gets SIGKILL after the grace.
        QProcess* stubborn = started(asRoot, {u"--config"_s, QString::fromUtf8(profile)},
                                     u"trap '' TERM; while :; do sleep 0.1; done"_s);
        QElapsedTimer stopping;
        stopping.start();
        QCOMPARE(stopTunnel(pid_t(stubborn->processId()), profile, 500), StopResult::stopped);
        // Returning before 500 would mean that SIGKILL came without the grace.
        QVERIFY(stopping.elapsed() >= 500);
        QVERIFY(stubborn->waitForFinished(1000));
        QCOMPARE(stubborn->exitStatus(), QProcess::CrashExit);
        // Ended but not yet reaped: a zombie is no one's tunnel.
        otherUser->kill();
        QTest::qWait(200);
        QCOMPARE(stopTunnel(pid_t(otherUser->processId()), profile, 1000), StopResult::gone);
        for (QProcess* process : {otherConfig, otherUser, joined}) {
            process->kill();
            process->waitForFinished(1000);
        }
        // The first stop ended this process and waitForFinished collected it, so stopping it once
        // more reports gone and is no error.
        QCOMPARE(stopTunnel(pid_t(tunnel->processId()), profile, 1000), StopResult::gone);
    }

    // Contents of a pid file and the pid to be read from them, with 0 for refused. Numbers below 2
    // are refused because kill() gives some of them a wider meaning: 0 is the sender's own process
    // group and -1 every process it may signal, while 1 is init.
    void pidFile_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<int>("pid");
        QTest::newRow("with a line feed") << QByteArray("1234\n") << 1234;
        QTest::newRow("bare") << QByteArray("99") << 99;
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("init") << QByteArray("1\n") << 0;
        QTest::newRow("zero") << QByteArray("0\n") << 0;
        QTest::newRow("negative: a process group") << QByteArray("-1\n") << 0;
        QTest::newRow("two lines") << QByteArray("12\n34\n") << 0;
        QTest::newRow("blank before") << QByteArray(" 12\n") << 0;
        // 4294967296 is 2^32; cut down to 32 bits it would become 0, so it must be refused before
        // any narrowing.
        QTest::newRow("too large") << QByteArray("4294967296\n") << 0;
    }

    void pidFile()
    {
        QFETCH(QByteArray, contents);
        QFETCH(int, pid);
        QCOMPARE(pidInFile(contents).value_or(0), pid);
    }
};

QTEST_GUILESS_MAIN(TestHelperParts)
#include "test_helper_parts.moc"
