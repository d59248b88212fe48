/*
 * Shows console messages through the app's message queue and turns loosely typed values into
 * display text. The date functions share one path: the value becomes trimmed text, is parsed as
 * ISO, moved to local time and formatted.
 */
#include "console_theme.h"

#include "screens/foundation/my_app.h"

#include <cmath>

using namespace Qt::StringLiterals;

void showConsoleMessage(MyApp* app, const QString& text, bool error)
{
    // Without an app the message is dropped.
    if (app)
        app->messages()->showNow(text, error ? MessageQueue::Style::consoleError : MessageQueue::Style::console);
}

namespace ConsoleFormat {
namespace {

QString localFormat(const QVariant& value, const QString& format)
{
    const auto parsed = parseDateTime(value);
    return parsed ? parsed->toLocalTime().toString(format) : textOf(value);
}

} // namespace

QString textOf(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

std::optional<QDateTime> parseDateTime(const QVariant& value)
{
    const QString text = textOf(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    // Text without an offset parses as local time. Changing only the spec keeps the clock reading,
    // so 09:05 becomes 09:05 UTC and localFormat shifts it afterwards.
    if (parsed.timeSpec() == Qt::LocalTime)
        parsed.setTimeSpec(Qt::UTC);
    return parsed;
}

QString date(const QVariant& value)
{
    return localFormat(value, u"yyyy/M/d"_s);
}

QString dateTime(const QVariant& value)
{
    return localFormat(value, u"yyyy/M/d HH:mm"_s);
}

QString paddedDateTime(const QVariant& value)
{
    return localFormat(value, u"yyyy/MM/dd HH:mm"_s);
}

QString wholeOrTwoDecimals(double number)
{
    // The limit keeps the cast within qint64; larger numbers, infinities and NaN take the line
    // below.
    if (std::isfinite(number) && std::floor(number) == number && std::abs(number) < 1e15)
        return QString::number(qint64(number));
    return QString::number(number, 'f', 2);
}

} // namespace ConsoleFormat
