// The profile check and the OpenVPN-style reader: what is kept, dropped and refused, the
// confirmed bypasses of a line-based filter, and that whatever is accepted reads back, as
// OpenVPN reads it, to allowed options only.

#include "vpn/engine/openvpn_config.h"
#include "vpn/engine/openvpn_directives.h"

#include <QTest>

namespace {
const QByteArray authPath = "/run/tolvarin-vpn/1000/tolvarin-x.auth";

// A <ca> block whose 260-byte line ends in the close tag: OpenVPN reads the tag as a line of
// its own, and the lines after it as directives.
QString longLineInBlock()
{
    return QStringLiteral("client\n<ca>\n") + QString(255, u'A') +
           QStringLiteral("</ca>\nscript-security 2\nup \"/bin/touch /tmp/x\"\n");
}

// A top-level line that starts with NUL: OpenVPN sees an empty piece, then the rest past 256
// bytes as a line of its own, without its "line too long" error.
QString nulThenLongLine()
{
    return QStringLiteral("client\n") + QChar(0) + QString(255, u'A') + QStringLiteral("script-security 2\n") +
           QChar(0) + QString(255, u'A') + QStringLiteral("up /x\n");
}

QStringList namesOf(const OpenVpnReading& reading)
{
    QStringList names;
    for (const OpenVpnOption& option : reading.options)
        names.append(QString::fromUtf8(option.name));
    return names;
}
} // namespace

class TestOpenVpnDirectives : public QObject {
    Q_OBJECT
private slots:
    // The reader reproduces what OpenVPN makes of the bypasses, which is why they are refused.
    void readerSeesWhatOpenVpnSees()
    {
        QVERIFY(namesOf(OpenVpnReader::read(longLineInBlock().toUtf8())).contains(QStringLiteral("up")));
        const QStringList nulNames = namesOf(OpenVpnReader::read(nulThenLongLine().toUtf8()));
        QVERIFY(nulNames.contains(QStringLiteral("script-security")));
        QVERIFY(nulNames.contains(QStringLiteral("up")));
        const OpenVpnReading block = OpenVpnReader::read("<connection>\nremote a 1\n up /x\n</connection>\n");
        QCOMPARE(namesOf(block),
                 (QStringList{QStringLiteral("connection"), QStringLiteral("remote"), QStringLiteral("up")}));
        QVERIFY(block.options.at(2).inConnection);
        QVERIFY(OpenVpnReader::read("<ca>\nX\n").unterminatedBlock);
    }

    void tokens_data()
    {
        QTest::addColumn<QByteArray>("piece");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QByteArrayList>("expected");
        QTest::newRow("blanks") << QByteArray("  remote\ta  1194\r\n") << true << QByteArrayList{"remote", "a", "1194"};
        QTest::newRow("double quotes") << QByteArray("up \"a b\"") << true << QByteArrayList{"up", "a b"};
        QTest::newRow("single quotes keep backslashes")
            << QByteArray("x 'a\\b'") << true << QByteArrayList{"x", "a\\b"};
        QTest::newRow("escaped blank joins") << QByteArray("a\\ b") << true << QByteArrayList{"a b"};
        QTest::newRow("quote inside a bare token") << QByteArray("u\"p") << true << QByteArrayList{"u\"p"};
        QTest::newRow("comment where a token begins") << QByteArray("a #b\nc") << true << QByteArrayList{"a"};
        QTest::newRow("escaped hash still a comment") << QByteArray("\\#up") << true << QByteArrayList{};
        QTest::newRow("hash inside a token") << QByteArray("a#b") << true << QByteArrayList{"a#b"};
        QTest::newRow("unclosed quote") << QByteArray("up \"x") << false << QByteArrayList{};
        QTest::newRow("bad backslash") << QByteArray("up \\x") << false << QByteArrayList{};
        QTest::newRow("NUL ends the text") << QByteArray("up", 2) + '\0' + "x" << true << QByteArrayList{"up"};
    }

    void tokens()
    {
        QFETCH(QByteArray, piece);
        QFETCH(bool, readable);
        QFETCH(QByteArrayList, expected);
        QByteArrayList found;
        QCOMPARE(OpenVpnReader::tokens(piece, &found), readable);
        if (readable)
            QCOMPARE(found, expected);
    }

    void checkProfile_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("expected"); // the kept text; "REFUSED" when refused
        QTest::addColumn<QStringList>("dropped");
        const QString refused = QStringLiteral("REFUSED");
        const QStringList none;
        auto one = [](const char* name) { return QStringList{QString::fromLatin1(name)}; };

