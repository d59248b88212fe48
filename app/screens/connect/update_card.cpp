/*
 * Asks the updater, once the screen opens, whether a release newer than the installed version is
 * out, and carries out the card's button. The stored release drives the card: while it is empty
 * there is no title and a press does nothing. Both coroutines may outlive the card, so each checks
 * that it still exists after a wait before touching members.
 */
#include "update_card.h"

#include "build_settings.h"
#include "l10n/app_localizations.h"
#include "platform/platform.h"
#include "utilities/launch.h"

#include <QUrl>

using namespace Qt::StringLiterals;

UpdateCard::UpdateCard(QObject* parent)
    : ScreenController(parent)
{
}

void UpdateCard::opened()
{
    QObject::connect(app()->texts(), &AppLocalizations::languageChanged, this, &UpdateCard::updateChanged);
    // The view bound these before the root was known.
    emit updateChanged();
    launch(checkForUpdate());
}

QCoro::Task<> UpdateCard::checkForUpdate()
{
    QPointer self(this);
    UpdaterApi* updater = app()->updater();
    if (!updater)
        co_return;
    // Without an installed version there is nothing to compare, so the check ends and the card
    // stays as it was.
    const std::optional<QString> version = co_await updater->installedVersion();
    if (!self || !version)
        co_return;
    const UpdateResult result = co_await updater->check(*version);
    if (!self)
        co_return;
    // Stored only after both answers are in, so one signal updates title and body together.
    m_installedVersion = version;
    if (result.outcome == UpdateOutcome::available)
        m_availableRelease = result.release;
    else
        m_availableRelease.reset();
    emit updateChanged();
}

QString UpdateCard::updateTitle() const
{
    return m_availableRelease
               ? AppLocalizations::fill(texts().updateAvailableTitle(), {{u"version"_s, m_availableRelease->version}})
               : QString();
}

QString UpdateCard::updateBody() const
{
    if (m_installingUpdate)
        return texts().updateInstalling();
    return AppLocalizations::fill(texts().updateOffer(),
                                  {{u"version"_s, m_installedVersion.value_or(texts().updateVersionUnknown())}});
}

void UpdateCard::installUpdate()
{
    UpdaterApi* updater = app() ? app()->updater() : nullptr;
    // The installing flag keeps a second press from starting another download while one runs.
    if (!m_availableRelease || m_installingUpdate || !updater)
        return;
    if (!updater->canInstallHere()) {
        // The manifest names a Windows installer: elsewhere the download page is the way.
        if (UrlOpener* opener = Platform::urlOpener())
            opener->openExternal(QUrl(BuildSettings::downloadOrigin()));
        return;
    }
    launch(install(*m_availableRelease));
}

// Takes the release by value: the coroutine keeps its own copy across the wait, whatever happens
// to m_availableRelease.
QCoro::Task<> UpdateCard::install(PublishedRelease release)
{
    QPointer self(this);
    m_installingUpdate = true;
    emit updateChanged();
    const UpdateResult result = co_await app()->updater()->downloadAndInstall(release);
    if (!self)
        co_return;
    // Cleared when the updater returns. The release is kept, so the offer shows again and the
    // button can be pressed once more.
    m_installingUpdate = false;
    emit updateChanged();
    showMessage(result.message, MessageQueue::Style::error);
}
