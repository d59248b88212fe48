#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <optional>

// How every record reads a value of the backend's JSON: leniently, since rows come from views,
// tables and older backends that write numbers as text, leave keys out or send null.
namespace Wire {

// Strings as they are, numbers written out (whole ones without a fraction), booleans as
// "true"/"false"; empty for null, a missing key, an object or an array.
QString text(const QJsonValue& value);
// The same, but nothing for null or a missing key.
std::optional<QString> textIfPresent(const QJsonValue& value);
// A finite number, given as a number or as numeric text; nothing otherwise.
std::optional<double> number(const QJsonValue& value);
// The number when it is whole and fits an int; nothing otherwise.
std::optional<int> wholeNumber(const std::optional<double>& number);

// A count as sent (days, devices, gigabytes), with its value when it reads as a number; screens
// that show the count write the text when it does not.
struct Figure {
    QString text;
    std::optional<double> value;

    friend bool operator==(const Figure&, const Figure&) = default;
};
// Nothing for null or a missing key.
std::optional<Figure> figure(const QJsonValue& value);
// JSON true; anything else, numbers and "true" included, is not.
bool isTrue(const QJsonValue& value);
// JSON false; so a flag that is missing or unreadable keeps its default of true.
bool isFalse(const QJsonValue& value);

// A date-time as sent, with the instant it names when it is a text that parses as ISO-8601 (one
// without an offset is local time); screens show the text when it does not.
struct Timestamp {
    QString text;
    std::optional<QDateTime> instant;

    friend bool operator==(const Timestamp&, const Timestamp&) = default;
};
// Nothing for null or a missing key.
std::optional<Timestamp> timestamp(const QJsonValue& value);

} // namespace Wire
