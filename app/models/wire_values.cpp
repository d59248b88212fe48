/*
 * Reads JSON values of uncertain type: what cannot be read becomes an empty text or an empty
 * optional, not an error. textIfPresent separates absent values from present ones for figure and
 * timestamp, which keep the sent text even when no number or date comes out of it.
 */
#include "models/wire_values.h"

#include <QLocale>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace Wire {

QString text(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // toInteger answers 0 for a number with a fraction, so 2.5 fails the comparison below and
        // is written "2.5", while 3.0 comes out as "3".
        const qint64 whole = value.toInteger();
        return double(whole) == number ? QString::number(whole)
                                       : QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    default:
        return {};
    }
}

std::optional<QString> textIfPresent(const QJsonValue& value)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return text(value);
}

std::optional<double> number(const QJsonValue& value)
{
    double parsed = 0;
    if (value.isDouble()) {
        parsed = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        parsed = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    return std::isfinite(parsed) ? std::optional(parsed) : std::nullopt;
}

std::optional<int> wholeNumber(const std::optional<double>& number)
{
    // The range is checked before the cast, since converting a double outside int's range is
    // undefined. NaN falls to the comparison with its own trunc, infinity to the limit.
    if (!number || std::trunc(*number) != *number || std::abs(*number) > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*number);
}

std::optional<Figure> figure(const QJsonValue& value)
{
    const std::optional<QString> sent = textIfPresent(value);
    if (!sent)
        return std::nullopt;
    // The text "many" gives a Figure with that text and no value.
    return Figure{*sent, number(value)};
}

bool isTrue(const QJsonValue& value)
{
    return value.isBool() && value.toBool();
}

bool isFalse(const QJsonValue& value)
{
    return value.isBool() && !value.toBool();
}

std::optional<Timestamp> timestamp(const QJsonValue& value)
{
    const std::optional<QString> sent = textIfPresent(value);
    if (!sent)
        return std::nullopt;
    Timestamp read{*sent, std::nullopt};
    if (!value.isString())
        return read; // a number is no date
    const QDateTime parsed = QDateTime::fromString(sent->trimmed(), Qt::ISODateWithMs);
    if (parsed.isValid())
        read.instant = parsed;
    return read;
}

} // namespace Wire
