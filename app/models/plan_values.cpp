/*
 * Turns Plan records into what a plan tile shows and picks the plan to recommend. tileFor replaces
 * absent fields with defaults first, then passes the resulting name, days and device count on to
 * the icon, chip and period functions. recommendedIndex reads the plans directly and applies none
 * of those defaults. No state is kept, and the wording comes from the AppLocalizations passed in.
 */
#include "models/plan_values.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace PlanValues {

int recommendedIndex(const QList<Plan>& plans)
{
    int best = -1;
    double bestValue = 0;
    for (int i = 0; i < plans.size(); ++i) {
        const Plan& plan = plans.at(i);
        const double price = plan.priceOrZero();
        // An absent or unreadable duration becomes 0 and is skipped below; the 30 days tileFor
        // assumes would give such a plan a daily price it never stated.
        const int days = plan.durationDays ? Wire::wholeNumber(plan.durationDays->value).value_or(0) : 0;
        if (price <= 0 || days <= 0)
            continue;
        const double value = price / days;
        // The test on best lets the first qualifying plan in, since no price per day is below the
        // initial 0. With 30 for 30 days (1.00) and then 292 for 365 days (0.80), the second wins.
        if (best < 0 || value < bestValue) {
            best = i;
            bestValue = value;
        }
    }
    // An empty list gives 0 as well, so a caller must check the size before indexing.
    return best < 0 ? 0 : best;
}

QString iconFor(const QString& name)
{
    const QString lower = name.toLower();
    const auto any = [&](std::initializer_list<const char16_t*> words, std::initializer_list<const char16_t*> chinese) {
        for (const char16_t* word : words)
            if (lower.contains(QStringView(word)))
                return true;
        for (const char16_t* word : chinese)
            if (name.contains(QStringView(word)))
                return true;
        return false;
    };
    // The first match wins, so the order of these tests decides names that fit several: "Pro
    // Yearly" gets the rocket because "year" is tried before "pro". Words match anywhere inside
    // the name.
    if (any({u"free"}, {u"免费"}))
        return u"🆓"_s;
    if (any({u"ultimate", u"max", u"year"}, {u"年"}))
        return u"🚀"_s;
    if (any({u"pro", u"premium", u"quarter"}, {u"季"}))
        return u"👑"_s;
    if (any({u"basic"}, {}))
        return u"⚡"_s;
    if (any({u"month"}, {u"月"}))
        return u"⚡"_s;
    return u"✨"_s;
}

QString periodLabel(int days, const AppLocalizations& texts)
{
    if (days >= AppLocalizations::longPlanDays)
        return texts.planNoTimeLimit();
    // The ranges absorb calendar differences, so 365 and 366 are both a year. Lengths between
    // them, such as 60, fall through to the text with the number of days.
    if (days >= 360 && days <= 372)
        return texts.planPerYear();
    if (days >= 88 && days <= 94)
        return texts.planPerQuarter();
    if (days >= 28 && days <= 31)
        return texts.planPerMonth();
    if (days == 1)
        return texts.planForOneDay();
    return AppLocalizations::fill(texts.planForDays(), {{u"n"_s, QString::number(days)}});
}

QString devicesChip(int devices, const AppLocalizations& texts)
{
    if (devices == 1)
        return texts.planDevicesOne();
    return AppLocalizations::fill(texts.planDevicesMany(), {{u"n"_s, QString::number(devices)}});
}

QString daysChip(int days, const AppLocalizations& texts)
{
    if (days >= AppLocalizations::longPlanDays)
        return texts.planNoTimeLimit();
    return AppLocalizations::fill(texts.planDaysChip(), {{u"n"_s, QString::number(days)}});
}

Tile tileFor(const Plan& plan, const AppLocalizations& texts)
{
    Tile tile;
    tile.id = plan.id;
    tile.name = plan.name.value_or(texts.planUnnamed());
    // Uses the name after its fallback, so the translated "unnamed" text is searched for the icon
    // words too.
    tile.icon = iconFor(tile.name);
    tile.description = plan.description;
    const double price = plan.priceOrZero();
    const int days = plan.durationDays ? Wire::wholeNumber(plan.durationDays->value).value_or(30) : 30;
    const int devices = plan.maxDevices ? Wire::wholeNumber(plan.maxDevices->value).value_or(1) : 1;
    tile.devicesChip = devicesChip(devices, texts);
    tile.daysChip = daysChip(days, texts);
    tile.days = days;
    // Only an absent figure means unlimited; one that is present but not a whole number shows as
    // 0.
    tile.bandwidth = plan.bandwidthGb
                         ? AppLocalizations::fill(
                               texts.planBandwidth(),
                               {{u"n"_s, QString::number(Wire::wholeNumber(plan.bandwidthGb->value).value_or(0))}})
                         : texts.planUnlimitedBandwidth();
    tile.free = price == 0;
    tile.price = tile.free ? texts.consoleFree() : u"¥"_s + QString::number(price, 'f', 2);
    if (price > 0)
        tile.period = periodLabel(days, texts);
    return tile;
}

QString countLabel(const Wire::Figure& count)
{
    // Below 1e15 a double still holds each whole number exactly and the result fits a qint64. NaN
    // fails the comparison and so keeps its text.
    if (count.value && std::abs(*count.value) < 1e15)
        return QString::number(qint64(std::llround(*count.value)));
    return count.text;
}

} // namespace PlanValues
