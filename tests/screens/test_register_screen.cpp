// The registration flow's controller and the plan values its tiles show.
#include "fake_services.h"
#include "l10n/app_localizations.h"
#include "models/plan_values.h"
#include "screens/register/register_screen.h"
#include "support/log_capture.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Route = Navigator::Route;
using Style = MessageQueue::Style;

// Drives the registration controller directly, without its page. init() builds a fresh MyApp
// around fake services, a test fills the form through setters and calls the same methods the
// buttons would, then compares step, routes, messages and the calls the fakes recorded. The gates
// in the fakes hold an answer back, which makes the state during a request observable. Data
// functions supply the rows for the input rules, the plan values, and the outcomes of
// confirmation, resending and purchase.
class TestRegisterScreen : public QObject {
    Q_OBJECT

    FakeAuth* auth = nullptr;
    // The fakes, the texts and the app are raw pointers because cleanup() has to delete them in a
    // set order, after letting held requests finish.
    FakeSubscriptions* subscriptions = nullptr;
    AppLocalizations* texts = nullptr;
    MyApp* app = nullptr;

    // Stands in for the QML engine: the app is set first, then componentComplete() tells the
    // screen its properties are ready. The caller owns the screen. Held in a local variable, it is
    // destroyed when the test function returns, so before cleanup() deletes the app it points to.
    std::unique_ptr<RegisterScreen> open()
    {
        auto screen = std::make_unique<RegisterScreen>();
        screen->setApp(app);
        screen->componentComplete();
        return screen;
    }
    QList<Route> routes() const { return app->navigator()->routes(); }
    QStringList messages() const { return messagesOf(*app->messages()); }
    // A registration that reached the plan page with `plans` on sale.
    std::unique_ptr<RegisterScreen> onPlanPage(const QVariantList& plans)
    {
        // The plans have to be in place before handleRegister(), because a successful registration
        // goes straight on to request them. The registration answer is left at the fake's default,
        // so a test that needs another one cannot use this helper as it is.
        subscriptions->plans = plans;
        auto screen = open();
        screen->setName(u"Ann"_s);
        screen->setEmail(u"ann@example.com"_s);
        screen->setPassword(u"secret-8"_s);
        screen->handleRegister();
        // QTRY_VERIFY leaves the enclosing function with a plain return, which a function
        // returning a pointer does not allow. The lambda gives it a void function to leave. On a
        // timeout the failure is recorded but the screen is still returned, so the test body goes
        // on.
        [&] { QTRY_VERIFY(!screen->loadingPlans()); }();
        return screen;
    }

private slots:
    void init()
    {
        auth = new FakeAuth;
        subscriptions = new FakeSubscriptions;
        texts = new AppLocalizations(u"en"_s);
        MyApp::Options options;
        // Longer than the five seconds a QTRY macro waits by default, so a bar does not run out
        // while a test is still comparing its text.
        options.messages.duration = 10s;
        options.texts = texts;
        app = new MyApp(ScreenServices{auth, subscriptions}, options);
        // The stack a user has on arriving here: welcome, sign-in, registration. Tests of leaving
        // the page compare against these three routes.
        app->navigator()->clearAndPush(Route::welcomeScreen);
        app->navigator()->open(Route::loginScreen);
        app->navigator()->open(Route::registerScreen);
    }

    void cleanup()
    {
        // A failed check returns from the test at once and may leave a gate held, so each of the
        // three is released here whatever the test did.
        auth->gate.release();
        subscriptions->plansGate.release();
        subscriptions->purchaseGate.release();
        // Runs the event loop briefly, so that requests just released can finish while the app and
        // the fakes they use still exist.
        QTest::qWait(5);
        // The app goes first because it was given pointers to the texts and both fakes.
        delete app;
        delete texts;
        delete subscriptions;
        delete auth;
    }

