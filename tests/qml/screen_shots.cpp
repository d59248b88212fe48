// Renders the screens offscreen into PNG files, in both languages and three window sizes (the
// minimum, the usual and a laptop's screen), for a person to look at.
// Usage: tolvarin_screen_shots <folder> [name prefix]
#include "fake_services.h"
#include "l10n/app_localizations.h"
#include "platform/platform.h"
#include "scene_helpers.h"
#include "screens/connect/connect_screen.h"
#include "screens/console/console_shell.h"
#include "screens/console/sections/account_section.h"
#include "screens/console/sections/devices_section.h"
#include "screens/foundation/my_app.h"
#include "screens/login/login_screen.h"
#include "screens/register/register_screen.h"
#include "screens/subscribe/subscribe_screen.h"
#include "services/desktop_settings.h"
#include "support/fake_preferences.h"
#include "vpn/vpn_service.h"
#include "vpn_service_fakes.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Route = Navigator::Route;

namespace {

// Everything one picture needs: fakes for the services, the real settings and VPN service on top
// of them, the QML engine, the window and the app. main() builds a new one for each picture, so
// nothing a step changes here reaches the next. Members are destroyed in reverse order, so the
// window goes before the QML engine, and both go before the services the app points to. A Scene
// must stay where it was built, because the engine factory captures this.
struct Scene {
    FakeAuth auth;
    FakeSubscriptions subscriptions;
    // The autostart entry goes into a folder of this run's own.
    QTemporaryDir config;
    // Its initializer calls config.filePath(), so config has to be declared above it.
    DesktopSettings desktop{{true, config.filePath(u"autostart"_s), u"/usr/bin/tolvarin_vpn"_s, true}};
    FakeCatalog catalog;
    FakeUpdater updater;
    FakeIssuer issuer;
    // VpnService owns the engine; this only watches it. It is null until the factory below has
    // run, and QPointer makes it null again when the engine is deleted.
    QPointer<FakeEngine> engine;
    // A tunnel the engine finds up when it starts.
    std::optional<FoundTunnel> found;
    // Reconnect attempts wait long enough for the reconnecting state to be looked at.
    VpnService vpn{{[this] {
                        // The factory looks at found when it is called, not when the Scene is
                        // built, so a step can still set found before the engine is made.
                        auto made = std::make_unique<FakeEngine>();
                        if (found) {
                            made->initReports = {VPNStage::prepare, VPNStage::connected};
                            made->found = found;
                        }
                        // Taken before the move below, which leaves made empty.
                        engine = made.get();
                        return std::unique_ptr<VpnEngine>(std::move(made));
                    },
                    &issuer,
                    {5, 1h, 1h}}};
    FakeConsole console;
    // The window as the host loads it, so that its focus ring is there too.
    QQmlEngine qml;
    // Declared after qml so that it is destroyed first: the items in the window must not outlive
    // their engine.
    std::unique_ptr<QQuickWindow> window;
    MyApp* app = nullptr;

