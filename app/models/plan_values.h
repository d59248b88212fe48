#pragma once

#include "l10n/app_localizations.h"
#include "models/records.h"

#include <QList>
#include <QString>
#include <optional>

// How a plan is shown on a plan tile. The subscribe screen shows plans the same way.
namespace PlanValues {

// The index of the plan with the lowest price per day among those with a price and a whole
// number of days; the earlier one on equal values, and the first plan when none qualifies.
int recommendedIndex(const QList<Plan>& plans);

// The emoji shown before a plan's name.
QString iconFor(const QString& name);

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
    int days = 30;       // "duration_days", 30 when absent or not a whole number
    bool free = false;
};

// The tile in the language of `texts`.
Tile tileFor(const Plan& plan, const AppLocalizations& texts);

// How a count from the backend is written: rounded to a whole number ("3" gives 3, 30.0 gives
// 30), else as sent.
QString countLabel(const Wire::Figure& count);

} // namespace PlanValues
