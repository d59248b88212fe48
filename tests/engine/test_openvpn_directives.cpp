// The profile check and the OpenVPN-style reader: what is kept, dropped and refused, the
// confirmed bypasses of a line-based filter, and that whatever is accepted reads back, as
// OpenVPN reads it, to allowed options only.

#include "vpn/engine/openvpn_config.h"
#include "vpn/engine/openvpn_directives.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// checkProfile hands this credential path to both buildConfigFile and disallowedOptions. The two
// must get the same value, since the check lets an auth-user-pass line through for this path and
// not for another such as /etc/shadow. No test here creates the file.
const QByteArray authPath = "/run/tolvarin-vpn/1000/tolvarin-x.auth";

// A <ca> block whose 260-byte line ends in the close tag: OpenVPN reads the tag as a line of
// its own, and the lines after it as directives.
QString longLineInBlock()
{
    // The 255 letters fill one piece as OpenVPN reads a block, so the five bytes of the close tag
    // start the next. With 254 the piece would swallow the tag's first character, and with 256 a
    // letter would stand before the tag; either way the block would stay open and up would be mere
    // content.
    return u"client\n<ca>\n"_s + QString(255, u'A') + u"</ca>\nscript-security 2\nup \"/bin/touch /tmp/x\"\n"_s;
}

// A top-level line that starts with NUL: OpenVPN sees an empty piece, then the rest past 256
// bytes as a line of its own, without its "line too long" error.
QString nulThenLongLine()
{
    // At top level a piece takes 256 bytes: the NUL and 255 letters fill it, so script-security
    // starts the next one. The second line does the same for up, which is why the letter counts
    // must not change.
    return u"client\n"_s + QChar(0) + QString(255, u'A') + u"script-security 2\n"_s + QChar(0) + QString(255, u'A') +
           u"up /x\n"_s;
}

// Gives the names in the order the reader found them, repeats included; the tag of a connection
// block counts as a name too.
QStringList namesOf(const OpenVpnReading& reading)
{
    QStringList names;
    for (const OpenVpnOption& option : reading.options)
        names.append(QString::fromUtf8(option.name));
    return names;
}
} // namespace

// Tests the filter and the reader apart, then joins them: what ::checkProfile accepts is built
// into a config file, read back by OpenVpnReader and judged by disallowedOptions. A slot ending in
// _data fills a table, and Qt Test runs the slot of the same name once per row, so the column
// names and types must match its QFETCH lines.
class TestOpenVpnDirectives : public QObject {
    Q_OBJECT
private slots:
    // The reader reproduces what OpenVPN makes of the bypasses, which is why they are refused.
    void readerSeesWhatOpenVpnSees()
    {
        // Finding up among the names proves that the block ended early; as block content it would
        // not be an option.
        QVERIFY(namesOf(OpenVpnReader::read(longLineInBlock().toUtf8())).contains(u"up"_s));
        const QStringList nulNames = namesOf(OpenVpnReader::read(nulThenLongLine().toUtf8()));
        QVERIFY(nulNames.contains(u"script-security"_s));
        QVERIFY(nulNames.contains(u"up"_s));
        const OpenVpnReading block = OpenVpnReader::read("<connection>\nremote a 1\n up /x\n</connection>\n");
        // The parentheses keep the macro from taking the commas of the braced list as its own
        // argument separators.
        QCOMPARE(namesOf(block), (QStringList{u"connection"_s, u"remote"_s, u"up"_s}));
        // A failed QCOMPARE leaves the slot, so index 2 is reached only when there are exactly
        // three options.
        QVERIFY(block.options.at(2).inConnection);
        QVERIFY(OpenVpnReader::read("<ca>\nX\n").unterminatedBlock);
    }

