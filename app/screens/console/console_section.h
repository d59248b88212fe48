#pragma once

#include <QString>
#include <array>

class AppLocalizations;

// The console's sections, in the order of every navigation list.
enum class ConsoleSection { overview, devices, plans, orders, account };

namespace ConsoleSections {

inline constexpr std::array all{ConsoleSection::overview, ConsoleSection::devices, ConsoleSection::plans,
                                ConsoleSection::orders, ConsoleSection::account};

// The value's name: "overview".
QString name(ConsoleSection section);
// "ConsoleSection.overview".
QString toString(ConsoleSection section);
QString title(ConsoleSection section, const AppLocalizations& texts);
// The icon file (app/icons) of its navigation tile.
QString icon(ConsoleSection section);
// The section at `index` of the order above; nothing outside it.
bool isValidIndex(int index);

} // namespace ConsoleSections