        QTest::newRow("client profile kept as it is")
            << QStringLiteral("client\r\ndev tun\nremote a.example 1194 udp\n# comment\n\nverify-x509-name s name\n")
            << QStringLiteral("client\r\ndev tun\nremote a.example 1194 udp\n# comment\n\nverify-x509-name s name\n")
            << none;
        QTest::newRow("no final line feed")
            << QStringLiteral("client\nnobind") << QStringLiteral("client\nnobind") << none;
        QTest::newRow("double dash, quotes, blanks")
            << QStringLiteral("--up /x\n\"up\" /x\n'--up' /x\n \t up /x\nclient") << QStringLiteral("client")
            << one("up");
        QTest::newRow("byte-order mark on the first line")
            << QStringLiteral("\uFEFFclient\n\uFEFFnobind\n") << QStringLiteral("\uFEFFclient\n")
            << QStringList{QStringLiteral("\uFEFFnobind")};
        QTest::newRow("names are case-sensitive")
            << QStringLiteral("Client\nclient") << QStringLiteral("client") << one("Client");
        QTest::newRow("verb is the command line's")
            << QStringLiteral("verb 0\nclient\n") << QStringLiteral("client\n") << one("verb");
        QTest::newRow("push-peer-info would send the MAC address and kernel version")
            << QStringLiteral("client\npush-peer-info\n") << QStringLiteral("client\n") << one("push-peer-info");
        QTest::newRow("block-outside-dns")
            << QStringLiteral("block-outside-dns\n") << QString() << one("block-outside-dns");
        QTest::newRow("the server's port, never a local one root would bind")
            << QStringLiteral("rport 1194\nport 1194\nlport 5000\nbind\nbind ipv6only\nnobind\n")
            << QStringLiteral("rport 1194\nnobind\n")
            << QStringList{QStringLiteral("port"), QStringLiteral("lport"), QStringLiteral("bind")};
        QTest::newRow("the device type is the helper's (--dev tun would not override it)")
            << QStringLiteral("dev tun\ndev-type tap\n") << QStringLiteral("dev tun\n") << one("dev-type");
        QTest::newRow("each name once, in order")
            << QStringLiteral("script-security 2\nup /a\ndown /b\nup /c\nclient") << QStringLiteral("client")
            << QStringList{QStringLiteral("script-security"), QStringLiteral("up"), QStringLiteral("down")};
        QTest::newRow("files root would read or write")
            << QStringLiteral("genkey tls-crypt /etc/passwd\nhttp-proxy p 8080 /etc/shadow\nsocks-proxy p 1080 "
                              "/etc/shadow\naskpass /etc/shadow\ndev-node /dev/x\nifconfig-pool-persist /etc/x\n"
                              "tls-crypt-v2-verify /bin/x\nclient-crresponse /etc/x\ntls-export-cert /etc/x\nclient\n")
            << QStringLiteral("client\n")
            << QStringList{QStringLiteral("genkey"),
                           QStringLiteral("http-proxy"),
                           QStringLiteral("socks-proxy"),
                           QStringLiteral("askpass"),
                           QStringLiteral("dev-node"),
                           QStringLiteral("ifconfig-pool-persist"),
                           QStringLiteral("tls-crypt-v2-verify"),
                           QStringLiteral("client-crresponse"),
                           QStringLiteral("tls-export-cert")};
        QTest::newRow("file-taking directives only inline")
            << QStringLiteral("ca /etc/shadow\ntls-auth /k 1\ncrl-verify /c\nauth-user-pass /etc/shadow\n"
                              "<ca>\nPEM\n</ca>\nauth-user-pass\n")
            << QStringLiteral("<ca>\nPEM\n</ca>\nauth-user-pass\n")
            << QStringList{QStringLiteral("ca"), QStringLiteral("tls-auth"), QStringLiteral("crl-verify"),
                           QStringLiteral("auth-user-pass")};
        QTest::newRow("block content is data")
            << QStringLiteral("<key>\nup /x\n</key> up /y\n<tls-auth>\n  </tls-auth>\n")
            << QStringLiteral("<key>\nup /x\n</key> up /y\n<tls-auth>\n  </tls-auth>\n") << none;
        QTest::newRow("connection blocks checked by the same rules")
            << QStringLiteral("<connection>\nremote a 1\nup /x\n<ca>\nX\n</ca>\n</connection>\nclient\n")
            << QStringLiteral("<connection>\nremote a 1\n<ca>\nX\n</ca>\n</connection>\nclient\n") << one("up");
        QTest::newRow("unreadable lines dropped")
            << QStringLiteral("up \"/x\nclient\n") << QStringLiteral("client\n") << one("(unreadable line)");
        QTest::newRow("249 bytes") << QStringLiteral("remote ") + QString(242, u'a')
                                   << QStringLiteral("remote ") + QString(242, u'a') << none;

