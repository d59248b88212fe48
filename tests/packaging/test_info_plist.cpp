// The bundle's Info.plist is a well-formed property list whose version strings are the
// project's version, the same the updater reads and the Debian package carries.
#include "build_settings.h"

#include <QFile>
#include <QTest>
#include <QVariantMap>
#include <QXmlStreamReader>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
// A property list's value, or nothing when the element is not one.
std::optional<QVariant> readValue(QXmlStreamReader& xml);

// Expects the reader on the dict's start element and leaves it on the matching end. Keys and
// values must alternate: <key>A</key><true/> gives {A: true}. Calls readValue for each value,
// which calls back here for nested dictionaries.
std::optional<QVariant> readDict(QXmlStreamReader& xml)
{
    QVariantMap dict;
    // Returns false at the end of the dict but also on broken XML, so a dict cut off in the middle
    // still comes back as a value. readPlist turns it down afterwards through hasError().
    while (xml.readNextStartElement()) {
        if (xml.name() != u"key"_s)
            return std::nullopt;
        const QString key = xml.readElementText();
        // The last condition also moves the reader on to the value; after a key without one it
        // meets the dict's end and fails. Duplicates are refused because insert() would quietly
        // replace the first value.
        if (key.isEmpty() || dict.contains(key) || !xml.readNextStartElement())
            return std::nullopt;
        const std::optional<QVariant> value = readValue(xml);
        if (!value)
            return std::nullopt;
        dict.insert(key, *value);
    }
    return dict;
}

// Each accepted branch must consume its whole element, since the loops in readDict and the array
// branch expect the next sibling to follow.
std::optional<QVariant> readValue(QXmlStreamReader& xml)
{
    const QStringView name = xml.name();
    if (name == u"string"_s)
        return xml.readElementText();
    if (name == u"true"_s || name == u"false"_s) {
        // Worked out before the reader moves on, as name is a view into the reader's own data.
        const bool value = name == u"true"_s;
        xml.skipCurrentElement();
        return value;
    }
    if (name == u"integer"_s) {
        bool ok = false;
        const qlonglong value = xml.readElementText().toLongLong(&ok);
        // Text that is no number, or one too large for 64 bits, makes the whole list invalid
        // rather than turning into 0.
        return ok ? std::optional<QVariant>(value) : std::nullopt;
    }
    if (name == u"dict"_s)
        return readDict(xml);
    if (name == u"array"_s) {
        QVariantList list;
        while (xml.readNextStartElement()) {
            const std::optional<QVariant> value = readValue(xml);
            if (!value)
                return std::nullopt;
            list.append(*value);
        }
        return list;
    }
    // Every other element, such as real, date or data, is refused.
    return std::nullopt;
}

// Accepts a plist element of version 1.0 that holds exactly one dict, and returns nothing for all
// else.
std::optional<QVariantMap> readPlist(const QByteArray& text)
{
    QXmlStreamReader xml(text);
    if (!xml.readNextStartElement() || xml.name() != u"plist"_s
        || xml.attributes().value(u"version"_s) != u"1.0"_s || !xml.readNextStartElement()
        || xml.name() != u"dict"_s)
        return std::nullopt;
    const std::optional<QVariant> dict = readDict(xml);
    if (!dict)
        return std::nullopt;
    // Nothing after the one dictionary.
    if (xml.readNextStartElement())
        return std::nullopt;
    // Reads what follows the root's end as well, so that trailing rubbish or a missing end tag
    // sets the error checked next.
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        return std::nullopt;
    return dict->toMap();
}
} // namespace

class TestInfoPlist : public QObject {
    Q_OBJECT

private slots:
    void readerRefusesWhatIsNotAPropertyList_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("not xml") << QByteArray("CFBundleVersion = 1.0");
        QTest::newRow("key without value") << QByteArray("<plist version=\"1.0\"><dict><key>A</key></dict></plist>");
        QTest::newRow("value without key") << QByteArray("<plist version=\"1.0\"><dict><string>x</string></dict></plist>");
        // Both the dict and the plist stay open: readDict returns {A: x}, and the error at the end
        // of the text is what refuses it.
        QTest::newRow("unclosed") << QByteArray("<plist version=\"1.0\"><dict><key>A</key><string>x</string>");
        QTest::newRow("duplicate key")
            << QByteArray("<plist version=\"1.0\"><dict><key>A</key><true/><key>A</key><false/></dict></plist>");
    }

    void readerRefusesWhatIsNotAPropertyList()
    {
        QFETCH(QByteArray, text);
        QVERIFY(!readPlist(text));
    }

    void generatedPlistCarriesTheProjectVersion()
    {
        QFile file(QStringLiteral(TOLVARIN_INFO_PLIST));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QByteArray text = file.readAll();
        // Checked on the raw text, because a leftover placeholder inside a string element is still
        // well-formed and would pass the reader.
        QVERIFY2(!text.contains("${") && !text.contains('@'), "a template variable was left unfilled");
        const std::optional<QVariantMap> plist = readPlist(text);
        QVERIFY(plist);
        const QString version = QStringLiteral(TOLVARIN_PROJECT_VERSION);
        // A missing key gives an empty string, so it fails this comparison just as a wrong version
        // does.
        QCOMPARE(plist->value(u"CFBundleShortVersionString"_s).toString(), version);
        QCOMPARE(plist->value(u"CFBundleVersion"_s).toString(), version);
        QCOMPARE(BuildSettings::appVersion(), version);
        QCOMPARE(plist->value(u"CFBundleIdentifier"_s).toString(), u"io.tolvarin.vpn"_s);
        QCOMPARE(plist->value(u"CFBundleExecutable"_s).toString(), u"tolvarin_vpn"_s);
        QCOMPARE(plist->value(u"CFBundlePackageType"_s).toString(), u"APPL"_s);
        QVERIFY(plist->value(u"CFBundleIconFile"_s).toString().endsWith(u".icns"_s));
        QVERIFY(!plist->value(u"LSMinimumSystemVersion"_s).toString().isEmpty());
    }
};

QTEST_MAIN(TestInfoPlist)
#include "test_info_plist.moc"