    void tokens_data()
    {
        QTest::addColumn<QByteArray>("piece");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QByteArrayList>("expected");
        // Runs of blanks and tabs separate tokens, and the line end, CR included, leaves no token
        // behind.
        QTest::newRow("blanks") << QByteArray("  remote\ta  1194\r\n") << true << QByteArrayList{"remote", "a", "1194"};
        QTest::newRow("double quotes") << QByteArray("up \"a b\"") << true << QByteArrayList{"up", "a b"};
        QTest::newRow("single quotes keep backslashes")
            << QByteArray("x 'a\\b'") << true << QByteArrayList{"x", "a\\b"};
        QTest::newRow("escaped blank joins") << QByteArray("a\\ b") << true << QByteArrayList{"a b"};
        QTest::newRow("quote inside a bare token") << QByteArray("u\"p") << true << QByteArrayList{"u\"p"};
        // The comment also swallows what follows the line feed: c does not come back as a token.
        QTest::newRow("comment where a token begins") << QByteArray("a #b\nc") << true << QByteArrayList{"a"};
        // Readable with no tokens at all is a result of its own, distinct from an unreadable
        // piece.
        QTest::newRow("escaped hash still a comment") << QByteArray("\\#up") << true << QByteArrayList{};
        QTest::newRow("hash inside a token") << QByteArray("a#b") << true << QByteArrayList{"a#b"};
        QTest::newRow("unclosed quote") << QByteArray("up \"x") << false << QByteArrayList{};
        // A backslash is accepted before a blank or a hash, as in the rows above, but before x it
        // makes the whole piece unreadable.
        QTest::newRow("bad backslash") << QByteArray("up \\x") << false << QByteArrayList{};
        // The NUL is appended as a char because a plain literal with a NUL inside would be cut
        // there on conversion, and the x behind it would be lost.
        QTest::newRow("NUL ends the text") << QByteArray("up", 2) + '\0' + "x" << true << QByteArrayList{"up"};
    }

    void tokens()
    {
        QFETCH(QByteArray, piece);
        QFETCH(bool, readable);
        QFETCH(QByteArrayList, expected);
        QByteArrayList found;
        QCOMPARE(OpenVpnReader::tokens(piece, &found), readable);
        // For an unreadable piece the content of found is left open; only the false result counts.
        if (readable)
            QCOMPARE(found, expected);
    }

    void checkProfile_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("expected"); // the kept text; "REFUSED" when refused
        QTest::addColumn<QStringList>("dropped");
        // A marker rather than a profile text: the checking slot compares with it to choose
        // between its two branches.
        const QString refused = u"REFUSED"_s;
        const QStringList none;
        // Takes Latin-1 names only, so the byte-order mark row builds its list directly.
        auto one = [](const char* name) { return QStringList{QString::fromLatin1(name)}; };