        QTest::newRow("long line inside a block") << longLineInBlock() << refused << none;
        QTest::newRow("NUL then a long line") << nulThenLongLine() << refused << none;
        QTest::newRow("250 bytes") << QStringLiteral("remote ") + QString(243, u'a') << refused << none;
        QTest::newRow("250 bytes of a block")
            << QStringLiteral("<ca>\n") + QString(250, u'A') + QStringLiteral("\n</ca>") << refused << none;
        QTest::newRow("250 bytes in UTF-8") << QStringLiteral("#") + QString(83, QChar(0x4E2D)) << refused << none;
        QTest::newRow("NUL") << QStringLiteral("client") + QChar(0) << refused << none;
        QTest::newRow("vertical tab") << QStringLiteral("\vup /x") << refused << none;
        QTest::newRow("form feed") << QStringLiteral("client\f") << refused << none;
        QTest::newRow("escape") << QStringLiteral("client \x1b[0m") << refused << none;
        QTest::newRow("delete") << QStringLiteral("client\x7f") << refused << none;
        QTest::newRow("C1 control") << QStringLiteral("client\u0085") << refused << none;
        QTest::newRow("unknown inline tag") << QStringLiteral("<up>\n/x\n</up>\n") << refused << none;
        QTest::newRow("inline credentials")
            << QStringLiteral("<auth-user-pass>\nu\np\n</auth-user-pass>\n") << refused << none;
        QTest::newRow("connection in a connection")
            << QStringLiteral("<connection>\n<connection>\n</connection>\n") << refused << none;
        QTest::newRow("block without its end") << QStringLiteral("<ca>\nX\n") << refused << none;
    }

    void checkProfile()
    {
        QFETCH(QString, config);
        QFETCH(QString, expected);
        QFETCH(QStringList, dropped);
        const CheckedProfile checked = ::checkProfile(config);
        if (expected == QStringLiteral("REFUSED")) {
            QVERIFY2(checked.refused, checked.text.constData());
            QVERIFY(!checked.refusal.isEmpty());
            QVERIFY(checked.text.isEmpty());
            return;
        }
        QVERIFY2(!checked.refused, qPrintable(checked.refusal));
        QCOMPARE(checked.text, expected.toUtf8());
        QCOMPARE(checked.dropped, dropped);
        // As the engine writes it, OpenVPN reads allowed options only.
        const QByteArray file = buildConfigFile(QString::fromUtf8(authPath), QString::fromUtf8(checked.text)).toUtf8();
        QCOMPARE(disallowedOptions(OpenVpnReader::read(file), authPath), QStringList());
    }

    void allowList()
    {
        QVERIFY(isAllowedDirective("remote", 2));
        QVERIFY(isAllowedDirective("auth-user-pass", 0));
        QVERIFY(!isAllowedDirective("auth-user-pass", 1));
        QVERIFY(!isAllowedDirective("ca", 1));
        QVERIFY(!isAllowedDirective("connection", 0));
        QVERIFY(isAllowedInlineTag("connection", false));
        QVERIFY(!isAllowedInlineTag("connection", true));
        QVERIFY(isAllowedInlineTag("peer-fingerprint", true));
        for (const char* name :
             {"up",       "plugin",     "management", "script-security", "setenv",           "config", "log",
              "writepid", "verb",       "cd",         "chroot",          "tmp-dir",          "status", "route-up",
              "ipchange", "tls-verify", "engine",     "providers",       "pkcs11-providers", "daemon"})
            QVERIFY2(!isAllowedDirective(name, 1), name);
        // Only our own credential line is let through the reader's check.
        QCOMPARE(disallowedOptions(OpenVpnReader::read("auth-user-pass /etc/shadow\n"), authPath),
                 QStringList{QStringLiteral("auth-user-pass")});
        QCOMPARE(disallowedOptions(OpenVpnReader::read("auth-user-pass \"" + authPath + "\"\n"), authPath),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(TestOpenVpnDirectives)
#include "test_openvpn_directives.moc"
