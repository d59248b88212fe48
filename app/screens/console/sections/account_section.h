/*
 * State and actions the account page binds to, with the private coroutines that carry out the
 * saves. Properties are grouped by signal, so a change to one input makes bindings on the other
 * inputs read again too. The save methods are the way in, since they hold the guard against a
 * double save and the tasks do not. A save's outcome is not returned but arrives through the
 * saving flags, the notice and the message bar.
 */
#pragma once

#include "screens/console/section_controller.h"

#include <QCoroTask>

// Nickname, e-mail address and password, each with its own card and save; results on the
// console's message bar, lasting hints in a notice that can be closed.
class AccountSection : public SectionController {
    Q_OBJECT
    QML_NAMED_ELEMENT(AccountSectionController)
    Q_PROPERTY(QString nickname READ nickname WRITE setNickname NOTIFY inputChanged)
    Q_PROPERTY(QString newEmail READ newEmail WRITE setNewEmail NOTIFY inputChanged)
    Q_PROPERTY(QString currentPassword READ currentPassword WRITE setCurrentPassword NOTIFY inputChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY inputChanged)
    Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY inputChanged)
    Q_PROPERTY(bool savingNickname READ savingNickname NOTIFY savingChanged)
    Q_PROPERTY(bool savingEmail READ savingEmail NOTIFY savingChanged)
    Q_PROPERTY(bool savingPassword READ savingPassword NOTIFY savingChanged)
    Q_PROPERTY(bool hideCurrent READ hideCurrent NOTIFY hidingChanged)
    Q_PROPERTY(bool hideNew READ hideNew NOTIFY hidingChanged)
    Q_PROPERTY(bool hideConfirm READ hideConfirm NOTIFY hidingChanged)
    // The address shown in the e-mail card: "—" when unknown.
    Q_PROPERTY(QString currentEmail READ currentEmail NOTIFY inputChanged)
    // Empty when no notice is shown.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(bool twoColumns READ twoColumns NOTIFY availableWidthChanged)

public:
    // Counted in QString's UTF-16 units: an emoji stored as a surrogate pair uses two of the 20.
    static constexpr int nicknameMaxLength = 20;
    // Inclusive: a width of 759 gives one column, 760 gives two. The width starts at 0, so one
    // column is the initial state.
    static constexpr qreal twoColumnsFrom = 760;

    explicit AccountSection(QObject* parent = nullptr);

    QString nickname() const { return m_nickname; }
    // The input stops at 20 characters, as the field does.
    void setNickname(const QString& nickname);
    QString newEmail() const { return m_newEmail; }
    void setNewEmail(const QString& email);
    QString currentPassword() const { return m_currentPassword; }
    void setCurrentPassword(const QString& password);
    QString newPassword() const { return m_newPassword; }
    void setNewPassword(const QString& password);
    QString confirmPassword() const { return m_confirmPassword; }
    void setConfirmPassword(const QString& password);
    bool savingNickname() const { return m_savingNickname; }
    bool savingEmail() const { return m_savingEmail; }
    bool savingPassword() const { return m_savingPassword; }
    bool hideCurrent() const { return m_hideCurrent; }
    bool hideNew() const { return m_hideNew; }
    bool hideConfirm() const { return m_hideConfirm; }
    QString currentEmail() const;
    QString notice() const { return m_notice; }
    bool twoColumns() const { return availableWidth() >= twoColumnsFrom; }

    Q_INVOKABLE void saveNickname();
    Q_INVOKABLE void saveEmail();
    // Both new passwords must be equal, or nothing is sent and only the notice changes.
    Q_INVOKABLE void savePassword();
    // The empty text is what closes the notice; a second call finds no difference and emits
    // nothing.
    Q_INVOKABLE void closeNotice() { setNotice({}); }
    Q_INVOKABLE void toggleHideCurrent();
    Q_INVOKABLE void toggleHideNew();
    Q_INVOKABLE void toggleHideConfirm();

signals:
    // Stands for the five inputs and for currentEmail, which opened fills together with the
    // nickname.
    void inputChanged();
    void savingChanged();
    void hidingChanged();
    void noticeChanged();

protected:
    void opened() override;

private:
    // The tasks take their strings by value: a coroutine keeps its own copies across the await,
    // while the inputs can be edited or the caller's argument can end.
    QCoro::Task<> _saveNicknameTask(QString nickname);
    QCoro::Task<> _saveEmailTask(QString email);
    QCoro::Task<> _savePasswordTask(QString current, QString next);
    void setNotice(const QString& notice);
    // The flag passed must be one of the three m_saving members, as savingChanged announces just
    // those.
    void setSaving(bool& flag, bool value);
    void setInput(QString& input, const QString& value);
    void showFailure(const QVariantMap& result);

    QString m_nickname;
    QString m_newEmail;
    QString m_currentPassword;
    QString m_newPassword;
    QString m_confirmPassword;
    bool m_savingNickname = false;
    bool m_savingEmail = false;
    bool m_savingPassword = false;
    // Each password starts hidden and has its own toggle, so showing one leaves the others hidden.
    bool m_hideCurrent = true;
    bool m_hideNew = true;
    bool m_hideConfirm = true;
    // Written in opened only, and kept raw: the dash for an unknown address is added by the
    // getter.
    QString m_currentEmail;
    QString m_notice;
};
