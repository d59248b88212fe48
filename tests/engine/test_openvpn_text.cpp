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

class TestOpenVpnText : public QObject {
    Q_OBJECT
private slots:
    void configName_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("de-fra.01_a") << QStringLiteral("tolvarin-de-fra.01_a");
        QTest::newRow("blanks") << QStringLiteral("de fra 01") << QStringLiteral("tolvarin-de_fra_01");
        QTest::newRow("slashes") << QStringLiteral("a/b\\c") << QStringLiteral("tolvarin-a_b_c");
        QTest::newRow("non-Latin") << QStringLiteral("東京-1") << QStringLiteral("tolvarin-__-1");
        QTest::newRow("outside the BMP is one character") << QStringLiteral("🚀x") << QStringLiteral("tolvarin-_x");
        QTest::newRow("quotes and dollars") << QStringLiteral("'$x\"") << QStringLiteral("tolvarin-__x_");
        QTest::newRow("exactly 80 stays") << QString(71, u'x') << QStringLiteral("tolvarin-") + QString(71, u'x');
        QTest::newRow("longer is cut to 80") << QString(100, u'x') << QStringLiteral("tolvarin-") + QString(71, u'x');
    }

    void configName()
    {
        QFETCH(QString, id);
        QFETCH(QString, expected);
        QCOMPARE(configNameFor(OpenVpnProfile(id, {}, {}, {})), expected);
        QVERIFY(expected.size() <= 80);
    }

    void idsThatDifferAfterTheCutShareTheirName()
    {
        const QString stem(90, u'n');
        QCOMPARE(configNameFor(stem + QStringLiteral("-a")), configNameFor(stem + QStringLiteral("-b")));
    }

    void authFileIsTwoLines()
    {
        QCOMPARE(buildAuthFile(QStringLiteral("ann"), QStringLiteral("p@ss word")), QStringLiteral("ann\np@ss word\n"));
    }

    void configFile_data()
    {
        const QString directive = QStringLiteral("auth-user-pass \"/cfg/tolvarin-x.auth\"\n");
        QTest::addColumn<QString>("authPath");
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("expected");
        const QString path = QStringLiteral("/cfg/tolvarin-x.auth");
        QTest::newRow("ends with a line feed")
            << path << QStringLiteral("client\nremote a 1\n") << QStringLiteral("client\nremote a 1\n") + directive;
        QTest::newRow("no final line feed")
            << path << QStringLiteral("client\nremote a 1") << QStringLiteral("client\nremote a 1\n") + directive;
        QTest::newRow("bare directive between blanks removed")
            << path << QStringLiteral("client\n  auth-user-pass \t\nremote a 1\n")
            << QStringLiteral("client\nremote a 1\n") + directive;
        QTest::newRow("directive with a file kept") << path << QStringLiteral("auth-user-pass creds.txt\n")
                                                    << QStringLiteral("auth-user-pass creds.txt\n") + directive;
        QTest::newRow("carriage returns stay") << path << QStringLiteral("client\r\nauth-user-pass\r\nremote a\r\n")
                                               << QStringLiteral("client\r\nremote a\r\n") + directive;
        QTest::newRow("empty text") << path << QString() << QStringLiteral("\n") + directive;
        QTest::newRow("backslashes in the path become slashes")
            << QStringLiteral("C:\\cfg\\tolvarin-x.auth") << QStringLiteral("client\n")
            << QStringLiteral("client\nauth-user-pass \"C:/cfg/tolvarin-x.auth\"\n");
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
        QTest::newRow("plain") << QStringLiteral("/a/b") << QStringLiteral("'/a/b'");
        QTest::newRow("apostrophe") << QStringLiteral("Ann O'Neil") << QStringLiteral("'Ann O'\\''Neil'");
        QTest::newRow("blank") << QStringLiteral("a b") << QStringLiteral("'a b'");
        QTest::newRow("dollar") << QStringLiteral("$HOME") << QStringLiteral("'$HOME'");
        QTest::newRow("backslash") << QStringLiteral("a\\b") << QStringLiteral("'a\\b'");
        QTest::newRow("double quote") << QStringLiteral("\"q\"") << QStringLiteral("'\"q\"'");
        QTest::newRow("empty") << QString() << QStringLiteral("''");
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
        QTest::newRow("plain") << QStringLiteral("$x y") << QStringLiteral("$x y");
        QTest::newRow("backslash doubled") << QStringLiteral("a\\b") << QStringLiteral("a\\\\b");
        QTest::newRow("double quote") << QStringLiteral("say \"hi\"") << QStringLiteral("say \\\"hi\\\"");
        QTest::newRow("backslash before quote") << QStringLiteral("\\\"") << QStringLiteral("\\\\\\\"");
        QTest::newRow("quoted apostrophe") << QStringLiteral("'\\''") << QStringLiteral("'\\\\''");
    }

    void appleScriptEscaping()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(OpenVpnMacInstall::_appleScript(text), escaped);
    }

    static OpenVpnInstall macInstall()
    {
        OpenVpnInstall install;
        install.binaryPath = QStringLiteral("/opt/homebrew/sbin/openvpn");
        install.configDir = QStringLiteral("/Users/Ann O'Neil/Library/Application Support/tolvarin-vpn/config");
        install.runBase = QStringLiteral("/var/run/tolvarin-vpn");
        install.user = 501;
        return install;
    }

    void startStatementWrapsTheStartScript()
    {
        const StartScriptInput input{macInstall(), QStringLiteral("tolvarin-x"), QByteArray(64, 'a'),
                                     QByteArray(64, 'b'), QStringLiteral("5eed")};
        const QString script = OpenVpnShell::startScript(input);
        QCOMPARE(OpenVpnMacInstall::connectCommand(input), OpenVpnMacInstall::statementFor(script));
        // Staged paths pass both quoting layers; root's paths are the uid's own.
        QVERIFY(OpenVpnMacInstall::connectCommand(input).contains(QStringLiteral(
            "'/Users/Ann O'\\\\''Neil/Library/Application Support/tolvarin-vpn/config/tolvarin-x.ovpn'")));
        QVERIFY(script.contains(QStringLiteral("c='/var/run/tolvarin-vpn/501/tolvarin-x.ovpn'; "
                                               "a='/var/run/tolvarin-vpn/501/tolvarin-x.auth'; "
                                               "l='/var/run/tolvarin-vpn/501/tolvarin-x.log'; "
                                               "p='/var/run/tolvarin-vpn/501/tolvarin-x.pid'")));
        // The program found is where the walk to it begins; what it leads to is started.
        QVERIFY(script.contains(QStringLiteral("s='/opt/homebrew/sbin/openvpn'; ")));
        QVERIFY(script.contains(QStringLiteral("\"$b\" --log \"$l\" --config \"$c\" "
                                               "--script-security 1 --verb 3 --writepid \"$p\" --daemon")));
        QVERIFY(script.contains(QStringLiteral("-type d -user 0 -perm 755")));
        QVERIFY(script.contains(QStringLiteral("*' ") + QString(64, u'a') + QStringLiteral("'|'")));
        QVERIFY(script.contains(QStringLiteral("*' ") + QString(64, u'b') + QStringLiteral("'|'")));
        QVERIFY(script.contains(QStringLiteral("'/Users/Ann O'\\''Neil/Library/Application "
                                               "Support/tolvarin-vpn/config/tolvarin-x.5eed.abandoned'")));
        // Every program by absolute path: each command word is a builtin or starts with "/".
        for (const QString& word :
             {QStringLiteral("cat "), QStringLiteral("ps "), QStringLiteral("rm "), QStringLiteral("sleep "),
              QStringLiteral("openssl "), QStringLiteral("grep "), QStringLiteral("sha256sum"),
              QStringLiteral("shasum"), QStringLiteral("find "), QStringLiteral("readlink "), QStringLiteral("id "),
              QStringLiteral("awk "), QStringLiteral("getent "), QStringLiteral("setfacl "), QStringLiteral("chgrp "),
              QStringLiteral("chmod ")}) {
            QVERIFY2(!script.contains(u' ' + word) && !script.contains(u'(' + word) && !script.contains(u'\n' + word),
                     qPrintable(word));
        }
    }

    void stopStatementWrapsTheStopScript()
    {
        OpenVpnMacInstall install;
        static_cast<OpenVpnInstall&>(install) = macInstall();
        const QString statement = install.disconnectCommand(QStringLiteral("tolvarin-x"));
        QVERIFY(statement.startsWith(QStringLiteral("do shell script \"")));
        QVERIFY(statement.endsWith(QStringLiteral("\" with administrator privileges")));
        const QString script = OpenVpnShell::stopScript(install, QStringLiteral("tolvarin-x"));
        QCOMPARE(statement, OpenVpnMacInstall::statementFor(script));
        QVERIFY(script.startsWith(QStringLiteral("p='/var/run/tolvarin-vpn/501/tolvarin-x.pid'; "
                                                 "c='/var/run/tolvarin-vpn/501/tolvarin-x.ovpn'; ")));
        QVERIFY(script.contains(QStringLiteral("/bin/rm -f '/var/run/tolvarin-vpn/501/tolvarin-x.auth' \"$c\"")));
        QVERIFY(script.endsWith(QStringLiteral("exit 0")));
    }

    // The preparation's one result, and the macOS engine's files and script made from it:
    // nothing of the profile or the password reaches the script, and the digests are those of
    // the exact bytes to be staged.
    void startPlan()
    {
        const OpenVpnProfile profile(QStringLiteral("de fra/1"),
                                     QStringLiteral("client\nup /x\n<key>\nPRIVATE-KEY-BYTES\n</key>\n"),
                                     QStringLiteral("ann"), QStringLiteral("pa$$'word"));
        const auto planned = planStart(profile, configNameFor(profile));
        QVERIFY(std::holds_alternative<StartPlan>(planned));
        const StartPlan& plan = std::get<StartPlan>(planned);
        QCOMPARE(plan.configName, QStringLiteral("tolvarin-de_fra_1"));
        QCOMPARE(plan.dropped, QStringList{QStringLiteral("up")});
        QCOMPARE(plan.checkedProfile, QByteArray("client\n<key>\nPRIVATE-KEY-BYTES\n</key>\n"));
        QCOMPARE(plan.username, QStringLiteral("ann"));
        QCOMPARE(plan.password, QStringLiteral("pa$$'word"));

        const ScriptedStart start = scriptedStart(macInstall(), plan, QStringLiteral("5eed"));
        QCOMPARE(start.profileText,
                 QByteArray("client\n<key>\nPRIVATE-KEY-BYTES\n</key>\n"
                            "auth-user-pass \"/var/run/tolvarin-vpn/501/tolvarin-de_fra_1.auth\"\n"));
        QCOMPARE(start.authText, QByteArray("ann\npa$$'word\n"));
        QVERIFY(start.script.contains(QString::fromLatin1(sha256Hex(start.profileText))));
        QVERIFY(start.script.contains(QString::fromLatin1(sha256Hex(start.authText))));
        QVERIFY(!start.script.contains(QStringLiteral("pa$$")));
        QVERIFY(!start.script.contains(QStringLiteral("PRIVATE-KEY")));

        const OpenVpnProfile unsafe(QStringLiteral("x"), QStringLiteral("client\n\x01"), QStringLiteral("ann"),
                                    QStringLiteral("p"));
        QVERIFY(std::holds_alternative<UnsafeProfile>(planStart(unsafe, QStringLiteral("x"))));
    }

    void macSearchListIsTheDefault()
    {
        QCOMPARE(OpenVpnMacInstallOptions{}.searchList,
                 (QStringList{QStringLiteral("/opt/homebrew/sbin/openvpn"), QStringLiteral("/usr/local/sbin/openvpn"),
                              QStringLiteral("/opt/homebrew/bin/openvpn"), QStringLiteral("/usr/local/bin/openvpn")}));
        QCOMPARE(OpenVpnLinuxInstallOptions{}.searchList, BuildSettings::openVpnSearchList());
        QCOMPARE(OpenVpnLinuxInstallOptions{}.runBase, BuildSettings::runBase());
    }

    void findOrder_data()
    {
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
            searchList.append(dir.filePath(QStringLiteral("p%1/openvpn").arg(i)));
        for (int i = 0; i < 4; ++i) {
            const QString path = searchList.at(i);
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            if (present.contains(i)) {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
            } else if (i == 0) {
                QVERIFY(QDir().mkpath(path)); // a directory of that name is no installation
            }
        }

        const auto mac = OpenVpnMacInstall::find({searchList, QStringLiteral("/Users/ann")});
        const auto onLinux = OpenVpnLinuxInstall::find({searchList, QStringLiteral("/run/tolvarin-vpn")});
        if (chosen < 0) {
            QVERIFY(!mac);
            QVERIFY(!onLinux);
            return;
        }
        QVERIFY(mac);
        QVERIFY(onLinux);
        QCOMPARE(mac->binaryPath, searchList.at(chosen));
        QCOMPARE(onLinux->binaryPath, searchList.at(chosen));
        QCOMPARE(mac->configDir, QStringLiteral("/Users/ann/Library/Application Support/tolvarin-vpn/config"));
        // Root's directories, one per user: the uid is the client's own.
        const QString uid = QString::number(::getuid());
        QCOMPARE(mac->runDir(), QStringLiteral("/var/run/tolvarin-vpn/") + uid);
        QCOMPARE(onLinux->runDir(), QStringLiteral("/run/tolvarin-vpn/") + uid);
        QCOMPARE(mac->runOwner, 0u);
        QCOMPARE(onLinux->logFilePath(helperTunnelName),
                 QStringLiteral("/run/tolvarin-vpn/") + uid + QStringLiteral("/tunnel.log"));
    }

    // The macOS engine stages its files in the user's folder; the Linux engine stages nothing.
    void findNeedsAHomeOnMacOs()
    {
        QTemporaryDir dir;
        const QString binary = dir.filePath(QStringLiteral("openvpn"));
        QFile file(binary);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(!OpenVpnMacInstall::find({{binary}, QString()}));
        QVERIFY(OpenVpnLinuxInstall::find({{binary}, QStringLiteral("/run/tolvarin-vpn")}));
    }
};

QTEST_GUILESS_MAIN(TestOpenVpnText)
#include "test_openvpn_text.moc"