    // Returns null when no such controller exists yet. The steps use the result without a check,
    // so they let the page load with settle() first.
    template <typename T> T* controller()
    {
        // The top page's controller: the last one made.
        T* found = nullptr;
        // objectsUnder() goes level by level and in child order, so of two pages side by side the
        // later one comes last and wins. findUnder() would return the first match, which may
        // belong to a page underneath.
        for (QObject* object : objectsUnder(window->contentItem()))
            if (auto* typed = qobject_cast<T*>(object))
                found = typed;
        return found;
    }
};

// Runs the event loop for the whole time, so that pages load, animations play and queued calls
// arrive. It checks no condition. Each picture takes at least 300 + 900 + 50 ms in main(), so a
// state costs 7.5 seconds or more over its six pictures.
void settle(int ms = 900)
{
    QTest::qWait(ms);
}

// A plan row with the fields a plan may have beyond its price and days.
QVariantMap planWith(QVariantMap row, const QVariantMap& details)
{
    // Where both maps have a key, the value from details replaces the one in row. The row is a
    // copy, so the caller's map stays as it was.
    row.insert(details);
    return row;
}

// The subscribe screen with Monthly held and Quarterly the best value per day; `plansOnSale`
// false: nothing on sale and no subscription.
void openSubscribe(Scene& s, bool plansOnSale = true)
{
    // Per day these cost 30/30 = 1.00, 80/90 = 0.89 and 398/365 = 1.09, which puts Quarterly
    // first. The plans main() sets would not do: their yearly one costs 298/365 = 0.82.
    s.subscriptions.plans = {
        planRow(u"2"_s, 30, 30, u"Monthly"_s),
        planWith(planRow(u"3"_s, 80, 90, u"Pro Quarterly"_s),
                 {{u"description"_s, u"Every node at full speed"_s}, {u"max_devices"_s, 3}, {u"bandwidth_gb"_s, 500}}),
        planRow(u"4"_s, 398, 365, u"Yearly"_s),
    };
    // The plan held has the number 2 as its id, while the Monthly row above has the text "2".
    s.subscriptions.subscriptionResult = {
        {u"subscription"_s, QVariantMap{{u"plan"_s, QVariantMap{{u"id"_s, 2}, {u"name"_s, u"Monthly"_s}}},
                                        {u"expires_at"_s, u"2026-03-07T10:00:00Z"_s}}}};
    // Overwrites what was set just above. A null subscription with no reason beside it means there
    // is none, unlike the failed read in offline().
    if (!plansOnSale) {
        s.subscriptions.plans.clear();
        s.subscriptions.subscriptionResult = {{u"subscription"_s, QVariant()}};
    }
    // Navigation comes last, so the screen finds the plans and the subscription already in place
    // when it asks for them.
    s.app->navigator()->replace(Route::subscribeScreen);
}

// An empty result is passed on as it is; the proxy-none state uses that.
void openProxy(Scene& s, const std::optional<QVariantMap>& result)
{
    s.subscriptions.proxyResult = result;
    s.app->navigator()->replace(Route::proxySubscriptionScreen);
}

// The sign-in screen over the welcome screen, as the way in by "Sign in" shows it.
void openSignIn(Scene& s)
{
    s.app->navigator()->replace(Route::welcomeScreen);
    s.app->navigator()->open(Route::loginScreen);
}

// The registration form alone, filled in and sent.
void signUp(Scene& s)
{
    s.app->navigator()->replace(Route::registerScreen);
    // The form's controller exists only once the page has loaded, and the lines below need it.
    settle();
    auto* screen = s.controller<RegisterScreen>();
    screen->setName(u"Ann"_s);
    screen->setEmail(u"ann@example.com"_s);
    screen->setPassword(u"secret-8"_s);
    // Returns without waiting for the answer. The wait main() makes after each step gives the
    // registration time to move on, or to stop at a held gate.
    screen->handleRegister();
}

// The connect screen as the top page, its start-up done.
ConnectScreen* connectScreen(Scene& s)
{
    // The wait after this covers the screen's start-up, which also makes the engine: connect-error
    // reports through s.engine without pressing the power button.
    s.app->navigator()->replace(Route::connectScreen);
    settle();
    return s.controller<ConnectScreen>();
}

// The connect screen with its tunnel up, started by its power button.
void connectedScreen(Scene& s)
{
    // The fake engine stays in the connecting state until told otherwise, as the
    // connect-connecting picture shows, so the connected stage is reported by hand after a short
    // wait.
    connectScreen(s)->toggleConnection();
    settle(100);
    s.engine->report(VPNStage::connected);
}

// The console over the connect screen, at `section` (a ConsoleSection index).
void openConsoleAt(Scene& s, int section)
{
    // The sections used here are 0 overview, 1 devices, 2 plans, 3 orders and 4 account. Data and
    // gates must be set before this call, since the console starts reading as it opens.
    s.app->navigator()->replace(Route::connectScreen);
    s.app->navigator()->open(Route::consoleShell);
    // The shell's controller has to exist before showSection() can be called on it.
    settle(500);
    s.controller<ConsoleShell>()->showSection(section);
}

// Tab, at least once and as often as a person would need, until the focus is on an item whose
// name starts with `name`: the shot then shows the ring there. Says so when it never gets there.
void tabTo(Scene& s, const QString& name)
{
    // Key presses need an active window to reach its focus item, so activation is asked for and
    // waited for first.
    s.window->requestActivate();
    if (!QTest::qWaitForWindowActive(s.window.get()))
        qWarning("screen_shots: the window did not become active; keys may go nowhere");
    // Gives an empty name while nothing has the focus. An empty name to look for would match even
    // that, so callers pass a real prefix.
    const auto focusedName = [&s] {
        return s.window->activeFocusItem() ? s.window->activeFocusItem()->objectName() : QString();
    };
    int presses = 0;
    // Stops after 40 presses, since Tab can go round the window for ever without meeting the name.
    do {
        QTest::keyClick(s.window.get(), Qt::Key_Tab);
        ++presses;
    } while (!focusedName().startsWith(name) && presses < 40);
    // Looks at the focus again instead of the count, because the 40th press may be the one that
    // arrives. A miss only warns; the picture is still taken.
    if (!focusedName().startsWith(name))
        qWarning("screen_shots: %d Tab presses did not reach %s; the focus is on '%s'", presses, qPrintable(name),
                 qPrintable(focusedName()));
    settle(300);
}

// Every read of the account fails as it does with the service stopped.
void offline(Scene& s)
{
    const QString failed = u"query_failed"_s;
    // The reason is what tells a failed read from an account without a subscription, where the
    // same null stands alone.
    s.subscriptions.subscriptionResult = {{u"subscription"_s, QVariant()}, {u"reason"_s, failed}};
    s.subscriptions.plansReason = failed;
    s.console.devicesResult = {{u"devices"_s, QVariantList()}, {u"reason"_s, failed}};
    s.console.ordersFailure = QVariantMap{{u"orders"_s, QVariantList()}, {u"total"_s, 0}, {u"reason"_s, failed}};
}

// The console at `section` with every read of the account failing.
void openConsoleOffline(Scene& s, int section)
{
    // The failures must be in place before the console opens and reads.
    offline(s);
    openConsoleAt(s, section);
}

// An account with a plan, devices, orders of every kind and a known address.
void fillAccount(Scene& s)
{
    // Most dates are counted from the time of the run, so the pictures show the same ages and
    // remaining time on any day.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    s.subscriptions.subscriptionResult = {
        {u"subscription"_s,
         QVariantMap{
             {u"plan"_s, QVariantMap{{u"id"_s, u"quarter"_s}, {u"name"_s, u"Pro Quarterly"_s}, {u"max_devices"_s, 3}}},
             {u"expires_at"_s, now.addDays(5).addSecs(3 * 3600).toString(Qt::ISODate)}}}};
    // The expiry above lies 5 days and 3 hours ahead. The extra hours keep five whole days left
    // while the scene loads; exactly 5 days would already be less by the time of the picture.
    s.console.emailAddress = u"ann.lindqvist@example.com"_s;
    s.console.nicknameText = u"Ann"_s;
    // The rows differ in what they lack: the second has no address and was never connected, the
    // third has a name of spaces only, and the fourth has neither dates nor address.
    s.console.devicesResult = {
        {u"devices"_s, QVariantList{
                           QVariantMap{{u"id"_s, 1},
                                       {u"name"_s, u"Ann's MacBook Pro"_s},
                                       {u"device_type"_s, u"macos"_s},
                                       {u"ip_address"_s, u"203.0.113.24"_s},
                                       {u"is_active"_s, true},
                                       {u"last_connected_at"_s, now.addSecs(-600).toString(Qt::ISODate)}},
                           QVariantMap{{u"id"_s, 2},
                                       {u"name"_s, u"iPad"_s},
                                       {u"device_type"_s, u"iPadOS"_s},
                                       {u"created_at"_s, u"2025-03-07T09:05:00Z"_s}},
                           QVariantMap{{u"id"_s, 3},
                                       {u"name"_s, u"   "_s},
                                       {u"device_type"_s, u"linux"_s},
                                       {u"ip_address"_s, u"10.0.0.7"_s},
                                       {u"last_connected_at"_s, u"2025-01-02T21:40:00Z"_s}},
                           QVariantMap{{u"id"_s, 4}, {u"name"_s, u"Pixel 8"_s}, {u"device_type"_s, u"android"_s}},
                       }}};
    const QStringList statuses{u"paid"_s, u"pending"_s, u"failed"_s, u"refunded"_s, u"cancelled"_s, u"expired"_s};
    // Read with the same index as statuses, so both lists need six entries. The empty one leaves
    // cancelled orders without a payment method.
    const QStringList methods{u"wechat"_s, u"alipay"_s, u"stripe"_s, u"paypal"_s, QString(), u"wechat"_s};
    // The cycles of 6, 3, 4 and 5 mix the fields. Order 4 is cancelled, costs the number 12.5 in
    // CNY, and has an empty plan name and no payment method. Order 9 is refunded, costs the text
    // "30.00" in USD through paypal, and has an empty plan name too.
    for (int i = 0; i < 23; ++i) {
        QVariantMap order{{u"status"_s, statuses.at(i % 6)},
                          {u"amount"_s, i % 3 == 0 ? QVariant(u"30.00"_s) : QVariant(12.5)},
                          {u"currency"_s, i % 4 == 1 ? u"USD"_s : u"CNY"_s},
                          {u"plan_name"_s, i % 5 == 4 ? u""_s : u"Pro Quarterly membership"_s},
                          {u"created_at"_s, now.addDays(-i).toString(Qt::ISODate)}};
        if (!methods.at(i % 6).isEmpty())
            order.insert(u"payment_method"_s, methods.at(i % 6));
        // Each order is a day older than the one before, so the rows stand newest first.
        s.console.orderRows.append(order);
    }
}

} // namespace

