#pragma once

#include "models/wire_values.h"

#include <QString>
#include <optional>

class MyApp;

// Helpers every console section shares: the console's message bar and how its values are written.

// Takes the place of the bar shown, for 3 seconds; on the danger colour when `error`.
void showConsoleMessage(MyApp* app, const QString& text, bool error = false);

namespace ConsoleFormat {

// Local date "2025/3/7"; the text as sent when it does not parse, empty when none was sent.
QString date(const std::optional<Wire::Timestamp>& value);
// Local "2025/3/7 09:05"; likewise.
QString dateTime(const std::optional<Wire::Timestamp>& value);
// Local "2025/03/07 09:05"; likewise.
QString paddedDateTime(const std::optional<Wire::Timestamp>& value);
// 30 gives "30", 19.9 gives "19.90".
QString wholeOrTwoDecimals(double number);

} // namespace ConsoleFormat
