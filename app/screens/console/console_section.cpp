/*
 * Gives each console section its name, icon and title. Name and icon come from one static table
 * indexed by the enum's value, while the title is fetched from the given texts on each call and
 * not kept here.
 */
#include "console_section.h"

#include "l10n/app_localizations.h"

using namespace Qt::StringLiterals;

namespace ConsoleSections {

namespace {

struct Look {
    QString name;
    QString icon;
};

const Look& lookOf(ConsoleSection section)
{
    // Rows follow the enum's order because the value is the index: plans is 2 and picks the third
    // row. A new section needs its row at the same position.
    static const std::array<Look, all.size()> looks{{
        {u"overview"_s, u"dashboard_outlined"_s},
        {u"devices"_s, u"devices_outlined"_s},
        {u"plans"_s, u"workspace_premium_outlined"_s},
        {u"orders"_s, u"receipt_outlined"_s},
        {u"account"_s, u"person_outlined"_s},
    }};
    // A value past the table throws std::out_of_range here.
    return looks.at(std::size_t(section));
}

} // namespace

QString name(ConsoleSection section)
{
    return lookOf(section).name;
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
    // Reached only by a value outside the enum.
    return {};
}

QString icon(ConsoleSection section)
{
    return lookOf(section).icon;
}

bool isValidIndex(int index)
{
    return index >= 0 && index < int(all.size());
}

} // namespace ConsoleSections