// Takes one picture per state, window size and language, each from a Scene of its own: build the
// scene, load the window, run the state's step, wait, grab, then let held calls finish. Returns 1
// as soon as a window fails to load, leaving the files written so far; otherwise 0, even when the
// prefix fits no state.
int main(int argc, char* argv[])
{
    // Has to be set before QGuiApplication is constructed, which is when Qt picks its platform
    // plugin. It replaces a value from the caller's environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"shots"_s;
    // Only the states whose names begin with this, when given.
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    // Saving an image does not create folders, so this makes the whole path first.
    QDir().mkpath(folder);

    using Step = std::function<void(Scene&)>;
    // Each name becomes part of a file name and is what the prefix is compared with. A step runs
    // with the window already shown and only has to start its state, because main() waits before
    // the grab. It sets data and gates before it navigates, unless the page must load first.
    const QList<std::pair<QString, Step>> states = {
        {u"splash"_s, [](Scene&) {}},
        {u"welcome"_s, [](Scene& s) { s.app->navigator()->replace(Route::welcomeScreen); }},
        {u"signin"_s, openSignIn},
        {u"signin-message"_s,
         [](Scene& s) {
             openSignIn(s);
             settle();
             // Nothing has been typed, so signing in with the empty form brings up the message.
             s.controller<LoginScreen>()->signIn();
         }},
        {u"register-step1"_s,
         [](Scene& s) {
             s.app->navigator()->replace(Route::loginScreen);
             s.app->navigator()->open(Route::registerScreen);
         }},
        // The plans are asked for once the account exists, so a gate held before the form is
        // sent holds them.
        {u"register-plans-loading"_s,
         [](Scene& s) {
             s.subscriptions.plansGate.hold();
             signUp(s);
         }},
        {u"register-plans"_s, signUp},
        {u"register-no-plans"_s,
         [](Scene& s) {
             // Removes the plans main() put there, before the form is sent and they are asked for.
             s.subscriptions.plans.clear();
             signUp(s);
         }},
        {u"register-confirm"_s,
         [](Scene& s) {
             s.auth.registerResult = {{u"needsEmailConfirmation"_s, true}, {u"email"_s, u"ann@example.com"_s}};
             signUp(s);
         }},
        {u"subscribe-loading"_s,
         [](Scene& s) {
             s.subscriptions.plansGate.hold();
             openSubscribe(s);
         }},
        {u"subscribe-plans"_s, [](Scene& s) { openSubscribe(s); }},
        {u"subscribe-purchase"_s,
         [](Scene& s) {
             openSubscribe(s);
             settle();
             // Held only after the screen has loaded, so that the purchase alone waits. Plan "3"
             // is Pro Quarterly from openSubscribe().
             s.subscriptions.purchaseGate.hold();
             s.controller<SubscribeScreen>()->subscribe(u"3"_s);
         }},
        {u"subscribe-cancel"_s,
         [](Scene& s) {
             openSubscribe(s);
             settle();
             s.controller<SubscribeScreen>()->cancelSubscription();
         }},
        {u"subscribe-empty"_s, [](Scene& s) { openSubscribe(s, false); }},
        {u"proxy-available"_s,
         [](Scene& s) {
             openProxy(s, QVariantMap{{u"available"_s, true},
                                      {u"url"_s, u"https://proxy.tolvarin.test/sub/demo-proxy-token-0001"_s},
                                      {u"expires_at"_s, u"2026-03-07T10:00:00+00:00"_s}});
         }},
        {u"proxy-expired"_s,
         [](Scene& s) {
             openProxy(s, QVariantMap{{u"available"_s, false}, {u"reason"_s, u"expired"_s}});
         }},
        {u"proxy-disabled"_s,
         [](Scene& s) {
             openProxy(s, QVariantMap{{u"available"_s, false}, {u"reason"_s, u"disabled"_s}});
         }},
        {u"proxy-none"_s, [](Scene& s) { openProxy(s, std::nullopt); }},
        {u"settings"_s,
         [](Scene& s) {
             s.app->navigator()->replace(Route::connectScreen);
             s.app->navigator()->open(Route::settingsScreen);
             s.desktop.setStartWithSession(true);
         }},
        {u"settings-kill-switch"_s,
         [](Scene& s) {
             s.desktop.setKillSwitch(true);
             s.app->navigator()->replace(Route::connectScreen);
             s.app->navigator()->open(Route::settingsScreen);
         }},
        {u"console-overview"_s,
         [](Scene& s) {
             fillAccount(s);
             openConsoleAt(s, 0);
         }},
        {u"console-overview-expired"_s,
         [](Scene& s) {
             // The same null subscription as in offline(), but the reason now says it ran out.
             s.subscriptions.subscriptionResult = {{u"subscription"_s, QVariant()}, {u"reason"_s, u"expired"_s}};
             openConsoleAt(s, 0);
         }},
        // The account service not answering: every section says it could not load.
        {u"console-offline-overview"_s, [](Scene& s) { openConsoleOffline(s, 0); }},
        {u"console-offline-plans"_s, [](Scene& s) { openConsoleOffline(s, 2); }},
        {u"console-offline-devices"_s, [](Scene& s) { openConsoleOffline(s, 1); }},
        {u"console-offline-orders"_s, [](Scene& s) { openConsoleOffline(s, 3); }},
        {u"connect-menu-offline"_s,
         [](Scene& s) {
             offline(s);
             s.auth.userEmail = u"ann@example.com"_s;
             connectScreen(s)->openMenu();
         }},
        // The service ended the session while the console was open.
        {u"signin-session-ended"_s,
         [](Scene& s) {
             openConsoleAt(s, 0);
             // Lets the console load first, so that the session ends with it open.
             settle();
             s.app->endRefusedSession();
         }},
        {u"console-overview-free-time"_s,
         [](Scene& s) {
             // This is 71 hours ahead: two whole days and most of a third.
             s.subscriptions.entitlement = QDateTime::currentDateTimeUtc().addSecs(2 * 86400 + 23 * 3600);
             s.console.devicesResult = {{u"devices"_s, QVariantList{QVariantMap{{u"id"_s, u"1"_s}, {u"name"_s, u"Laptop"_s}}}}};
             openConsoleAt(s, 0);
         }},
        {u"console-overview-loading"_s,
         [](Scene& s) {
             s.console.gate.hold();
             openConsoleAt(s, 0);
         }},
        {u"console-signout-dialog"_s,
         [](Scene& s) {
             fillAccount(s);
             openConsoleAt(s, 0);
             settle();
             s.controller<ConsoleShell>()->askToSignOut();
         }},
        {u"console-signing-out"_s,
         [](Scene& s) {
             fillAccount(s);
             openConsoleAt(s, 0);
             settle();
             // The account's reads go through this same gate. Holding it after the console has
             // loaded stops only the sign-out, not the page behind the dialog.
             s.console.gate.hold();
             s.controller<ConsoleShell>()->askToSignOut();
             // The dialog's button can be found by name only once the dialog is up.
             settle();
             QMetaObject::invokeMethod(findNamed(s.window->contentItem(), u"signOutDialogConfirm"_s), "clicked");
         }},
        {u"console-plans"_s,
         [](Scene& s) {
             fillAccount(s);
             openConsoleAt(s, 2);
         }},
        {u"console-plans-loading"_s,
         [](Scene& s) {
             // Plans come from the subscriptions fake, so its own gate is held here and not the
             // console's.
             s.subscriptions.plansGate.hold();
             openConsoleAt(s, 2);
         }},
        {u"console-plans-empty"_s,
         [](Scene& s) {
             s.subscriptions.plans.clear();
             openConsoleAt(s, 2);
         }},
        {u"console-orders"_s,
         [](Scene& s) {
             fillAccount(s);
             openConsoleAt(s, 3);
         }},
        {u"console-orders-empty"_s, [](Scene& s) { openConsoleAt(s, 3); }},
        {u"console-orders-unavailable"_s,
         [](Scene& s) {
             s.console.ordersFailure =
                 QVariantMap{{u"orders"_s, QVariantList()}, {u"total"_s, 0}, {u"reason"_s, u"no_backend"_s}};
             openConsoleAt(s, 3);
         }},
        {u"console-devices"_s,
         [](Scene& s) {
             fillAccount(s);
             openConsoleAt(s, 1);
         }},
        {u"console-devices-loading"_s,
         [](Scene& s) {
             s.console.gate.hold();
             openConsoleAt(s, 1);
         }},
        {u"console-devices-empty"_s, [](Scene& s) { openConsoleAt(s, 1); }},
        {u"console-devices-unavailable"_s,
         [](Scene& s) {
             s.console.devicesResult = {{u"devices"_s, QVariantList()}, {u"reason"_s, u"not_signed_in"_s}};
             openConsoleAt(s, 1);
         }},
        {u"console-removal-dialog"_s,
         [](Scene& s) {
             fillAccount(s);
             openConsoleAt(s, 1);
             settle();
             s.controller<DevicesSection>()->askToRemove(0);
         }},
        {u"console-removed-message"_s,
         [](Scene& s) {
             fillAccount(s);
             openConsoleAt(s, 1);
             settle();
             auto* devices = s.controller<DevicesSection>();
             // confirmRemoval() takes no argument: it acts on the device asked about here, so this
             // call must come first.
             devices->askToRemove(1);
             devices->confirmRemoval();
         }},
        {u"console-account"_s,
         [](Scene& s) {
             fillAccount(s);
             openConsoleAt(s, 4);
         }},
        {u"console-account-notice"_s,
         [](Scene& s) {
             fillAccount(s);
             openConsoleAt(s, 4);
             settle();
             auto* account = s.controller<AccountSection>();
             // saveEmail() reads the address set here, which differs from the one fillAccount()
             // gave the account.
             account->setNewEmail(u"ann@example.org"_s);
             account->saveEmail();
         }},
        {u"connect-paid"_s,
         [](Scene& s) {
             s.app->navigator()->replace(Route::connectScreen);
             s.app->messages()->show(s.app->texts()->purchasePaid(), MessageQueue::Style::success);
         }},
        {u"connect-idle"_s, [](Scene& s) { connectScreen(s); }},
        {u"connect-connecting"_s, [](Scene& s) { connectScreen(s)->toggleConnection(); }},
        {u"connect-connected"_s, connectedScreen},
        {u"connect-reconnecting"_s,
         [](Scene& s) {
             connectedScreen(s);
             settle(100);
             // An error after the tunnel was up leads to a reconnect, and the hour-long waits in
             // Scene hold that state. The connect-error state reports the same stage without a
             // tunnel and gets the error instead.
             s.engine->report(VPNStage::error, u"OpenVPN 启动失败，请查看日志。"_s);
         }},
        // The kill switch holds while OpenVPN brings the tunnel back.
        {u"connect-traffic-blocked"_s,
         [](Scene& s) {
             connectedScreen(s);
             settle(100);
             // The block is in place before the stage changes, so the screen finds it when it
             // handles the report.
             s.engine->holdTrafficBlock(true);
             s.engine->report(VPNStage::reconnecting);
         }},
        // Started for Japan in an earlier run, up for an hour and a quarter.
        {u"connect-adopted"_s,
         [](Scene& s) {
             // The end of the key is the name of the tunnel found below, and the value is the id
             // of the Japan server in the catalogue main() sets.
             Platform::preferencesStore()->setValue(u"vpn/tunnelServer/tolvarin-jp"_s, u"jp"_s);
             s.found = FoundTunnel{u"tolvarin-jp"_s, QDateTime::currentDateTime().addSecs(-4520)};
             connectScreen(s);
         }},
        {u"connect-error"_s,
         [](Scene& s) {
             connectScreen(s);
             s.engine->report(VPNStage::error, u"engineInstallLinux"_s);
         }},
        {u"connect-expiry"_s,
         [](Scene& s) {
             // The extra minute keeps more than five hours left after the waits of about two
             // seconds before the picture.
             s.subscriptions.entitlement = QDateTime::currentDateTimeUtc().addSecs(5 * 3600 + 60);
             connectScreen(s);
         }},
        {u"connect-update"_s,
         [](Scene& s) {
             s.updater.checkResult = {UpdateOutcome::available, {}, PublishedRelease{u"2.1.0"_s, {}, {}}};
             connectScreen(s);
         }},
        {u"connect-menu"_s,
         [](Scene& s) {
             s.auth.userEmail = u"ann@example.com"_s;
             connectScreen(s)->openMenu();
         }},
        {u"connect-servers-locked"_s, [](Scene& s) { connectScreen(s)->picker()->showServerPicker(); }},
        // The focus ring where Tab puts it: on the password field, the power button, a row of the
        // open server sheet (opened from its chip with Enter, a row further with Down), and a
        // navigation tile of the console.
        {u"focus-sign-in-password"_s,
         [](Scene& s) {
             openSignIn(s);
             settle();
             tabTo(s, u"passwordField"_s);
         }},
        {u"focus-connect-power"_s,
         [](Scene& s) {
             connectScreen(s);
             tabTo(s, u"powerButton"_s);
         }},
        {u"focus-server-sheet-row"_s,
         [](Scene& s) {
             connectScreen(s);
             tabTo(s, u"serverChip"_s);
             QTest::keyClick(s.window.get(), Qt::Key_Return);
             // The sheet must be open and have the focus before Down is sent to it.
             settle();
             QTest::keyClick(s.window.get(), Qt::Key_Down);
         }},
        {u"focus-console-tile"_s,
         [](Scene& s) {
             fillAccount(s);
             openConsoleAt(s, 0);
             settle();
             // The tiles have other names in the wide layout than in the narrow one, and the
             // window size decides which is shown. The prefix stops at the first tile Tab reaches.
             tabTo(s, s.controller<ConsoleShell>()->wide() ? u"sidebarTile_"_s : u"bottomTab_"_s);
         }},
    };

    int written = 0;
    for (const QString& language : {u"zh"_s, u"en"_s}) {
        for (const QSize size : {QSize(380, 640), QSize(460, 860), QSize(1280, 800)}) {
            // Without a prefix every name passes the check below. Two languages and three sizes
            // give six files for a state.
            for (const auto& [name, step] : states) {
                if (!name.startsWith(only))
                    continue;
                AppLocalizations::instance()->setLanguage(language);
                // Preferences that last one scene.
                Platform::registerPreferencesStore(std::make_unique<FakePreferencesStore>());
                // Built after the language and the preferences store are set, since both are
                // shared by the whole process and the scene's services may use them from the
                // start.
                Scene scene;
                // What a step finds unless it sets plans of its own or clears them.
                scene.subscriptions.plans = {
                    planRow(u"free"_s, 0, 30, u"Free"_s),
                    planRow(u"month"_s, 30, 30, u"Monthly"_s),
                    planWith(planRow(u"quarter"_s, 80, 90, u"Pro Quarterly"_s),
                             {{u"description"_s, u"Every node at full speed"_s}, {u"max_devices"_s, 3}}),
                    planRow(u"year"_s, 298, 365, u"年度会员"_s),
                };
                MyApp::Options options;
                // Keeps the splash from moving on by itself: the splash picture needs it to stay,
                // and the other steps navigate away on their own.
                options.splashWait = 1h;
                // Messages stay up until the picture is taken, however long a step waits.
                options.messages.duration = 1h;
                scene.catalog.catalog = {{server(u"hk"_s, u"Hong Kong"_s), server(u"jp"_s, u"Japan"_s, true),
                                          server(u"us"_s, u"United States"_s, true),
                                          server(u"de"_s, u"Germany"_s, true)},
                                         ServerCatalogSource::backend,
                                         std::nullopt};
                const QList<std::pair<QString, QString>> flags = {{u"HK"_s, u"countryHongKong"_s},
                                                                  {u"JP"_s, u"countryJapan"_s},
                                                                  {u"US"_s, u"countryUnitedStates"_s},
                                                                  {u"DE"_s, u"countryGermany"_s}};
                // Pairs the two lists by position, so flags must keep the order of the servers
                // above and must not be longer.
                for (int i = 0; i < flags.size(); ++i) {
                    scene.catalog.catalog.servers[i].flag = VpnServerModel::flagForCode(flags[i].first);
                    scene.catalog.catalog.servers[i].countryKey = flags[i].second;
                }
                // Plain addresses of the scene's members, so the scene has to outlive the app.
                const ScreenServices services{.auth = &scene.auth,
                                              .subscriptions = &scene.subscriptions,
                                              .desktop = &scene.desktop,
                                              .console = &scene.console,
                                              .vpn = &scene.vpn,
                                              .catalog = &scene.catalog,
                                              .updater = &scene.updater};
                scene.app = new MyApp(services, options, &scene.qml);
                // The import path must be known before the host window is loaded below, or its
                // imports could not be found.
                scene.qml.addImportPath(QStringLiteral(TOLVARIN_QML_IMPORT_DIR));
                scene.app->showRoot();
                QQmlComponent host(&scene.qml, QUrl(u"qrc:/Tolvarin/qml/HostWindow.qml"_s));
                scene.window.reset(qobject_cast<QQuickWindow*>(host.create()));
                // Null when the file did not load or its root is not a QQuickWindow.
                if (!scene.window) {
                    qWarning("screen_shots: the window did not load: %s", qPrintable(host.errorString()));
                    return 1;
                }
                // Resized before it is shown, so the first layout already has the size being
                // pictured.
                scene.window->resize(size);
                scene.window->show();
                // Lets the first page come up before the step navigates or looks for controllers.
                settle(300);
                step(scene);
                settle();
                // For example shots/signin-zh-380x640.png.
                const QString file =
                    u"%1/%2-%3-%4x%5.png"_s.arg(folder, name, language).arg(size.width()).arg(size.height());
                scene.window->grabWindow().save(file);
                ++written;
                // The picture is taken, so waiting calls may finish. All four gates are released
                // after each state, held or not, and the short wait below lets the answers arrive
                // while the scene still exists.
                scene.auth.gate.release();
                scene.subscriptions.plansGate.release();
                scene.subscriptions.purchaseGate.release();
                scene.console.gate.release();
                settle(50);
            }
        }
    }
    qInfo("screen_shots: %d files in %s", written, qPrintable(folder));
    return 0;
}
