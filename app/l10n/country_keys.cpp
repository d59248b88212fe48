/*
 * Looks up country names by a single table searched from top to bottom: countryKeyForCode goes
 * from code to text key, isCountryKey asks whether a key is in it. A row added to the table is
 * therefore known to both functions.
 */
#include "l10n/country_keys.h"

#include <QStringView>
#include <array>
#include <utility>

namespace {
// GB and UK share one key, so a key does not always lead back to one code.
const std::array<std::pair<QStringView, QStringView>, 10> countryKeys{{
    {u"US", u"countryUnitedStates"},
    {u"GB", u"countryUnitedKingdom"},
    {u"UK", u"countryUnitedKingdom"},
    {u"DE", u"countryGermany"},
    {u"JP", u"countryJapan"},
    {u"SG", u"countrySingapore"},
    {u"HK", u"countryHongKong"},
    {u"AU", u"countryAustralia"},
    {u"CA", u"countryCanada"},
    {u"NL", u"countryNetherlands"},
}};
} // namespace

QString countryKeyForCode(const QString& code)
{
    const QString upper = code.toUpper();
    for (const auto& [known, key] : countryKeys) {
        if (upper == known)
            return key.toString();
    }
    return {};
}

bool isCountryKey(const QString& key)
{
    if (key.isEmpty())
        return false;
    for (const auto& entry : countryKeys) {
        if (key == entry.second)
            return true;
    }
    return false;
}