    void accountStepInputRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("sent"); // e-mail, name, password; empty: refused
        QTest::addColumn<QString>("refusal");
        const QString fill = u"Please fill all fields"_s;
        // The console's rule for a new password, not a shorter one for sign-up.
        const QString rule = u"At least 8 characters."_s;
        // Two spaces count as an empty name, and a space with a tab as an empty e-mail: both are
        // judged after trimming.
        QTest::newRow("blank name") << u"  "_s << u"ann@example.com"_s << u"secret-8"_s << QStringList() << fill;
        QTest::newRow("blank e-mail") << u"Ann"_s << u" \t"_s << u"secret-8"_s << QStringList() << fill;
        QTest::newRow("no password") << u"Ann"_s << u"ann@example.com"_s << u""_s << QStringList() << fill;
        // The two sides of the limit: "secret7" has seven characters and is refused, "secret-8"
        // has eight and is sent.
        QTest::newRow("7 characters") << u"Ann"_s << u"ann@example.com"_s << u"secret7"_s << QStringList() << rule;
        QTest::newRow("8 characters") << u"Ann"_s << u"ann@example.com"_s << u"secret-8"_s
                                      << QStringList{u"ann@example.com"_s, u"Ann"_s, u"secret-8"_s} << QString();
        // Name and e-mail are sent trimmed but the password exactly as typed. Eight spaces
        // therefore pass the length rule and reach the service unchanged; trimming them would
        // alter what the user chose.
        QTest::newRow("blank password accepted")
            << u" Ann "_s << u" ann@example.com "_s << u"        "_s
            << QStringList{u"ann@example.com"_s, u"Ann"_s, u"        "_s} << QString();
    }

    void accountStepInputRules()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QStringList, sent);
        QFETCH(QString, refusal);
        // The service refuses too, so an input that passes the form's own check still ends in one
        // error message and stays on the first step. The text of the message tells the two
        // refusals apart.
        auth->registerResult = {{u"message"_s, u"User already registered"_s}};
        auto screen = open();
        screen->setName(name);
        screen->setEmail(email);
        screen->setPassword(password);
        screen->handleRegister();
        // An empty list marks a row the form refuses by itself. The message is compared without
        // waiting, because the check runs inside handleRegister() before any request is made.
        if (sent.isEmpty()) {
            QCOMPARE(messages(), QStringList{refusal});
            QCOMPARE(app->messages()->style(), Style::error);
            QVERIFY(auth->registerCalls.isEmpty());
            return;
        }
        QTRY_COMPARE(messages(), QStringList{u"User already registered"_s});
        QCOMPARE(app->messages()->style(), Style::error);
        // Compares the whole list of calls, so a second request would fail here as well as wrong
        // arguments. The order is e-mail, name, password, not that of the form.
        QCOMPARE(auth->registerCalls, QList<QStringList>{sent});
        QCOMPARE(screen->step(), 0);
    }

    void refusalWithoutMessage()
    {
        // An answer with neither token, confirmation flag nor message still has to tell the user
        // something, hence the general text expected below.
        auth->registerResult = {};
        auto screen = open();
        screen->setName(u"Ann"_s);
        screen->setEmail(u"ann@example.com"_s);
        screen->setPassword(u"secret-8"_s);
        // Held before the call, so that the request is still open when registering() is read and
        // the second attempt is made.
        auth->gate.hold();
        screen->handleRegister();
        QVERIFY(screen->registering());
        screen->handleRegister(); // the button is disabled meanwhile
        QCOMPARE(auth->registerCalls.size(), 1);
        auth->gate.release();
        QTRY_COMPARE(messages(), QStringList{u"Registration failed"_s});
        QVERIFY(!screen->registering());
    }

    void tokenLeadsToThePlanStep()
    {
        // With the plan list held back, the step change and the loading state can be seen before
        // any plan has arrived.
        subscriptions->plansGate.hold();
        // Per day the first plan costs 30 / 30 = 1.00 and the second 80 / 90, about 0.89. The
        // second is the better value and is expected to be preselected below.
        subscriptions->plans = {planRow(u"m"_s, 30, 30), planRow(u"q"_s, 80, 90)};
        auto screen = open();
        screen->setName(u"Ann"_s);
        screen->setEmail(u"ann@example.com"_s);
        screen->setPassword(u"secret-8"_s);
        screen->handleRegister();
        // The page moves on as soon as the account exists and shows the plan step while the list
        // is still loading.
        QTRY_COMPARE(screen->step(), 1);
        QVERIFY(screen->loadingPlans());
        QCOMPARE(subscriptions->getPlansCalls, 1);
        subscriptions->plansGate.release();
        QTRY_VERIFY(!screen->loadingPlans());
        QCOMPARE(screen->plans()->count(), 2);
        QVERIFY(screen->hasSelection());
        QCOMPARE(screen->selectedPlanId(), u"q"_s);
        QVERIFY(!screen->awaitingConfirmation());
    }

    void confirmationLeadsToTheConfirmationView_data()
    {
        QTest::addColumn<QVariantMap>("answer");
        QTest::addColumn<QString>("shownEmail");
        // An address in the service's answer takes precedence over the typed one. The next row has
        // none, so the typed address is shown, without the spaces the test puts around it.
        QTest::newRow("address from the service")
            << QVariantMap{{u"needsEmailConfirmation"_s, true}, {u"email"_s, u"ann@mail.example"_s}}
            << u"ann@mail.example"_s;
        QTest::newRow("typed address") << QVariantMap{{u"needsEmailConfirmation"_s, true}} << u"ann@example.com"_s;
    }

    void confirmationLeadsToTheConfirmationView()
    {
        QFETCH(QVariantMap, answer);
        QFETCH(QString, shownEmail);
        auth->registerResult = answer;
        auto screen = open();
        screen->setName(u"Ann"_s);
        screen->setEmail(u" ann@example.com "_s);
        screen->setPassword(u"secret-8"_s);
        screen->handleRegister();
        QTRY_VERIFY(screen->awaitingConfirmation());
        QCOMPARE(screen->confirmationEmail(), shownEmail);
        // Waiting for confirmation is a state of the first step, not a step of its own, and no
        // plans are requested while the account is unconfirmed.
        QCOMPARE(screen->step(), 0);
        QCOMPARE(subscriptions->getPlansCalls, 0);
    }

    void resendConfirmation_data()
    {
        QTest::addColumn<QVariantMap>("answer");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("logged");
        QTest::newRow("sent") << QVariantMap{{u"ok"_s, true}} << u"Confirmation email sent again."_s << QString();
        // The service's own reason goes to the log, while the user reads a fixed sentence.
        QTest::newRow("refused") << QVariantMap{{u"message"_s, u"too soon"_s}}
                                 << u"Could not resend it. Please try again in a minute."_s
                                 << u"registerScreen: resend failed — too soon"_s;
    }

    void resendConfirmation()
    {
        QFETCH(QVariantMap, answer);
        QFETCH(QString, shown);
        QFETCH(QString, logged);
        LogCapture log;
        auth->registerResult = {{u"needsEmailConfirmation"_s, true}, {u"email"_s, u"ann@example.com"_s}};
        auth->resendResult = answer;
        auto screen = open();
        screen->setName(u"Ann"_s);
        screen->setEmail(u"ann@example.com"_s);
        screen->setPassword(u"secret-8"_s);
        screen->handleRegister();
        QTRY_VERIFY(screen->awaitingConfirmation());
        // Held only now: the same gate also holds back registration, which has to be finished
        // before there is anything to resend.
        auth->gate.hold();
        screen->resendConfirmation();
        QVERIFY(screen->resending());
        // Ignored while the first request is open; the single entry expected in resendCalls below
        // proves it.
        screen->resendConfirmation();
        auth->gate.release();
        QTRY_COMPARE(messages(), QStringList{shown});
        QCOMPARE(app->messages()->style(), Style::error);
        QCOMPARE(auth->resendCalls, QStringList{u"ann@example.com"_s});
        // The row for a successful resend has no expected log line, so there is nothing to look
        // for.
        if (!logged.isEmpty())
            QVERIFY(log.contains(logged));
    }

    void recommendedPlan_data()
    {
        QTest::addColumn<QVariantList>("plans");
        QTest::addColumn<int>("recommended");
        // The lowest price per day wins: 80 / 90 is about 0.89, below 30 / 30 = 1.00, so the index
        // is 1.
        QTest::newRow("30 for 30 days, 80 for 90 days")
            << QVariantList{planRow(u"a"_s, 30, 30), planRow(u"b"_s, 80, 90)} << 1;
        // 10 / 10 and 20 / 20 are both 1.00. A later plan has to be strictly cheaper to replace an
        // earlier one.
        QTest::newRow("equal value per day: the earlier")
            << QVariantList{planRow(u"a"_s, 10, 10), planRow(u"b"_s, 20, 20)} << 0;
        // With no paid plan to compare, the first row is taken; the longer free period of the
        // second does not count.
        QTest::newRow("only free plans") << QVariantList{planRow(u"a"_s, 0, 30), planRow(u"b"_s, 0, 365)} << 0;
        // A price of 1 would win easily if the missing duration were filled in with some default
        // number of days.
        QTest::newRow("no duration is not eligible")
            << QVariantList{planRow(u"a"_s, 1, QVariant()), planRow(u"b"_s, 30, 30)} << 1;
        // Numbers that arrive as strings are parsed first: 9.9 / 30 = 0.33 a day beats 30 / 30 =
        // 1.00.
        QTest::newRow("prices and days as text")
            << QVariantList{planRow(u"a"_s, u"30"_s, u"30"_s), planRow(u"b"_s, u"9.9"_s, u"30"_s)} << 1;
        // A price that is not a number must not pass for a bargain, so the plan at 90 / 30 = 3.00
        // a day is chosen.
        QTest::newRow("unparsable price") << QVariantList{planRow(u"a"_s, u"soon"_s, 30), planRow(u"b"_s, 90, 30)} << 1;
        // Index 0 points at no row here, so a caller has to check for an empty list before using
        // it.
        QTest::newRow("empty list") << QVariantList() << 0;
    }

    void recommendedPlan()
    {
        QFETCH(QVariantList, plans);
        QFETCH(int, recommended);
        QCOMPARE(PlanValues::recommendedIndex(recordsOf<Plan>(plans)), recommended);
    }

    void planTile_data()
    {
        QTest::addColumn<QVariantMap>("plan");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("devices");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("icon");

        // The price gets two decimals on the tile, so 9.9 becomes 9.90.
        QVariantMap monthly = planRow(u"a"_s, 9.9, 30, u"Monthly"_s);
        monthly.insert(u"max_devices"_s, 1);
        QTest::newRow("9.9 monthly, one device")
            << monthly << u"¥9.90"_s << u"per month"_s << u"1 device"_s << u"30-day plan"_s << u"⚡"_s;
        // Price and device count may arrive as text. They are shown like numbers, and the count
        // still selects the plural "devices".
        QVariantMap textPrice = planRow(u"b"_s, u"12"_s, 365, u"Pro Yearly"_s);
        textPrice.insert(u"max_devices"_s, u"3"_s);
        QTest::newRow("text price, yearly, three devices")
            << textPrice << u"¥12.00"_s << u"per year"_s << u"3 devices"_s << u"365-day plan"_s << u"🚀"_s;
        // For display a missing duration counts as 30 days, unlike in recommendedIndex(), where
        // such a plan is not eligible.
        QTest::newRow("no duration: 30-day chip, per month")
            << planRow(u"c"_s, 20, QVariant(), u"Premium"_s) << u"¥20.00"_s << u"per month"_s << u"1 device"_s
            << u"30-day plan"_s << u"👑"_s;
        QTest::newRow("a week") << planRow(u"d"_s, 5, 7, u"试用"_s) << u"¥5.00"_s << u"for 7 days"_s << u"1 device"_s
                                << u"7-day plan"_s << u"✨"_s;
        // A price of zero replaces the amount with a word and leaves the period empty, while both
        // chips stay.
        QTest::newRow("free") << planRow(u"e"_s, 0, 30, u"免费体验"_s) << u"Free"_s << QString() << u"1 device"_s
                              << u"30-day plan"_s << u"🆓"_s;
        // The plan's own name is not translated: it stays Chinese while the texts around it are
        // English.
        QTest::newRow("quarter in Chinese") << planRow(u"f"_s, 60, 90, u"季度会员"_s) << u"¥60.00"_s << u"per quarter"_s
                                            << u"1 device"_s << u"90-day plan"_s << u"👑"_s;
        // 28 days still counts as a month. The missing name becomes "Plan", which the test
        // supplies as the default in its last comparison.
        QTest::newRow("no name") << planRow(u"g"_s, 1, 28) << u"¥1.00"_s << u"per month"_s << u"1 device"_s
                                 << u"28-day plan"_s << u"✨"_s;
        // Between the named ranges a plan is counted in days, not called monthly.
        QTest::newRow("32 days") << planRow(u"h"_s, 12, 32, u"Plus"_s) << u"¥12.00"_s << u"for 32 days"_s
                                 << u"1 device"_s << u"32-day plan"_s << u"✨"_s;
        QTest::newRow("half a year") << planRow(u"i"_s, 150, 180, u"Plus"_s) << u"¥150.00"_s << u"for 180 days"_s
                                     << u"1 device"_s << u"180-day plan"_s << u"✨"_s;
        // Lasts 30 days like "Monthly" above yet gets another icon, so the icon does not follow
        // from the duration.
        QVariantMap pair = planRow(u"h"_s, 15, 30, u"Duo"_s);
        pair.insert(u"max_devices"_s, 2);
        QTest::newRow("two devices") << pair << u"¥15.00"_s << u"per month"_s << u"2 devices"_s << u"30-day plan"_s
                                     << u"✨"_s;
        // At 3650 days the period and the days chip both give way to the same wording, and no
        // number of days is shown.
        QTest::newRow("ten years: no time limit") << planRow(u"i"_s, 298, 3650, u"Lifetime"_s) << u"¥298.00"_s
                                                  << u"No time limit"_s << u"1 device"_s << u"No time limit"_s
                                                  << u"✨"_s;
    }

    // The plan step's rows follow a language switch while it is open.
    void planRowsFollowTheLanguage()
    {
        // Free, without a time limit and for two devices, so price, days and devices each need a
        // translated text. The second row has neither a name nor a device count and so covers the
        // defaults.
        QVariantMap pair = planRow(u"a"_s, 0, 3650, u"Forever"_s);
        pair.insert(u"max_devices"_s, 2);
        auto screen = onPlanPage({pair, planRow(u"b"_s, 5, 7)});
        PlanListModel* rows = screen->plans();
        const auto role = [rows](int row, int role) { return rows->data(rows->index(row), role).toString(); };
        QCOMPARE(role(0, PlanListModel::DevicesChipRole), u"2 devices"_s);
        // Created once the plans are loaded, so that it counts only what the language switch
        // causes.
        QSignalSpy reworded(rows, &QAbstractItemModel::dataChanged);
        texts->setLanguage(u"zh"_s);
        // One signal for the switch, although two rows are reworded.
        QCOMPARE(reworded.size(), 1);
        QCOMPARE(role(0, PlanListModel::DevicesChipRole), u"2 台设备"_s);
        QCOMPARE(role(0, PlanListModel::DaysChipRole), u"长期有效"_s);
        QCOMPARE(role(0, PlanListModel::PriceRole), u"免费"_s);
        // The default name is translated too: it is worked out from the plan again, not kept from
        // the first display.
        QCOMPARE(role(1, PlanListModel::NameRole), u"套餐"_s);
        QCOMPARE(role(1, PlanListModel::DevicesChipRole), u"1 台设备"_s);
        QCOMPARE(role(1, PlanListModel::PeriodRole), u"共 7 天"_s);
    }

    void planTile()
    {
        QFETCH(QVariantMap, plan);
        QFETCH(QString, price);
        QFETCH(QString, period);
        QFETCH(QString, devices);
        QFETCH(QString, days);
        QFETCH(QString, icon);
        const PlanValues::Tile tile = PlanValues::tileFor(recordOf<Plan>(plan), *texts);
        QCOMPARE(tile.price, price);
        QCOMPARE(tile.period, period);
        QCOMPARE(tile.devicesChip, devices);
        QCOMPARE(tile.daysChip, days);
        QCOMPARE(tile.icon, icon);
        QCOMPARE(tile.name, plan.value(u"name"_s, u"Plan"_s).toString());
    }

    void onlyFreePlansEnterWithoutPurchase()
    {
        // recommendedIndex() yields 0 when every plan is free, so the first one is preselected.
        auto screen = onPlanPage({planRow(u"free"_s, 0, 30), planRow(u"trial"_s, 0, 7)});
        QCOMPARE(screen->selectedPlanId(), u"free"_s);
        screen->handleFinish();
        QVERIFY(subscriptions->purchaseCalls.isEmpty());
        // Entering clears the stack: welcome, sign-in and registration are gone, so there is no
        // way back into the form.
        QCOMPARE(routes(), QList<Route>{Route::connectScreen});
        QVERIFY(messages().isEmpty());
    }

    void purchaseOutcome_data()
    {
        QTest::addColumn<QVariantMap>("answer");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<Style>("style");
        QTest::newRow("paid") << QVariantMap{{u"status"_s, u"paid"_s}}
                              << u"Payment received. Your membership is active."_s << Style::success;
        QTest::newRow("pending") << QVariantMap{{u"status"_s, u"pending"_s}}
                                 << u"Still waiting for the payment result. It is usually applied within two minutes."_s
                                 << Style::warning;
        QTest::newRow("failed with a message")
            << QVariantMap{{u"status"_s, u"failed"_s}, {u"message"_s, u"Checkout unavailable"_s}}
            << u"Checkout unavailable"_s << Style::error;
        // "expired" is neither paid nor pending and is handled as a failure; having no message, it
        // gets the general sentence.
        QTest::newRow("failed without one")
            << QVariantMap{{u"status"_s, u"expired"_s}} << u"Payment did not complete."_s << Style::error;
    }

    void purchaseOutcome()
    {
        QFETCH(QVariantMap, answer);
        QFETCH(QString, shown);
        QFETCH(Style, style);
        subscriptions->purchaseResult = answer;
        auto screen = onPlanPage({planRow(u"m"_s, 30, 30), planRow(u"q"_s, 80, 90)});
        // The better value "q" is preselected, so choosing "m" shows that the purchase follows the
        // user's choice and not the recommendation.
        screen->selectPlan(u"m"_s);
        subscriptions->purchaseGate.hold();
        screen->handleFinish();
        QVERIFY(screen->purchasing());
        screen->handleFinish();  // the button is disabled meanwhile
        screen->skip();          // and so is the skip link
        // One entry after two calls of handleFinish() and one of skip(): nothing more is started
        // while a purchase is open.
        QCOMPARE(subscriptions->purchaseCalls, QStringList{u"m"_s});
        QCOMPARE(routes().constLast(), Route::registerScreen);
        subscriptions->purchaseGate.release();
        // Each of the four outcomes, the failed ones included, leads to the connect screen, and
        // the message is shown there.
        QTRY_COMPARE(routes(), QList<Route>{Route::connectScreen});
        QCOMPARE(messages(), QStringList{shown});
        QCOMPARE(app->messages()->style(), style);
    }

    void closingDuringPurchaseShowsNothingAndStays()
    {
        auto screen = onPlanPage({planRow(u"q"_s, 80, 90)});
        subscriptions->purchaseGate.hold();
        screen->handleFinish();
        QCOMPARE(subscriptions->purchaseCalls.size(), 1);
        // Destroys the controller while its purchase is unanswered, as closing the page would. The
        // late answer must not touch the screen, the messages or the routes.
        screen.reset();
        subscriptions->purchaseGate.release();
        // That nothing happens cannot be polled for, so the answer simply gets 30 ms to arrive.
        QTest::qWait(30);
        QVERIFY(messages().isEmpty());
        QCOMPARE(routes(), (QList<Route>{Route::welcomeScreen, Route::loginScreen, Route::registerScreen}));
    }

    void noPlansThenRetry()
    {
        auto screen = onPlanPage({});
        QCOMPARE(screen->plans()->count(), 0);
        // recommendedIndex() gives 0 for an empty list as well, so the screen has to tell "first
        // plan" from "no plan" itself.
        QVERIFY(!screen->hasSelection());
        subscriptions->plans = {planRow(u"q"_s, 80, 90)};
        screen->fetchPlans();
        QTRY_COMPARE(screen->plans()->count(), 1);
        // One request came from the registration, the second from the retry.
        QCOMPARE(subscriptions->getPlansCalls, 2);
        QCOMPARE(screen->selectedPlanId(), u"q"_s);
    }

    void finishWithoutSelectionEnters()
    {
        auto screen = onPlanPage({});
        // With nothing selected there is nothing to buy; the user enters at once instead of being
        // stuck on an empty plan step.
        screen->handleFinish();
        QCOMPARE(routes(), QList<Route>{Route::connectScreen});
    }

    void backArrowAndConfirmationExit()
    {
        auto screen = onPlanPage({planRow(u"q"_s, 80, 90)});
        QCOMPARE(screen->step(), 1);
        // On the plan step, back only returns to the form; the page itself stays on the stack.
        screen->back();
        QCOMPARE(screen->step(), 0);
        // Continuing again signs up again; the answer decides what follows.
        screen->handleRegister();
        // onPlanPage() made the first call, so the count reaches two.
        QTRY_COMPARE(auth->registerCalls.size(), 2);
        QTRY_COMPARE(screen->step(), 1);
        screen->back();
        // The first back returns to the form, the second closes the page and uncovers the sign-in
        // screen.
        screen->back();
        QCOMPARE(routes(), (QList<Route>{Route::welcomeScreen, Route::loginScreen}));
    }
};

// The controller needs an event loop but no window, so a core application is enough.
QTEST_GUILESS_MAIN(TestRegisterScreen)
#include "test_register_screen.moc"
