/*
 * Builds a server entry from one JSON row, reading its values through Wire and deriving the flag
 * and the country's text key from the country code.
 */
#include "vpn_server_model.h"

#include "l10n/app_localizations.h"
#include "l10n/country_keys.h"
#include "models/wire_values.h"

#include <QJsonValue>

using namespace Qt::StringLiterals;

namespace {
// "A" + 0x1F1A5 is U+1F1E6, REGIONAL INDICATOR SYMBOL LETTER A.
constexpr char32_t regionalIndicatorOffset = 0x1F1A5;
} // namespace

VpnServerModel VpnServerModel::fromRow(const QJsonObject& row)
{
    const QString code = Wire::text(row.value(u"country_code")).toUpper();
    VpnServerModel server;
    server.id = Wire::text(row.value(u"id"));
    const QString country = Wire::text(row.value(u"country"));
    server.name = country.isEmpty() ? Wire::text(row.value(u"name")) : country;
    server.countryKey = countryKeyForCode(code);
    server.flag = flagForCode(code);
    // A flag sent as 1 or "true" stays false: it takes a JSON boolean to mark a server premium.
    server.isPremium = row.value(u"is_premium").isBool() && row.value(u"is_premium").toBool();
    return server;
}

QString VpnServerModel::flagForCode(const QString& code)
{
    if (code.size() != 2)
        return {};
    const QString upper = code.toUpper();
    char32_t symbols[2];
    for (int i = 0; i < 2; ++i) {
        const QChar letter = upper.at(i);
        if (letter < u'A' || letter > u'Z')
            return {};
        // 'D' is 0x44, and 0x44 + 0x1F1A5 gives U+1F1E9, regional indicator D.
        symbols[i] = char32_t(letter.unicode()) + regionalIndicatorOffset;
    }
    return QString::fromUcs4(symbols, 2);
}

QString VpnServerModel::countryKeyForCode(const QString& code)
{
    // The leading :: reaches the free function; without it the method would call itself without
    // end.
    return ::countryKeyForCode(code);
}

QString VpnServerModel::localizedCountry(const AppLocalizations& texts) const
{
    return texts.localizedCountryIn(texts.language(), countryKey, name);
}
