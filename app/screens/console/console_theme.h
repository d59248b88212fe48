#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

class MyApp;

// Helpers every console section shares: the console's message bar and how its values are written.

// Takes the place of the bar shown, for 3 seconds; on the danger colour when `error`.
void showConsoleMessage(MyApp* app, const QString& text, bool error = false);

namespace ConsoleFormat {

// The value as text; empty when it is missing or null.
QString textOf(const QVariant& value);
// An ISO-8601 date-time; one without an offset is taken as UTC. Nothing when it does not parse.
std::optional<QDateTime> parseDateTime(const QVariant& value);
// Local date "2025/3/7"; the text unchanged when it does not parse.
QString date(const QVariant& value);
// Local "2025/3/7 09:05"; the text unchanged when it does not parse.
QString dateTime(const QVariant& value);
// Local "2025/03/07 09:05"; the text unchanged when it does not parse.
QString paddedDateTime(const QVariant& value);
// 30 gives "30", 19.9 gives "19.90".
QString wholeOrTwoDecimals(double number);

} // namespace ConsoleFormat
