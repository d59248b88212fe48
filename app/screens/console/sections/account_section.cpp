/*
 * Holds the inputs of three forms, nickname, e-mail address and password, and sends each on its
 * own. A save method turns away a second call while its flag is up, then launches a coroutine that
 * raises the flag, clears the notice, awaits the service, lowers the flag and reports the outcome.
 * The flags are separate, so one form's save does not block another's, but the notice is shared by
 * all three. Service failures go to the message bar, while mismatched passwords are reported in
 * the notice without a request.
 */
#include "account_section.h"

#include "l10n/app_localizations.h"
#include "screens/console/console_theme.h"
#include "services/console_service.h"
#include "utilities/launch.h"

using namespace Qt::StringLiterals;

AccountSection::AccountSection(QObject* parent)
    : SectionController(parent)
{
}

QString AccountSection::currentEmail() const
{
    return m_currentEmail.isEmpty() ? u"—"_s : m_currentEmail;
}

void AccountSection::opened()
{
    if (ConsoleApi* api = console()) {
        // This path bypasses setNickname, so the length limit is applied here as well.
        m_nickname = api->nickname().value_or(QString()).left(nicknameMaxLength);
        m_currentEmail = api->email().value_or(QString());
        emit inputChanged();
    }
}

// Takes the member by reference, so that the input setters share one compare, store and announce
// step. Setting the same text again emits nothing.
void AccountSection::setInput(QString& input, const QString& value)
{
    if (value == input)
        return;
    input = value;
    emit inputChanged();
}

void AccountSection::setNickname(const QString& nickname)
{
    setInput(m_nickname, nickname.left(nicknameMaxLength));
}

void AccountSection::setNewEmail(const QString& email)
{
    setInput(m_newEmail, email);
}

void AccountSection::setCurrentPassword(const QString& password)
{
    setInput(m_currentPassword, password);
}

void AccountSection::setNewPassword(const QString& password)
{
    setInput(m_newPassword, password);
}

void AccountSection::setConfirmPassword(const QString& password)
{
    setInput(m_confirmPassword, password);
}

void AccountSection::setSaving(bool& flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    emit savingChanged();
}

void AccountSection::setNotice(const QString& notice)
{
    if (notice == m_notice)
        return;
    m_notice = notice;
    emit noticeChanged();
}

void AccountSection::toggleHideCurrent()
{
    m_hideCurrent = !m_hideCurrent;
    emit hidingChanged();
}

void AccountSection::toggleHideNew()
{
    m_hideNew = !m_hideNew;
    emit hidingChanged();
}

void AccountSection::toggleHideConfirm()
{
    m_hideConfirm = !m_hideConfirm;
    emit hidingChanged();
}

void AccountSection::showFailure(const QVariantMap& result)
{
    // A result without a message gives an empty string here, which the generic error text then
    // replaces.
    const QString message = result.value(u"message"_s).toString();
    showConsoleMessage(message.isEmpty() ? texts().consoleGenericError() : message, true);
}

void AccountSection::saveNickname()
{
    if (!m_savingNickname)
        launch(_saveNicknameTask(m_nickname));
}

QCoro::Task<> AccountSection::_saveNicknameTask(QString nickname)
{
    // The section can be destroyed during the await, as when the console's body is replaced. The
    // pointer then turns null and no member may be touched.
    QPointer self(this);
    ConsoleApi* api = console();
    // Left before the flag is raised, so it cannot stay up with no request to lower it.
    if (!api)
        co_return;
    setSaving(m_savingNickname, true);
    setNotice({});
    const QVariantMap result = co_await api->updateNickname(nickname);
    if (!self)
        co_return;
    setSaving(m_savingNickname, false);
    if (result.value(u"ok"_s).toBool())
        showConsoleMessage(texts().consoleNicknameSaved());
    else
        showFailure(result);
}

void AccountSection::saveEmail()
{
    if (!m_savingEmail)
        launch(_saveEmailTask(m_newEmail));
}

QCoro::Task<> AccountSection::_saveEmailTask(QString email)
{
    QPointer self(this);
    ConsoleApi* api = console();
    if (!api)
        co_return;
    setSaving(m_savingEmail, true);
    setNotice({});
    const QVariantMap result = co_await api->changeEmail(email);
    if (!self)
        co_return;
    setSaving(m_savingEmail, false);
    if (result.value(u"ok"_s).toBool()) {
        // The address shown stays until the user follows the mailed link.
        setNewEmail({});
        // Set after the notice was cleared at the start of the save. The message bar goes away by
        // itself, while the notice stays until it is closed, cleared or replaced.
        setNotice(texts().consoleEmailPending());
        showConsoleMessage(texts().consoleEmailPending());
    } else {
        showFailure(result);
    }
}

void AccountSection::savePassword()
{
    if (m_savingPassword)
        return;
    // Compared before anything is launched: the saving flag stays down and the inputs stay as
    // typed for correction.
    if (m_newPassword != m_confirmPassword) {
        setNotice(texts().consolePasswordMismatch());
        return;
    }
    launch(_savePasswordTask(m_currentPassword, m_newPassword));
}

QCoro::Task<> AccountSection::_savePasswordTask(QString current, QString next)
{
    QPointer self(this);
    ConsoleApi* api = console();
    if (!api)
        co_return;
    setSaving(m_savingPassword, true);
    setNotice({});
    const QVariantMap result = co_await api->changePassword(current, next);
    if (!self)
        co_return;
    setSaving(m_savingPassword, false);
    if (result.value(u"ok"_s).toBool()) {
        // Emptied on success only; after a failure the typed passwords remain for another try.
        setCurrentPassword({});
        setNewPassword({});
        setConfirmPassword({});
        showConsoleMessage(texts().consolePasswordSaved());
    } else {
        showFailure(result);
    }
}
