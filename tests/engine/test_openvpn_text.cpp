// The pure texts of the engine: configuration names, credential and configuration files, the
// directive filter, shell and AppleScript quoting, the statements, and finding OpenVPN.

#include "support/log_capture.h"
#include "utilities/openvpn_config.h"
#include "utilities/openvpn_install.h"
#include "utilities/vpn_engine.h"
#include "utilities/vpn_engine_linux.h"
#include "utilities/vpn_engine_macos.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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

    void directiveFilter_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("dropped");
        const QStringList up{QStringLiteral("up")};
        const QStringList none;
        QTest::newRow("plain") << QStringLiteral("client\nup /x\nremote a 1") << QStringLiteral("client\nremote a 1")
                               << up;
        QTest::newRow("double dash") << QStringLiteral("client\n--up /x\n") << QStringLiteral("client\n") << up;
        QTest::newRow("double-quoted name") << QStringLiteral("\"up\" /x\nclient") << QStringLiteral("client") << up;
        QTest::newRow("quoted double dash") << QStringLiteral("\"--up\" /x\nclient") << QStringLiteral("client") << up;
        QTest::newRow("single-quoted name") << QStringLiteral("'up' /x\nclient") << QStringLiteral("client") << up;
        QTest::newRow("leading blank") << QStringLiteral(" up /x\nclient") << QStringLiteral("client") << up;
        QTest::newRow("leading tab") << QStringLiteral("\tup /x\nclient") << QStringLiteral("client") << up;
        QTest::newRow("vertical tab and form feed")
            << QStringLiteral("\vup\f/x\nclient") << QStringLiteral("client") << up;
        QTest::newRow("escaped blank first") << QStringLiteral("\\ up /x\nclient") << QStringLiteral("client") << up;
        QTest::newRow("byte-order mark on the first line")
            << QStringLiteral("\uFEFFup /x\nclient") << QStringLiteral("client") << up;
        QTest::newRow("carriage return line ends")
            << QStringLiteral("up /x\r\nclient\r\n") << QStringLiteral("client\r\n") << up;
        QTest::newRow("names are case-sensitive")
            << QStringLiteral("UP /x\nUp /y") << QStringLiteral("UP /x\nUp /y") << none;
        QTest::newRow("hash comment") << QStringLiteral("# up /x\n  #up /x") << QStringLiteral("# up /x\n  #up /x")
                                      << none;
        QTest::newRow("semicolon comment") << QStringLiteral("; up /x") << QStringLiteral("; up /x") << none;
        QTest::newRow("quote inside a bare name") << QStringLiteral("u\"p\" /x") << QStringLiteral("u\"p\" /x") << none;
        QTest::newRow("quoted part is its own token")
            << QStringLiteral("\"u\"p /x") << QStringLiteral("\"u\"p /x") << none;
        QTest::newRow("similar names stay")
            << QStringLiteral("up-delay\nupx 1\nremote up.example 1194\nroute-nopull")
            << QStringLiteral("up-delay\nupx 1\nremote up.example 1194\nroute-nopull") << none;
        QTest::newRow("inline block content is not parsed")
            << QStringLiteral("<ca>\nup /x\n-----END-----\n</ca>\nremote a 1")
            << QStringLiteral("<ca>\nup /x\n-----END-----\n</ca>\nremote a 1") << none;
        QTest::newRow("indented close tag ends the block")
            << QStringLiteral("<ca>\nX\n  </ca>\nup /x") << QStringLiteral("<ca>\nX\n  </ca>") << up;
        QTest::newRow("block of a dropped directive")
            << QStringLiteral("<up>\n/x\n</up>\nclient") << QStringLiteral("client") << up;
        QTest::newRow("setenv would smuggle any option")
            << QStringLiteral("setenv opt up /x\nclient") << QStringLiteral("client")
            << QStringList{QStringLiteral("setenv")};
        QTest::newRow("families by prefix")
            << QStringLiteral("pkcs11-providers /p.so\npkcs11-id x\nmanagement 127.0.0.1 7505\nmanagement-hold\nca c")
            << QStringLiteral("ca c")
            << QStringList{QStringLiteral("pkcs11-providers"), QStringLiteral("pkcs11-id"),
                           QStringLiteral("management"), QStringLiteral("management-hold")};
        QTest::newRow("each name once, in order")
            << QStringLiteral("script-security 2\nup /a\ndown /b\nup /c\nclient") << QStringLiteral("client")
            << QStringList{QStringLiteral("script-security"), QStringLiteral("up"), QStringLiteral("down")};
    }

    void directiveFilter()
    {
        QFETCH(QString, config);
        QFETCH(QString, expected);
        QFETCH(QStringList, dropped);
        const FilteredConfig filtered = dropUnsafeDirectives(config);
        QCOMPARE(filtered.text, expected);
        QCOMPARE(filtered.dropped, dropped);
    }

    void everyListedDirectiveIsDropped()
    {
        const QStringList names = {QStringLiteral("script-security"),
                                   QStringLiteral("up"),
                                   QStringLiteral("down"),
                                   QStringLiteral("route-up"),
                                   QStringLiteral("route-pre-down"),
                                   QStringLiteral("ipchange"),
                                   QStringLiteral("client-connect"),
                                   QStringLiteral("client-disconnect"),
                                   QStringLiteral("learn-address"),
                                   QStringLiteral("tls-verify"),
                                   QStringLiteral("auth-user-pass-verify"),
                                   QStringLiteral("plugin"),
                                   QStringLiteral("engine"),
                                   QStringLiteral("providers"),
                                   QStringLiteral("pkcs11-providers"),
                                   QStringLiteral("pkcs11-cert-private"),
                                   QStringLiteral("management"),
                                   QStringLiteral("management-query-passwords"),
                                   QStringLiteral("log"),
                                   QStringLiteral("log-append"),
                                   QStringLiteral("status"),
                                   QStringLiteral("replay-persist"),
                                   QStringLiteral("tmp-dir"),
                                   QStringLiteral("writepid"),
                                   QStringLiteral("daemon"),
                                   QStringLiteral("cd"),
                                   QStringLiteral("chroot"),
                                   QStringLiteral("config"),
                                   QStringLiteral("setenv"),
                                   QStringLiteral("setenv-safe"),
                                   QStringLiteral("iproute")};
        for (const QString& name : names) {
            const FilteredConfig filtered =
                dropUnsafeDirectives(QStringLiteral("client\n") + name + QStringLiteral(" x\n"));
            QVERIFY2(filtered.text == QStringLiteral("client\n"), qPrintable(name));
            QCOMPARE(filtered.dropped, QStringList{name});
        }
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

    void startStatementText()
    {
        OpenVpnMacInstall install;
        install.binaryPath = QStringLiteral("/opt/homebrew/sbin/openvpn");
        install.configDir = QStringLiteral("/Users/Ann O'Neil/Library/Application Support/tolvarin-vpn/config");
        install.logDir = QStringLiteral("/Users/Ann O'Neil/Library/Application Support/tolvarin-vpn/log");
        // Written out by hand: the statement as osascript receives it.
        QString expected = QStringLiteral(
            "do shell script \"if [ -s 'PID' ]; then p=$(cat 'PID'); if [ -n \\\"$p\\\" ] && ps -p "
            "\\\"$p\\\" -o comm= 2>/dev/null | grep -q openvpn; then kill \\\"$p\\\" 2>/dev/null; sleep 1; "
            "fi; fi; '/opt/homebrew/sbin/openvpn' --log 'LOG' --config 'CONF' --writepid 'PID' --daemon\" "
            "with administrator privileges");
        const QString home = QStringLiteral("/Users/Ann O'\\\\''Neil/Library/Application Support/tolvarin-vpn");
        expected.replace(QStringLiteral("PID"), home + QStringLiteral("/log/tolvarin-x.pid"));
        expected.replace(QStringLiteral("LOG"), home + QStringLiteral("/log/tolvarin-x.log"));
        expected.replace(QStringLiteral("CONF"), home + QStringLiteral("/config/tolvarin-x.ovpn"));
        QCOMPARE(install.connectCommand(install.profileFilePath(QStringLiteral("tolvarin-x")),
                                        install.logFilePath(QStringLiteral("tolvarin-x")),
                                        install.pidFilePath(QStringLiteral("tolvarin-x"))),
                 expected);
    }

    void stopStatementWrapsTheStopScript()
    {
        OpenVpnMacInstall install;
        const QString pid = QStringLiteral("/Users/a \"b\"/x.pid");
        const QString statement = install.disconnectCommand(pid);
        QVERIFY(statement.startsWith(QStringLiteral("do shell script \"")));
        QVERIFY(statement.endsWith(QStringLiteral("\" with administrator privileges")));
        QCOMPARE(statement, OpenVpnMacInstall::statementFor(OpenVpnShell::stopScript(pid)));
        QVERIFY(statement.contains(QStringLiteral("'/Users/a \\\"b\\\"/x.pid'")));
        QVERIFY(OpenVpnShell::stopScript(pid).endsWith(QStringLiteral("exit 0")));
    }

    void macSearchListIsTheDefault()
    {
        QCOMPARE(OpenVpnMacInstallOptions{}.searchList,
                 (QStringList{QStringLiteral("/opt/homebrew/sbin/openvpn"), QStringLiteral("/usr/local/sbin/openvpn"),
                              QStringLiteral("/opt/homebrew/bin/openvpn"), QStringLiteral("/usr/local/bin/openvpn")}));
        QCOMPARE(OpenVpnLinuxInstallOptions{}.searchList, BuildSettings::openVpnSearchList());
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
        const auto onLinux = OpenVpnLinuxInstall::find({searchList, QStringLiteral("/home/ann/.local/share")});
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
        QCOMPARE(mac->logDir, QStringLiteral("/Users/ann/Library/Application Support/tolvarin-vpn/log"));
        QCOMPARE(onLinux->configDir, QStringLiteral("/home/ann/.local/share/tolvarin-vpn/config"));
        QCOMPARE(onLinux->logDir, QStringLiteral("/home/ann/.local/share/tolvarin-vpn/log"));
    }

    void findNeedsAHome()
    {
        QTemporaryDir dir;
        const QString binary = dir.filePath(QStringLiteral("openvpn"));
        QFile file(binary);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(!OpenVpnMacInstall::find({{binary}, QString()}));
        QVERIFY(!OpenVpnLinuxInstall::find({{binary}, QString()}));
    }

    void linuxDataHome_data()
    {
        QTest::addColumn<QString>("xdg");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("XDG_DATA_HOME wins")
            << QStringLiteral("/data/ann") << QStringLiteral("/home/ann") << QStringLiteral("/data/ann");
        QTest::newRow("relative XDG_DATA_HOME ignored")
            << QStringLiteral("data/ann") << QStringLiteral("/home/ann") << QStringLiteral("/home/ann/.local/share");
        QTest::newRow("HOME alone") << QString() << QStringLiteral("/home/ann")
                                    << QStringLiteral("/home/ann/.local/share");
        QTest::newRow("neither") << QString() << QString() << QString();
    }

    void linuxDataHome()
    {
        QFETCH(QString, xdg);
        QFETCH(QString, home);
        QFETCH(QString, expected);
        const std::optional<QString> dataHome = OpenVpnLinuxInstall::dataHomeFrom(xdg, home);
        QCOMPARE(dataHome.value_or(QString()), expected);
        QCOMPARE(dataHome.has_value(), !expected.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOpenVpnText)
#include "test_openvpn_text.moc"
