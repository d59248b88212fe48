/*
 * Puts messages in the app's queue in the console's styles, and writes timestamps and numbers for
 * the sections. The three date functions differ only in their pattern and share localFormat.
 */
#include "console_theme.h"

#include "screens/foundation/my_app.h"

#include <cmath>

using namespace Qt::StringLiterals;

void showConsoleMessage(MyApp* app, const QString& text, bool error)
{
    if (app)
        app->messages()->showNow(text, error ? MessageQueue::Style::consoleError : MessageQueue::Style::console);
}

namespace ConsoleFormat {
namespace {

QString localFormat(const std::optional<Wire::Timestamp>& value, const QString& format)
{
    if (!value)
        return {};
    return value->instant ? value->instant->toLocalTime().toString(format) : value->text;
}

} // namespace

QString date(const std::optional<Wire::Timestamp>& value)
{
    return localFormat(value, u"yyyy/M/d"_s);
}

QString dateTime(const std::optional<Wire::Timestamp>& value)
{
    return localFormat(value, u"yyyy/M/d HH:mm"_s);
}

QString paddedDateTime(const std::optional<Wire::Timestamp>& value)
{
    return localFormat(value, u"yyyy/MM/dd HH:mm"_s);
}

QString wholeOrTwoDecimals(double number)
{
    // Whole numbers are printed through qint64, so the size is capped first: below 1e15 they fit
    // and are exact. 1e15 itself takes the other path and gives "1000000000000000.00".
    if (std::isfinite(number) && std::floor(number) == number && std::abs(number) < 1e15)
        return QString::number(qint64(number));
    return QString::number(number, 'f', 2);
}

} // namespace ConsoleFormat
