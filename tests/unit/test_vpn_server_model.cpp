// Flags, country keys, records from rows and localized country names.
#include "l10n/app_localizations.h"
#include "models/vpn_server_model.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Text that is not a JSON object would give an empty object here, without an error, so a mistyped
// literal shows up only as empty fields.
QJsonObject row(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}
} // namespace

class TestVpnServerModel : public QObject {
    Q_OBJECT
private slots:
    // The flag and the key are worked out separately. Any two Latin letters make a flag, whatever
    // their case, while a key exists only for known countries: "FR" has a flag and no key.
    void flagsAndKeysForCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("key");
        QTest::newRow("US") << u"US"_s << u"🇺🇸"_s << u"countryUnitedStates"_s;
        QTest::newRow("lower jp") << u"jp"_s << u"🇯🇵"_s << u"countryJapan"_s;
        QTest::newRow("mixed Hk") << u"Hk"_s << u"🇭🇰"_s << u"countryHongKong"_s;
        // "GB" and "UK" share one key, but each keeps the flag built from its own letters.
        QTest::newRow("GB") << u"GB"_s << u"🇬🇧"_s << u"countryUnitedKingdom"_s;
        // Not a region code, but still two letters: the flag is built all the same.
        QTest::newRow("UK") << u"UK"_s << u"🇺🇰"_s << u"countryUnitedKingdom"_s;
        QTest::newRow("uk") << u"uk"_s << u"🇺🇰"_s << u"countryUnitedKingdom"_s;
        QTest::newRow("unknown two letters") << u"FR"_s << u"🇫🇷"_s << QString();
        // From here on the codes are not exactly two letters from A to Z, and both results are
        // empty.
        QTest::newRow("digit") << u"U1"_s << QString() << QString();
        QTest::newRow("three letters") << u"USA"_s << QString() << QString();
        QTest::newRow("one letter") << u"U"_s << QString() << QString();
        QTest::newRow("empty") << QString() << QString() << QString();
        // Two characters that are letters, but outside A to Z; a general letter test would let
        // them through.
        QTest::newRow("non-latin letters") << u"ÄÖ"_s << QString() << QString();
        QTest::newRow("blank inside") << u"U "_s << QString() << QString();
    }
    void flagsAndKeysForCodes()
    {
        QFETCH(QString, code);
        QFETCH(QString, flag);
        QFETCH(QString, key);
        QCOMPARE(VpnServerModel::flagForCode(code), flag);
        QCOMPARE(VpnServerModel::countryKeyForCode(code), key);
    }

    void flagIsTwoRegionalIndicators()
    {
        // Compared as code points, since QString holds each indicator as two UTF-16 units. A is
        // 0x1F1E6 and Z lies 25 further on, at 0x1F1FF, so the row tests both ends of the range.
        const QList<uint> points = VpnServerModel::flagForCode(u"az"_s).toUcs4();
        QCOMPARE(points, (QList<uint>{0x1F1E6, 0x1F1FF}));
    }

    void recordsFromRows_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("countryKey");
        QTest::addColumn<bool>("isPremium");
        // The country wins over the row's own name: "Tokyo 01" does not appear in the record.
        QTest::newRow("full") << row(R"({"id":"a1","name":"Tokyo 01","country":"Japan","country_code":"jp",
                                        "is_premium":true})")
                              << u"a1"_s << u"Japan"_s << u"countryJapan"_s << true;
        // A numeric id becomes text, and "ZZ" is no known country, so the key is empty.
        QTest::newRow("name when no country")
            << row(R"({"id":7,"name":"Edge 7","country_code":"ZZ"})") << u"7"_s << u"Edge 7"_s << QString() << false;
        QTest::newRow("name when country empty")
            << row(R"({"id":"b","name":"Edge","country":""})") << u"b"_s << u"Edge"_s << QString() << false;
        QTest::newRow("neither") << row(R"({"id":"c","country":null})") << u"c"_s << QString() << QString() << false;
        // The string "true" is not the JSON value true and does not make a server premium.
        QTest::newRow("premium only when true")
            << row(R"({"id":"d","is_premium":"true"})") << u"d"_s << QString() << QString() << false;
        // The key comes from the code alone: the country "Japan" without a code gives none.
        QTest::newRow("null id") << row(R"({"id":null,"country":"Japan"})") << QString() << u"Japan"_s << QString()
                                 << false;
    }
    void recordsFromRows()
    {
        // The variable must bear the column's name, and inside this function it hides the helper
        // row().
        QFETCH(QJsonObject, row);
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, countryKey);
        QFETCH(bool, isPremium);
        const VpnServerModel server = VpnServerModel::fromRow(row);
        QCOMPARE(server.id, id);
        QCOMPARE(server.name, name);
        QCOMPARE(server.countryKey, countryKey);
        QCOMPARE(server.isPremium, isPremium);
    }

    void localizedCountryFollowsTheTexts()
    {
        // The shown name follows the key, so "UK" in the row becomes "United Kingdom" in English.
        const VpnServerModel known = VpnServerModel::fromRow(row(R"({"id":"1","country":"UK","country_code":"uk"})"));
        // "AT1" has three characters, so there is neither flag nor key, and the row's own country
        // name is shown in every language.
        const VpnServerModel unknown =
            VpnServerModel::fromRow(row(R"({"id":"2","country":"Atlantis","country_code":"AT1"})"));
        QCOMPARE(known.localizedCountry(AppLocalizations(u"zh"_s)), u"英国"_s);
        QCOMPARE(known.localizedCountry(AppLocalizations(u"en"_s)), u"United Kingdom"_s);
        QCOMPARE(unknown.flag, QString());
        QCOMPARE(unknown.localizedCountry(AppLocalizations(u"zh"_s)), u"Atlantis"_s);
        // A key that is a text but not a country is not looked up.
        VpnServerModel odd = unknown;
        // "retry" does exist in the table, as "Try again", so an unchecked lookup would show a
        // button's text as a country.
        odd.countryKey = u"retry"_s;
        QCOMPARE(odd.localizedCountry(AppLocalizations(u"en"_s)), u"Atlantis"_s);
    }
};

QTEST_GUILESS_MAIN(TestVpnServerModel)
#include "test_vpn_server_model.moc"
