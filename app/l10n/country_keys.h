#pragma once

#include <QString>

// The countries the catalogue names, by code. Here rather than in the server model, so the
// texts need nothing above them.

// The text key of a country code (either case); empty for codes without one.
QString countryKeyForCode(const QString& code);
bool isCountryKey(const QString& key);
