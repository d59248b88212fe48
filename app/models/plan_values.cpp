#include "models/plan_values.h"

#include <cmath>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace PlanValues {
namespace {

std::optional<double> decimalOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

std::optional<int> integerFromText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

// An integer value as it is, anything else parsed from its text form.
std::optional<int> integerOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toInt();
    default:
        return integerFromText(value);
    }
}

} // namespace

QString textOf(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

double priceOf(const QVariantMap& plan)
{
    return decimalOf(plan.value(u"price"_s)).value_or(0.0);
}

int recommendedIndex(const QVariantList& plans)
{
    int best = -1;
    double bestValue = 0;
    for (int i = 0; i < plans.size(); ++i) {
        const QVariantMap plan = plans.at(i).toMap();
        const double price = priceOf(plan);
        const int days = integerFromText(plan.value(u"duration_days"_s)).value_or(0);
        if (price <= 0 || days <= 0)
            continue;
        const double value = price / days;
        if (best < 0 || value < bestValue) {
            best = i;
            bestValue = value;
        }
    }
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

Tile tileFor(const QVariantMap& plan, const AppLocalizations& texts)
{
    Tile tile;
    tile.id = textOf(plan.value(u"id"_s));
    const QString name = textOf(plan.value(u"name"_s));
    tile.name = plan.contains(u"name"_s) && !plan.value(u"name"_s).isNull() ? name : texts.planUnnamed();
    tile.icon = iconFor(tile.name);
    tile.description = textOf(plan.value(u"description"_s));
    const double price = priceOf(plan);
    const int days = integerOf(plan.value(u"duration_days"_s)).value_or(30);
    const int devices = integerOf(plan.value(u"max_devices"_s)).value_or(1);
    tile.devicesChip = devicesChip(devices, texts);
    tile.daysChip = daysChip(days, texts);
    tile.days = days;
    const QVariant bandwidth = plan.value(u"bandwidth_gb"_s);
    tile.bandwidth = bandwidth.isNull()
                         ? texts.planUnlimitedBandwidth()
                         : AppLocalizations::fill(texts.planBandwidth(),
                                                  {{u"n"_s, QString::number(integerOf(bandwidth).value_or(0))}});
    tile.free = price == 0;
    tile.price = tile.free ? texts.consoleFree() : u"¥"_s + QString::number(price, 'f', 2);
    if (price > 0)
        tile.period = periodLabel(days, texts);
    return tile;
}

double decimalOrZero(const QVariant& value)
{
    return decimalOf(value).value_or(0.0);
}

std::optional<int> truncatedIntegerOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        if (!std::isfinite(number) || std::abs(number) > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(std::trunc(number));
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::QString:
        return integerOf(value);
    default:
        return std::nullopt;
    }
}

QString countLabel(const QVariant& value)
{
    if (const auto whole = integerFromText(value))
        return QString::number(*whole);
    if (const auto decimal = decimalOf(value); decimal && std::abs(*decimal) < 1e15)
        return QString::number(qint64(std::llround(*decimal)));
    return textOf(value);
}

} // namespace PlanValues
