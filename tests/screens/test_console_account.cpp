// The console's account section: nickname, e-mail address and password, with fake services.
#include "console_fixture.h"
#include "screens/console/sections/account_section.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Route = Navigator::Route;
using Style = MessageQueue::Style;

// Each test may first give the fake console its starting values and answers, then opens an
// AccountSection, fills its inputs through setters and calls a save method. It checks both ends:
// what the section and the message queue show, and which calls the fake recorded. Service replies
// can arrive later, so their effects are awaited with the QTRY_ macros, while local effects are
// compared at once. Qt Test runs init and cleanup around every test, so each one gets a newly
// opened console.
class TestConsoleAccount : public QObject, ConsoleFixture {
    Q_OBJECT

private slots:
    void initTestCase() { setUpClock(); }
    void init() { openConsole(); }
    void cleanup() { closeConsole(); }

    void nicknameStopsAtTwentyCharacters()
    {
        console->nicknameText = u"Ann"_s;
        auto account = open<AccountSection>();
        QCOMPARE(account->nickname(), u"Ann"_s);
        // One character over the limit: 21 go in and 20 come back, so the setter itself cuts the
        // text before any save.
        account->setNickname(QString(21, u'a'));
        QCOMPARE(account->nickname(), QString(20, u'a'));
        account->saveNickname();
        QTRY_COMPARE(shownMessage(), u"Nickname updated."_s);
        QCOMPARE(console->nicknameCalls, QStringList{QString(20, u'a')});
    }

    void serviceRefusalsAreShownInItsWords()
    {
        console->saveResult = {{u"ok"_s, false}, {u"message"_s, u"Nickname cannot be empty."_s}};
        auto account = open<AccountSection>();
        account->setNickname(u"   "_s);
        account->saveNickname();
        QTRY_COMPARE(shownMessage(), u"Nickname cannot be empty."_s);
        QCOMPARE(app->messages()->style(), Style::consoleError);
        QCOMPARE(account->nickname(), u"   "_s); // kept as typed
        QVERIFY(!account->savingNickname());
    }

    void passwordMismatchIsANoticeAndSendsNothing()
    {
        auto account = open<AccountSection>();
        account->setCurrentPassword(u"old password"_s);
        account->setNewPassword(u"new password"_s);
        // The trailing space is the only difference, so the comparison must not trim what was
        // typed.
        account->setConfirmPassword(u"new password "_s);
        account->savePassword();
        QCOMPARE(account->notice(), u"The two passwords do not match."_s);
        // A call started by mistake gets time to reach the fake; without the wait, the zero below
        // could pass too early.
        QTest::qWait(10);
        QCOMPARE(console->passwordCalls.size(), 0);
        QVERIFY(!app->messages()->showing());
        account->closeNotice();
        QCOMPARE(account->notice(), QString());
    }

    void passwordSavedEmptiesTheInputs()
    {
        auto account = open<AccountSection>();
        account->setCurrentPassword(u"old password"_s);
        account->setNewPassword(u"new password"_s);
        account->setConfirmPassword(u"new password"_s);
        account->savePassword();
        QTRY_COMPARE(shownMessage(), u"Password updated."_s);
        // Only the current and new passwords are sent, not the confirmation. The extra parentheses
        // keep the macro from splitting its arguments at the commas inside the braces.
        QCOMPARE(console->passwordCalls, (QList<QStringList>{{u"old password"_s, u"new password"_s}}));
        // The joined text is empty only if all three inputs are.
        QCOMPARE(account->currentPassword() + account->newPassword() + account->confirmPassword(), QString());
    }

    void unchangedEmailIsRefused()
    {
        console->emailAddress = u"ann@example.com"_s;
        console->emailResult = {{u"ok"_s, false}, {u"message"_s, u"That is already your email address."_s}};
        auto account = open<AccountSection>();
        account->setNewEmail(u"ann@example.com"_s);
        account->saveEmail();
        QTRY_COMPARE(shownMessage(), u"That is already your email address."_s);
        QCOMPARE(account->newEmail(), u"ann@example.com"_s);
    }

    void emailChangeWaitsForConfirmation()
    {
        console->emailAddress = u"ann@example.com"_s;
        auto account = open<AccountSection>();
        account->setNewEmail(u"new@example.com"_s);
        // The gate must be held before the save, or the reply could arrive before the busy state
        // is checked.
        console->gate.hold();
        account->saveEmail();
        QVERIFY(account->savingEmail());
        QVERIFY(!account->savingNickname());
        console->gate.release();
        QTRY_VERIFY(!account->savingEmail());
        QCOMPARE(account->newEmail(), QString());
        QCOMPARE(account->notice(), texts->consoleEmailPending());
        QCOMPARE(shownMessage(), texts->consoleEmailPending());
        // The old address stays current, since the change still awaits confirmation.
        QCOMPARE(account->currentEmail(), u"ann@example.com"_s);

        // A new save takes the notice away.
        account->saveNickname();
        // Compared without waiting: the notice goes as the save starts, not when its reply
        // arrives.
        QCOMPARE(account->notice(), QString());
    }

    void accountWithoutAKnownAddress()
    {
        QCOMPARE(open<AccountSection>()->currentEmail(), u"—"_s);
    }

    void passwordVisibilityToggles()
    {
        auto account = open<AccountSection>();
        QVERIFY(account->hideCurrent() && account->hideNew() && account->hideConfirm());
        account->toggleHideNew();
        // Each input has its own flag, so toggling one leaves the other two hidden.
        QVERIFY(account->hideCurrent() && !account->hideNew() && account->hideConfirm());
    }
};

QTEST_MAIN(TestConsoleAccount)
#include "test_console_account.moc"
