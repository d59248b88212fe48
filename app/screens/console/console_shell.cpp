/*
 * Drives the frame around the console's sections: the section shown, the drawer, the sign-out
 * dialog and the window's width. Setters compare with the current value before they store and
 * emit, so a repeated call stays silent. The section's name and a refresh counter form the body
 * key, so a switch and a refresh both announce a new key. Sign-out runs in order: askToSignOut
 * opens the dialog, confirmSignOut closes it, raises the signing-out flag and launches endSession,
 * and from then on close no longer pops the screen.
 */
#include "console_shell.h"

#include "l10n/app_localizations.h"
#include "services/console_service.h"
#include "utilities/launch.h"

using namespace Qt::StringLiterals;

ConsoleShell::ConsoleShell(QObject* parent)
    : ConsoleShell(ConsoleSection::overview, parent)
{
}

ConsoleShell::ConsoleShell(ConsoleSection first, QObject* parent)
    : ScreenController(parent)
    , m_navList(new RowListModel({"section", "name", "text", "iconName"}, this))
    , m_section(first)
{
}

void ConsoleShell::opened()
{
    if (!app())
        return;
    if (ConsoleApi* console = app()->console()) {
        m_email = console->email().value_or(QString());
        emit emailChanged();
    }
    connect(app()->texts(), &AppLocalizations::languageChanged, this, &ConsoleShell::sectionTitleChanged);
    m_navList->setRows(navItems());
    // The rows hold translated titles as plain strings, so a language switch has to build them
    // again.
    connect(app()->texts(), &AppLocalizations::languageChanged, this, [this] { m_navList->setRows(navItems()); });
}

QString ConsoleShell::sectionTitle() const
{
    return ConsoleSections::title(m_section, app() ? *app()->texts() : *AppLocalizations::instance());
}

QString ConsoleShell::bodyKey() const
{
    // A section switch does not reset the counter: after one refresh "overview-1" is followed by
    // "devices-1".
    return ConsoleSections::name(m_section) + u'-' + QString::number(m_refreshCounter);
}

void ConsoleShell::setWindowWidth(qreal width)
{
    if (width == m_windowWidth)
        return;
    m_windowWidth = width;
    // The wide property is derived from the width and shares this signal: going from 899 to 900
    // turns it true.
    emit windowWidthChanged();
}

QVariantList ConsoleShell::navItems() const
{
    const AppLocalizations& texts = app() ? *app()->texts() : *AppLocalizations::instance();
    QVariantList items;
    for (const ConsoleSection section : ConsoleSections::all)
        items.append(QVariantMap{{u"section"_s, int(section)},
                                 {u"name"_s, ConsoleSections::name(section)},
                                 {u"text"_s, ConsoleSections::title(section, texts)},
                                 {u"iconName"_s, ConsoleSections::icon(section)}});
    return items;
}

void ConsoleShell::showSection(int section)
{
    // Checked before the cast, so that m_section stays one of the enum's values.
    if (ConsoleSections::isValidIndex(section))
        showSection(ConsoleSection(section));
}

void ConsoleShell::showSection(ConsoleSection section)
{
    if (section == m_section)
        return;
    // Stored before the signals, so that whoever reads the title or the key on them gets the new
    // section's.
    m_section = section;
    emit sectionChanged();
    emit sectionTitleChanged();
    emit bodyKeyChanged();
    setDrawerOpen(false);
}

void ConsoleShell::refresh()
{
    ++m_refreshCounter;
    emit bodyKeyChanged();
}

void ConsoleShell::openDrawer()
{
    setDrawerOpen(true);
}

void ConsoleShell::closeDrawer()
{
    setDrawerOpen(false);
}

void ConsoleShell::askToSignOut()
{
    if (!m_signingOut)
        setSignOutConfirmationOpen(true);
}

void ConsoleShell::confirmSignOut()
{
    if (!m_signOutConfirmationOpen)
        return;
    setSignOutConfirmationOpen(false);
    // Raised before endSession is launched, so close and askToSignOut are already blocked while it
    // runs.
    m_signingOut = true;
    emit signingOutChanged();
    ConsoleApi* console = app() ? app()->console() : nullptr;
    // Without a console service endSession still runs, with nullopt in place of the sign-out.
    launch(endSession(console ? std::optional(console->signOut()) : std::nullopt));
}

void ConsoleShell::cancelSignOut()
{
    setSignOutConfirmationOpen(false);
}

void ConsoleShell::close()
{
    // The screen behind would greet a user who is no longer signed in; the welcome screen comes.
    if (navigator() && !m_signingOut)
        navigator()->pop();
}

void ConsoleShell::setDrawerOpen(bool open)
{
    if (open == m_drawerOpen)
        return;
    m_drawerOpen = open;
    emit drawerOpenChanged();
}

void ConsoleShell::setSignOutConfirmationOpen(bool open)
{
    if (open == m_signOutConfirmationOpen)
        return;
    m_signOutConfirmationOpen = open;
    emit signOutConfirmationOpenChanged();
}
