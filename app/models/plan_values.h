#pragma once

#include "l10n/app_localizations.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

// How a plan row of the backend is read and shown on a plan tile. The subscribe screen reads
// plans the same way.
namespace PlanValues {

// "price" in text form parsed as a decimal; 0 when absent or unusable.
double priceOf(const QVariantMap& plan);

// The index of the plan with the lowest price per day among those with a price and a duration;
// the earlier one on equal values, and the first plan when none qualifies.
int recommendedIndex(const QVariantList& plans);

// The emoji shown before a plan's name.
QString iconFor(const QString& name);

// A value in its text form (ids are compared and sent as text); empty when absent or null.
QString textOf(const QVariant& value);

// A plan's period as the subscribe screen and the registration's plan step name it (each a
// range of days): "per year", "per quarter", "per month", "for 7 days".
QString periodLabel(int days, const AppLocalizations& texts);
// "1 device", "3 devices".
QString devicesChip(int devices, const AppLocalizations& texts);
// "30-day plan", or "No time limit".
QString daysChip(int days, const AppLocalizations& texts);

struct Tile {
    QString id;
    QString name;
    QString icon;
    QString description;
    QString devicesChip; // "3 devices"
    QString daysChip;    // "30-day plan"
    QString price;       // "Free" or "¥9.90"
    QString period;      // periodLabel of the days; empty when free
    QString bandwidth;   // "Unlimited bandwidth" or "100GB bandwidth"
    int days = 30;       // "duration_days", 30 when absent or unreadable
    bool free = false;
};

// The tile in the language of `texts`.
Tile tileFor(const QVariantMap& plan, const AppLocalizations& texts);

// A value in text form parsed as a decimal; 0 when absent or unusable (prices, amounts).
double decimalOrZero(const QVariant& value);

// An integer as it is, another number truncated, text parsed as an integer; nothing otherwise.
std::optional<int> truncatedIntegerOf(const QVariant& value);

// How a count from the backend is written: the integer its text parses to, else the decimal
// rounded to a whole number, else the text unchanged ("3" gives 3, 30.0 gives 30).
QString countLabel(const QVariant& value);

} // namespace PlanValues
