#include "console_section.h"

#include "l10n/app_localizations.h"

using namespace Qt::StringLiterals;

namespace ConsoleSections {

QString name(ConsoleSection section)
{
    switch (section) {
    case ConsoleSection::overview:
        return u"overview"_s;
    case ConsoleSection::devices:
        return u"devices"_s;
    case ConsoleSection::plans:
        return u"plans"_s;
    case ConsoleSection::orders:
        return u"orders"_s;
    case ConsoleSection::account:
        return u"account"_s;
    }
    return {};
}

QString toString(ConsoleSection section)
{
    return u"ConsoleSection."_s + name(section);
}

QString title(ConsoleSection section, const AppLocalizations& texts)
{
    switch (section) {
    case ConsoleSection::overview:
        return texts.consoleOverview();
    case ConsoleSection::devices:
        return texts.consoleDevices();
    case ConsoleSection::plans:
        return texts.consolePlans();
    case ConsoleSection::orders:
        return texts.consoleOrders();
    case ConsoleSection::account:
        return texts.consoleAccount();
    }
    return {};
}

QString icon(ConsoleSection section)
{
    switch (section) {
    case ConsoleSection::overview:
        return u"dashboard_outlined"_s;
    case ConsoleSection::devices:
        return u"devices_outlined"_s;
    case ConsoleSection::plans:
        return u"workspace_premium_outlined"_s;
    case ConsoleSection::orders:
        return u"receipt_outlined"_s;
    case ConsoleSection::account:
        return u"person_outlined"_s;
    }
    return {};
}

bool isValidIndex(int index)
{
    return index >= 0 && index < int(all.size());
}

} // namespace ConsoleSections