        QTest::newRow("client profile kept as it is")
            << u"client\r\ndev tun\nremote a.example 1194 udp\n# comment\n\nverify-x509-name s name\n"_s
            << u"client\r\ndev tun\nremote a.example 1194 udp\n# comment\n\nverify-x509-name s name\n"_s << none;
        QTest::newRow("no final line feed") << u"client\nnobind"_s << u"client\nnobind"_s << none;
        // Four spellings come down to the same name, so up is reported once. The kept client has
        // no line feed because the input had none.
        QTest::newRow("double dash, quotes, blanks")
            << u"--up /x\n\"up\" /x\n'--up' /x\n \t up /x\nclient"_s << u"client"_s << one("up");
        // On the first line the mark is ignored when matching but stays in the kept text. On a
        // later line it is part of the name, which then matches nothing and is reported with the
        // mark.
        QTest::newRow("byte-order mark on the first line")
            << u"\uFEFFclient\n\uFEFFnobind\n"_s << u"\uFEFFclient\n"_s << QStringList{u"\uFEFFnobind"_s};
        QTest::newRow("names are case-sensitive") << u"Client\nclient"_s << u"client"_s << one("Client");
        QTest::newRow("verb is the command line's") << u"verb 0\nclient\n"_s << u"client\n"_s << one("verb");
        QTest::newRow("push-peer-info would send the MAC address and kernel version")
            << u"client\npush-peer-info\n"_s << u"client\n"_s << one("push-peer-info");
        QTest::newRow("block-outside-dns") << u"block-outside-dns\n"_s << QString() << one("block-outside-dns");
        QTest::newRow("the server's port, never a local one root would bind")
            << u"rport 1194\nport 1194\nlport 5000\nbind\nbind ipv6only\nnobind\n"_s << u"rport 1194\nnobind\n"_s
            << QStringList{u"port"_s, u"lport"_s, u"bind"_s};
        QTest::newRow("the device type is the helper's (--dev tun would not override it)")
            << u"dev tun\ndev-type tap\n"_s << u"dev tun\n"_s << one("dev-type");
        // The second up, after down, is removed as well but adds nothing to the list; the first
        // sighting sets the place.
        QTest::newRow("each name once, in order")
            << u"script-security 2\nup /a\ndown /b\nup /c\nclient"_s << u"client"_s
            << QStringList{u"script-security"_s, u"up"_s, u"down"_s};
        QTest::newRow("files root would read or write")
            << u"genkey tls-crypt /etc/passwd\nhttp-proxy p 8080 /etc/shadow\nsocks-proxy p 1080 "
               "/etc/shadow\naskpass /etc/shadow\ndev-node /dev/x\nifconfig-pool-persist /etc/x\n"
               "tls-crypt-v2-verify /bin/x\nclient-crresponse /etc/x\ntls-export-cert /etc/x\nclient\n"_s
            << u"client\n"_s
            << QStringList{u"genkey"_s,
                           u"http-proxy"_s,
                           u"socks-proxy"_s,
                           u"askpass"_s,
                           u"dev-node"_s,
                           u"ifconfig-pool-persist"_s,
                           u"tls-crypt-v2-verify"_s,
                           u"client-crresponse"_s,
                           u"tls-export-cert"_s};
        // The same names pass or fail by form: ca with a path is dropped while the ca block stays,
        // and auth-user-pass stays only without its argument.
        QTest::newRow("file-taking directives only inline")
            << u"ca /etc/shadow\ntls-auth /k 1\ncrl-verify /c\nauth-user-pass /etc/shadow\n"
               "<ca>\nPEM\n</ca>\nauth-user-pass\n"_s
            << u"<ca>\nPEM\n</ca>\nauth-user-pass\n"_s
            << QStringList{u"ca"_s, u"tls-auth"_s, u"crl-verify"_s, u"auth-user-pass"_s};
        // Text after the close tag still ends the key block: otherwise the tls-auth tag would be
        // key content and the profile would be refused as unterminated. An indented close tag
        // counts too.
        QTest::newRow("block content is data") << u"<key>\nup /x\n</key> up /y\n<tls-auth>\n  </tls-auth>\n"_s
                                               << u"<key>\nup /x\n</key> up /y\n<tls-auth>\n  </tls-auth>\n"_s << none;
        QTest::newRow("connection blocks checked by the same rules")
            << u"<connection>\nremote a 1\nup /x\n<ca>\nX\n</ca>\n</connection>\nclient\n"_s
            << u"<connection>\nremote a 1\n<ca>\nX\n</ca>\n</connection>\nclient\n"_s << one("up");
        // An unclosed quote leaves no name to report, so a fixed placeholder takes its place.
        QTest::newRow("unreadable lines dropped")
            << u"up \"/x\nclient\n"_s << u"client\n"_s << one("(unreadable line)");
        // 7 bytes of "remote " and 242 letters make 249, the longest line accepted. One letter
        // more is refused below, well before the lengths at which OpenVPN splits a line.
        QTest::newRow("249 bytes") << u"remote "_s + QString(242, u'a') << u"remote "_s + QString(242, u'a') << none;

