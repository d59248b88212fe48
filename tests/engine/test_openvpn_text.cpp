// The pure texts of the engine: configuration names, credential and configuration files, shell
// and AppleScript quoting, the statements, the start plan, and finding OpenVPN.

#include "support/log_capture.h"
#include "vpn/engine/openvpn_config.h"
#include "vpn/engine/openvpn_install.h"
#include "vpn/engine/openvpn_start.h"
#include "vpn/engine/vpn_engine.h"
#include "vpn/engine/vpn_engine_linux.h"
#include "vpn/engine/vpn_engine_macos.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Checks the strings and plans the engine builds before it starts OpenVPN, by comparing them with
// literal results; no tunnel is started and no script is run. Qt Test calls a slot ending in _data
// first and then runs the slot of the same name once for each row. The class has no fields, so the
// tests share no state and need no order among themselves. macInstall() gives the start, stop and
// plan tests one fixed installation, which is why user 501 recurs in their paths. Only the tests
// of find touch the disk, inside temporary folders.
class TestOpenVpnText : public QObject {
    Q_OBJECT
private slots:
    void configName_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"de-fra.01_a"_s << u"tolvarin-de-fra.01_a"_s;
        QTest::newRow("blanks") << u"de fra 01"_s << u"tolvarin-de_fra_01"_s;
        QTest::newRow("slashes") << u"a/b\\c"_s << u"tolvarin-a_b_c"_s;
        QTest::newRow("non-Latin") << u"東京-1"_s << u"tolvarin-__-1"_s;
        // The rocket takes two UTF-16 units in a QString, yet one underscore is expected, so
        // replacement must go by code point and not by QChar.
        QTest::newRow("outside the BMP is one character") << u"🚀x"_s << u"tolvarin-_x"_s;
        QTest::newRow("quotes and dollars") << u"'$x\""_s << u"tolvarin-__x_"_s;
        // The prefix "tolvarin-" has 9 characters, so 71 of the id still fit: 9 + 71 = 80. The
        // next row's 100 characters lose their last 29.
        QTest::newRow("exactly 80 stays") << QString(71, u'x') << u"tolvarin-"_s + QString(71, u'x');
        QTest::newRow("longer is cut to 80") << QString(100, u'x') << u"tolvarin-"_s + QString(71, u'x');
    }

    void configName()
    {
        QFETCH(QString, id);
        QFETCH(QString, expected);
        QCOMPARE(configNameFor(OpenVpnProfile(id, {}, {}, {})), expected);
        QVERIFY(expected.size() <= 80);
    }

    // The stem of 90 already passes the 71 characters that are kept, so "-a" and "-b" are both cut
    // away. A configuration name therefore does not identify a profile uniquely, and files named
    // after it can coincide.
    void idsThatDifferAfterTheCutShareTheirName()
    {
        const QString stem(90, u'n');
        QCOMPARE(configNameFor(stem + u"-a"_s), configNameFor(stem + u"-b"_s));
    }

    void authFileIsTwoLines() { QCOMPARE(buildAuthFile(u"ann"_s, u"p@ss word"_s), u"ann\np@ss word\n"_s); }

    void configFile_data()
    {
        const QString directive = u"auth-user-pass \"/cfg/tolvarin-x.auth\"\n"_s;
        QTest::addColumn<QString>("authPath");
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("expected");
        const QString path = u"/cfg/tolvarin-x.auth"_s;
        QTest::newRow("ends with a line feed")
            << path << u"client\nremote a 1\n"_s << u"client\nremote a 1\n"_s + directive;
        // The line feed must be added before the directive, or it would run on from "remote a 1"
        // as further arguments of that line.
        QTest::newRow("no final line feed") << path << u"client\nremote a 1"_s << u"client\nremote a 1\n"_s + directive;
        QTest::newRow("bare directive between blanks removed")
            << path << u"client\n  auth-user-pass \t\nremote a 1\n"_s << u"client\nremote a 1\n"_s + directive;
        // Only the bare form is taken out here. A directive that has an argument stays, and the
        // engine's own line still follows it.
        QTest::newRow("directive with a file kept")
            << path << u"auth-user-pass creds.txt\n"_s << u"auth-user-pass creds.txt\n"_s + directive;
        // The bare directive is recognised despite its carriage return. The other lines keep
        // theirs, while the appended line ends in a line feed alone.
        QTest::newRow("carriage returns stay")
            << path << u"client\r\nauth-user-pass\r\nremote a\r\n"_s << u"client\r\nremote a\r\n"_s + directive;
        // Empty text does not end in a line feed either, so one is added and the result opens with
        // a blank line.
        QTest::newRow("empty text") << path << QString() << u"\n"_s + directive;
        // OpenVPN reads a backslash inside double quotes as an escape, so a Windows path has to be
        // written with slashes.
        QTest::newRow("backslashes in the path become slashes")
            << u"C:\\cfg\\tolvarin-x.auth"_s << u"client\n"_s
            << u"client\nauth-user-pass \"C:/cfg/tolvarin-x.auth\"\n"_s;
    }

    void configFile()
    {
        QFETCH(QString, authPath);
        QFETCH(QString, config);
        QFETCH(QString, expected);
        QCOMPARE(buildConfigFile(authPath, config), expected);
    }

    void shellQuoting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << u"/a/b"_s << u"'/a/b'"_s;
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped
        // apostrophe is written and the quote is opened again: O'Neil becomes 'O'\''Neil'.
        QTest::newRow("apostrophe") << u"Ann O'Neil"_s << u"'Ann O'\\''Neil'"_s;
        QTest::newRow("blank") << u"a b"_s << u"'a b'"_s;
        QTest::newRow("dollar") << u"$HOME"_s << u"'$HOME'"_s;
        QTest::newRow("backslash") << u"a\\b"_s << u"'a\\b'"_s;
        QTest::newRow("double quote") << u"\"q\""_s << u"'\"q\"'"_s;
        // The empty text must still give a pair of quotes, or the argument would vanish and later
        // ones would move up a place.
        QTest::newRow("empty") << QString() << u"''"_s;
    }

    void shellQuoting()
    {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(OpenVpnMacInstall::_q(text), quoted);
    }

    void appleScriptEscaping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("plain") << u"$x y"_s << u"$x y"_s;
        QTest::newRow("backslash doubled") << u"a\\b"_s << u"a\\\\b"_s;
        QTest::newRow("double quote") << u"say \"hi\""_s << u"say \\\"hi\\\""_s;
        // Backslashes have to be doubled before quotes are escaped. In the other order the
        // backslash added for the quote would be doubled too, and the quote would end the
        // AppleScript string.
        QTest::newRow("backslash before quote") << u"\\\""_s << u"\\\\\\\""_s;
        QTest::newRow("quoted apostrophe") << u"'\\''"_s << u"'\\\\''"_s;
    }

    void appleScriptEscaping()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(OpenVpnMacInstall::_appleScript(text), escaped);
    }

    // The apostrophe and the blanks in configDir are there to exercise the quoting.
    static OpenVpnInstall macInstall()
    {
        OpenVpnInstall install;
        install.binaryPath = u"/opt/homebrew/sbin/openvpn"_s;
        install.configDir = u"/Users/Ann O'Neil/Library/Application Support/tolvarin-vpn/config"_s;
        install.runBase = u"/var/run/tolvarin-vpn"_s;
        install.user = 501;
        return install;
    }

    void startStatementWrapsTheStartScript()
    {
        const StartScriptInput input{macInstall(), u"tolvarin-x"_s, QByteArray(64, 'a'), QByteArray(64, 'b'),
                                     u"5eed"_s};
        const QString script = OpenVpnShell::startScript(input);
        // The shell layer comes first and the AppleScript layer second: O'Neil is O'\''Neil in the
        // script and O'\\''Neil in the statement.
        QCOMPARE(OpenVpnMacInstall::connectCommand(input), OpenVpnMacInstall::statementFor(script));
        // Staged paths pass both quoting layers; root's paths are the uid's own.
        QVERIFY(OpenVpnMacInstall::connectCommand(input).contains(
            u"'/Users/Ann O'\\\\''Neil/Library/Application Support/tolvarin-vpn/config/tolvarin-x.ovpn'"_s));
        QVERIFY(script.contains(u"c='/var/run/tolvarin-vpn/501/tolvarin-x.ovpn'; "
                                "a='/var/run/tolvarin-vpn/501/tolvarin-x.auth'; "
                                "l='/var/run/tolvarin-vpn/501/tolvarin-x.log'; "
                                "p='/var/run/tolvarin-vpn/501/tolvarin-x.pid'"_s));
        // The program found is where the walk to it begins; what it leads to is started.
        QVERIFY(script.contains(u"s='/opt/homebrew/sbin/openvpn'; "_s));
        // OpenVPN takes its options in order, so --script-security 1 has to come after --config to
        // override a level set in the file.
        QVERIFY(script.contains(u"\"$b\" --log \"$l\" --config \"$c\" "
                                "--script-security 1 --verb 3 --writepid \"$p\" --daemon"_s));
        QVERIFY(script.contains(u"-type d -user 0 -perm 755"_s));
        QVERIFY(script.contains(u"*' "_s + QString(64, u'a') + u"'|'"_s));
        QVERIFY(script.contains(u"*' "_s + QString(64, u'b') + u"'|'"_s));
        QVERIFY(script.contains(u"'/Users/Ann O'\\''Neil/Library/Application "
                                "Support/tolvarin-vpn/config/tolvarin-x.5eed.abandoned'"_s));
        // Every program by absolute path: each command word is a builtin or starts with "/".
        for (const QString& word :
             {u"cat "_s, u"ps "_s, u"rm "_s, u"sleep "_s, u"openssl "_s, u"grep "_s, u"sha256sum"_s, u"shasum"_s,
              u"find "_s, u"readlink "_s, u"id "_s, u"awk "_s, u"getent "_s, u"setfacl "_s, u"chgrp "_s, u"chmod "_s}) {
            // A program name counts as bare after a blank, an opening parenthesis or a line feed.
            // "/bin/rm " passes because a slash stands before the name.
            QVERIFY2(!script.contains(u' ' + word) && !script.contains(u'(' + word) && !script.contains(u'\n' + word),
                     qPrintable(word));
        }
    }

    void stopStatementWrapsTheStopScript()
    {
        OpenVpnMacInstall install;
        // macInstall() returns the base type, so only the base part is assigned and the fields
        // that OpenVpnMacInstall adds keep their defaults.
        static_cast<OpenVpnInstall&>(install) = macInstall();
        const QString statement = install.disconnectCommand(u"tolvarin-x"_s);
        QVERIFY(statement.startsWith(u"do shell script \""_s));
        QVERIFY(statement.endsWith(u"\" with administrator privileges"_s));
        const QString script = OpenVpnShell::stopScript(install, u"tolvarin-x"_s);
        QCOMPARE(statement, OpenVpnMacInstall::statementFor(script));
        QVERIFY(script.startsWith(u"p='/var/run/tolvarin-vpn/501/tolvarin-x.pid'; "
                                  "c='/var/run/tolvarin-vpn/501/tolvarin-x.ovpn'; "_s));
        QVERIFY(script.contains(u"/bin/rm -f '/var/run/tolvarin-vpn/501/tolvarin-x.auth' \"$c\""_s));
        // AppleScript's do shell script raises an error on a nonzero status, so a stop that
        // reaches its end must report success explicitly.
        QVERIFY(script.endsWith(u"exit 0"_s));
    }

    // The preparation's one result, and the macOS engine's files and script made from it:
    // nothing of the profile or the password reaches the script, and the digests are those of
    // the exact bytes to be staged.
    void startPlan()
    {
        // The "up" line is there to be dropped, the blank and slash in the id to be replaced, and
        // the dollars and apostrophe in the password to come through unchanged.
        const OpenVpnProfile profile(u"de fra/1"_s, u"client\nup /x\n<key>\nPRIVATE-KEY-BYTES\n</key>\n"_s, u"ann"_s,
                                     u"pa$$'word"_s);
        const auto planned = planStart(profile, configNameFor(profile));
        QVERIFY(std::holds_alternative<StartPlan>(planned));
        const StartPlan& plan = std::get<StartPlan>(planned);
        QCOMPARE(plan.configName, u"tolvarin-de_fra_1"_s);
        QCOMPARE(plan.dropped, QStringList{u"up"_s});
        QCOMPARE(plan.checkedProfile, QByteArray("client\n<key>\nPRIVATE-KEY-BYTES\n</key>\n"));
        QCOMPARE(plan.username, u"ann"_s);
        QCOMPARE(plan.password, u"pa$$'word"_s);

        const ScriptedStart start = scriptedStart(macInstall(), plan, u"5eed"_s);
        // The appended directive names the copy in root's run folder, not the staged file in the
        // user's configuration folder.
        QCOMPARE(start.profileText,
                 QByteArray("client\n<key>\nPRIVATE-KEY-BYTES\n</key>\n"
                            "auth-user-pass \"/var/run/tolvarin-vpn/501/tolvarin-de_fra_1.auth\"\n"));
        QCOMPARE(start.authText, QByteArray("ann\npa$$'word\n"));
        // The digest covers profileText with its appended directive, so a digest of checkedProfile
        // would not match the staged bytes.
        QVERIFY(start.script.contains(QString::fromLatin1(sha256Hex(start.profileText))));
        QVERIFY(start.script.contains(QString::fromLatin1(sha256Hex(start.authText))));
        QVERIFY(!start.script.contains(u"pa$$"_s));
        QVERIFY(!start.script.contains(u"PRIVATE-KEY"_s));

        // A control character refuses the whole profile: the result is UnsafeProfile, not a plan
        // with that line dropped.
        const OpenVpnProfile unsafe(u"x"_s, u"client\n\x01"_s, u"ann"_s, u"p"_s);
        QVERIFY(std::holds_alternative<UnsafeProfile>(planStart(unsafe, u"x"_s)));
    }

    void macSearchListIsTheDefault()
    {
        // The order is part of the contract, since find takes the first match: both sbin folders
        // come before both bin folders.
        QCOMPARE(OpenVpnMacInstallOptions{}.searchList,
                 (QStringList{u"/opt/homebrew/sbin/openvpn"_s, u"/usr/local/sbin/openvpn"_s,
                              u"/opt/homebrew/bin/openvpn"_s, u"/usr/local/bin/openvpn"_s}));
        QCOMPARE(OpenVpnLinuxInstallOptions{}.searchList, BuildSettings::openVpnSearchList());
        QCOMPARE(OpenVpnLinuxInstallOptions{}.runBase, BuildSettings::runBase());
    }

    void findOrder_data()
    {
        // "present" holds the indexes of the search list at which a file is made; a chosen index
        // of -1 means that nothing may be found.
        QTest::addColumn<QList<int>>("present");
        QTest::addColumn<int>("chosen");
        QTest::newRow("none") << QList<int>{} << -1;
        QTest::newRow("first and last: first wins") << QList<int>{0, 3} << 0;
        QTest::newRow("only the last") << QList<int>{3} << 3;
        QTest::newRow("second and third") << QList<int>{1, 2} << 1;
    }

    void findOrder()
    {
        QFETCH(QList<int>, present);
        QFETCH(int, chosen);
        QTemporaryDir dir;
        QStringList searchList;
        for (int i = 0; i < 4; ++i)
            searchList.append(dir.filePath(u"p%1/openvpn"_s.arg(i)));
        for (int i = 0; i < 4; ++i) {
            const QString path = searchList.at(i);
            // The parent folder is made for absent entries too, so what is missing there is the
            // program alone.
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            if (present.contains(i)) {
                QFile file(path);
                // The file is empty and gets no execute permission, so find is expected to go by
                // its presence as a file, not by whether it can run.
                QVERIFY(file.open(QIODevice::WriteOnly));
            } else if (i == 0) {
                QVERIFY(QDir().mkpath(path)); // a directory of that name is no installation
            }
        }

        const auto mac = OpenVpnMacInstall::find({searchList, u"/Users/ann"_s});
        const auto onLinux = OpenVpnLinuxInstall::find({searchList, u"/run/tolvarin-vpn"_s});
        if (chosen < 0) {
            QVERIFY(!mac);
            QVERIFY(!onLinux);
            // Both results are empty here, and the lines below would dereference them.
            return;
        }
        QVERIFY(mac);
        QVERIFY(onLinux);
        QCOMPARE(mac->binaryPath, searchList.at(chosen));
        QCOMPARE(onLinux->binaryPath, searchList.at(chosen));
        QCOMPARE(mac->configDir, u"/Users/ann/Library/Application Support/tolvarin-vpn/config"_s);
        // Root's directories, one per user: the uid is the client's own.
        const QString uid = QString::number(::getuid());
        QCOMPARE(mac->runDir(), u"/var/run/tolvarin-vpn/"_s + uid);
        QCOMPARE(onLinux->runDir(), u"/run/tolvarin-vpn/"_s + uid);
        QCOMPARE(mac->runOwner, 0u);
        // The Linux log is named after the helper's fixed tunnel name, so it does not vary with
        // the profile.
        QCOMPARE(onLinux->logFilePath(helperTunnelName), u"/run/tolvarin-vpn/"_s + uid + u"/tunnel.log"_s);
    }

    // The macOS engine stages its files in the user's folder; the Linux engine stages nothing.
    void findNeedsAHomeOnMacOs()
    {
        QTemporaryDir dir;
        const QString binary = dir.filePath(u"openvpn"_s);
        QFile file(binary);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The program exists, so the empty home alone must make the macOS search fail; the Linux
        // search finds the same file.
        QVERIFY(!OpenVpnMacInstall::find({{binary}, QString()}));
        QVERIFY(OpenVpnLinuxInstall::find({{binary}, u"/run/tolvarin-vpn"_s}));
    }
};

// Nothing here needs a window, so a QCoreApplication is enough. The .moc include is needed because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestOpenVpnText)
#include "test_openvpn_text.moc"
