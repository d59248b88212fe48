/*
 * Gives the console's sections their app, services and language signal. The app is looked up
 * through MyApp::of when none was set, and the service getters return null without one, so callers
 * check before use.
 */
#include "section_controller.h"

#include "console_theme.h"
#include "l10n/app_localizations.h"

SectionController::SectionController(QObject* parent)
    : ScreenController(parent)
{
}

void SectionController::setAvailableWidth(qreal width)
{
    if (width == m_availableWidth)
        return;
    m_availableWidth = width;
    emit availableWidthChanged();
}

void SectionController::componentComplete()
{
    if (!app())
        setApp(MyApp::of(this));
    if (app())
        connect(app()->texts(), &AppLocalizations::languageChanged, this, &SectionController::textsChanged);
    // Runs last, so that the app and the language connection are in place for whatever the base
    // class does.
    ScreenController::componentComplete();
}

ConsoleApi* SectionController::console() const
{
    return app() ? app()->console() : nullptr;
}

SubscriptionApi* SectionController::subscriptions() const
{
    return app() ? app()->subscriptions() : nullptr;
}

void SectionController::showConsoleMessage(const QString& text, bool error)
{
    ::showConsoleMessage(app(), text, error);
}