        QTest::newRow("long line inside a block") << longLineInBlock() << refused << none;
        QTest::newRow("NUL then a long line") << nulThenLongLine() << refused << none;
        QTest::newRow("250 bytes") << u"remote "_s + QString(243, u'a') << refused << none;
        QTest::newRow("250 bytes of a block") << u"<ca>\n"_s + QString(250, u'A') + u"\n</ca>"_s << refused << none;
        // One byte for the hash and 83 characters of three bytes each make 250, though the string
        // has only 84 characters. The limit counts UTF-8 bytes, and comments are not exempt.
        QTest::newRow("250 bytes in UTF-8") << u"#"_s + QString(83, QChar(0x4E2D)) << refused << none;
        QTest::newRow("NUL") << u"client"_s + QChar(0) << refused << none;
        QTest::newRow("vertical tab") << u"\vup /x"_s << refused << none;
        QTest::newRow("form feed") << u"client\f"_s << refused << none;
        QTest::newRow("escape") << u"client \x1b[0m"_s << refused << none;
        QTest::newRow("delete") << u"client\x7f"_s << refused << none;
        QTest::newRow("C1 control") << u"client\u0085"_s << refused << none;
        // An unknown directive is dropped, but an unknown tag refuses the whole profile.
        QTest::newRow("unknown inline tag") << u"<up>\n/x\n</up>\n"_s << refused << none;
        QTest::newRow("inline credentials") << u"<auth-user-pass>\nu\np\n</auth-user-pass>\n"_s << refused << none;
        QTest::newRow("connection in a connection")
            << u"<connection>\n<connection>\n</connection>\n"_s << refused << none;
        QTest::newRow("block without its end") << u"<ca>\nX\n"_s << refused << none;
    }

    void checkProfile()
    {
        QFETCH(QString, config);
        QFETCH(QString, expected);
        QFETCH(QStringList, dropped);
        // The leading colons are needed: inside the class the slot of the same name hides the free
        // function.
        const CheckedProfile checked = ::checkProfile(config);
        if (expected == u"REFUSED"_s) {
            // A refusal must carry a reason and no text, so a caller cannot use half a profile by
            // mistake.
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
        // Passing the same authPath lets the engine's own credential line through, while any other
        // option outside the list would show up here by name.
        QCOMPARE(disallowedOptions(OpenVpnReader::read(file), authPath), QStringList());
    }

    void allowList()
    {
        // The number is the count of arguments after the name: auth-user-pass passes with 0 and
        // fails with 1.
        QVERIFY(isAllowedDirective("remote", 2));
        QVERIFY(isAllowedDirective("auth-user-pass", 0));
        QVERIFY(!isAllowedDirective("auth-user-pass", 1));
        QVERIFY(!isAllowedDirective("ca", 1));
        QVERIFY(!isAllowedDirective("connection", 0));
        // The flag tells whether the tag stands inside a connection block, where another
        // connection is not allowed.
        QVERIFY(isAllowedInlineTag("connection", false));
        QVERIFY(!isAllowedInlineTag("connection", true));
        QVERIFY(isAllowedInlineTag("peer-fingerprint", true));
        // The name is also the failure message, which shows which entry of the loop was let
        // through.
        for (const char* name :
             {"up",       "plugin",     "management", "script-security", "setenv",           "config", "log",
              "writepid", "verb",       "cd",         "chroot",          "tmp-dir",          "status", "route-up",
              "ipchange", "tls-verify", "engine",     "providers",       "pkcs11-providers", "daemon"})
            QVERIFY2(!isAllowedDirective(name, 1), name);
        // Only our own credential line is let through the reader's check.
        QCOMPARE(disallowedOptions(OpenVpnReader::read("auth-user-pass /etc/shadow\n"), authPath),
                 QStringList{u"auth-user-pass"_s});
        // The reader removes the quotes, so the path is compared as a bare token.
        QCOMPARE(disallowedOptions(OpenVpnReader::read("auth-user-pass \"" + authPath + "\"\n"), authPath),
                 QStringList());
    }
};

// The class is declared in a .cpp file, so its moc output has to be included here, after the
// class.
QTEST_GUILESS_MAIN(TestOpenVpnDirectives)
#include "test_openvpn_directives.moc"
