// One language on screen: the side menu, the subscribe screen and its cancel dialog, the
// registration's plan step, the proxy screen and the console's sign-out dialog show no text of
// the other language, whether they were opened in it or the language was switched while they
// were open. (They once kept English titles, plan wording and dialogs in the Chinese UI, and
// the proxy screen and "火箭订阅" in Chinese in the English one.)
#include "fake_services.h"
#include "l10n/app_localizations.h"
#include "scene_helpers.h"
#include "screen_view.h"
#include "screens/connect/connect_screen.h"
#include "screens/console/console_shell.h"
#include "screens/foundation/my_app.h"
#include "screens/register/register_screen.h"
#include "screens/subscribe/subscribe_screen.h"

#include <QQmlEngine>
#include <QQuickView>
#include <QRegularExpression>
#include <QTest>
#include <functional>

using namespace Qt::StringLiterals;
using Route = Navigator::Route;

namespace {
using Step = std::function<void(MyApp&, QQuickView&)>;

template <typename T> T* topController(QQuickView& view)
{
    T* found = nullptr;
    for (QObject* object : objectsUnder(view.rootObject()))
        if (auto* typed = qobject_cast<T*>(object))
            found = typed;
    return found;
}

// What the visible text items of the scene show.
QStringList shownTexts(QQuickView& view)
{
    QStringList texts;
    for (QObject* object : objectsUnder(view.contentItem())) {
        auto* item = qobject_cast<QQuickItem*>(object);
        if (item && item->isVisible() && item->inherits("QQuickText"))
            texts.append(item->property("text").toString());
    }
    return texts;
}

// The catalogue's texts of `language` that the other language words differently, without
// placeholders (those are checked through what they are filled into).
QStringList onlyIn(const QString& language)
{
    const TextTable& table = AppLocalizations::builtInTable();
    const QHash<QString, QString> mine = table.value(language);
    const QHash<QString, QString> other = table.value(language == u"en"_s ? u"zh"_s : u"en"_s);
    QStringList texts;
    for (auto it = mine.begin(); it != mine.end(); ++it)
        if (it.value() != other.value(it.key()) && !it.value().contains(u'{'))
            texts.append(it.value());
    return texts;
}
} // namespace

class TestOneLanguage : public QObject {
    Q_OBJECT

    FakeAuth* m_auth = nullptr;
    FakeSubscriptions* m_subscriptions = nullptr;
    FakeConsole* m_console = nullptr;

    // Texts of the other language among those shown in `language`.
    static QStringList strays(QQuickView& view, const QString& language)
    {
        const QString other = language == u"en"_s ? u"zh"_s : u"en"_s;
        const QStringList foreign = onlyIn(other);
        static const QRegularExpression chinese(u"\\p{Han}"_s);
        QStringList found;
        for (const QString& text : shownTexts(view)) {
            // English is caught by its catalogue texts (names and prices are English in both);
            // Chinese by its script, since no test data here is Chinese.
            const bool stray = language == u"en"_s ? text.contains(chinese) : foreign.contains(text);
            if (stray)
                found.append(text);
        }
        return found;
    }

private slots:
    void init()
    {
        m_auth = new FakeAuth;
        m_auth->userEmail = u"ann@example.com"_s;
        m_subscriptions = new FakeSubscriptions;
        m_subscriptions->plans = {planRow(u"free"_s, 0, 30, u"Trial"_s), planRow(u"month"_s, 30, 30, u"Monthly"_s),
                                  planRow(u"quarter"_s, 80, 90, u"Pro Quarterly"_s),
                                  planRow(u"life"_s, 298, 3650, u"Lifetime"_s)};
        m_subscriptions->subscriptionResult = {
            {u"subscription"_s, QVariantMap{{u"plan"_s, QVariantMap{{u"id"_s, u"month"_s}, {u"name"_s, u"Monthly"_s}}},
                                            {u"expires_at"_s, u"2026-03-07T10:00:00Z"_s}}}};
        m_subscriptions->proxyResult = QVariantMap{{u"available"_s, true},
                                                   {u"url"_s, u"https://proxy.tolvarin.test/sub/token"_s},
                                                   {u"expires_at"_s, u"2026-03-07T10:00:00+00:00"_s}};
        m_console = new FakeConsole;
    }

    void cleanup()
    {
        delete m_console;
        delete m_subscriptions;
        delete m_auth;
        AppLocalizations::instance()->setLanguage(u"zh"_s);
    }

    void noTextOfTheOtherLanguage_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("switched");

        const Step menu = [](MyApp& app, QQuickView& view) {
            app.navigator()->replace(Route::connectScreen);
            QTest::qWait(300);
            topController<ConnectScreen>(view)->openMenu();
        };
        const Step subscribe = [](MyApp& app, QQuickView&) { app.navigator()->replace(Route::subscribeScreen); };
        const Step cancelDialog = [](MyApp& app, QQuickView& view) {
            app.navigator()->replace(Route::subscribeScreen);
            QTest::qWait(300);
            topController<SubscribeScreen>(view)->cancelSubscription();
        };
        const Step planStep = [](MyApp& app, QQuickView& view) {
            app.navigator()->replace(Route::registerScreen);
            QTest::qWait(300);
            auto* screen = topController<RegisterScreen>(view);
            screen->setName(u"Ann"_s);
            screen->setEmail(u"ann@example.com"_s);
            screen->setPassword(u"long-enough-1"_s);
            screen->handleRegister();
        };
        const Step proxy = [](MyApp& app, QQuickView&) { app.navigator()->replace(Route::proxySubscriptionScreen); };
        const Step signOutDialog = [](MyApp& app, QQuickView& view) {
            app.navigator()->replace(Route::connectScreen);
            app.navigator()->open(Route::consoleShell);
            QTest::qWait(300);
            topController<ConsoleShell>(view)->askToSignOut();
        };
        const QList<std::pair<const char*, Step>> screens = {
            {"side menu", menu},   {"subscribe", subscribe}, {"subscribe, cancel dialog", cancelDialog},
            {"plan step", planStep}, {"proxy", proxy},        {"console, sign-out dialog", signOutDialog},
        };
        for (const auto& [name, step] : screens) {
            for (const auto& [opened, switched] : {std::pair{u"zh"_s, u"en"_s}, std::pair{u"en"_s, u"zh"_s}})
                QTest::newRow(qPrintable(u"%1, %2 then %3"_s.arg(QLatin1String(name), opened, switched)))
                    << step << opened << switched;
        }
    }

    void noTextOfTheOtherLanguage()
    {
        QFETCH(Step, step);
        QFETCH(QString, opened);
        QFETCH(QString, switched);
        m_auth->registerResult = {{u"token"_s, u"t"_s}};
        AppLocalizations::instance()->setLanguage(opened);
        QQuickView view;
        auto* app = new MyApp(ScreenServices{.auth = m_auth, .subscriptions = m_subscriptions, .console = m_console},
                              view.engine());
        showRoot(view, app);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::qWait(300);
        step(*app, view);
        QTest::qWait(700);

        const QStringList before = shownTexts(view);
        QCOMPARE(strays(view, opened), QStringList());
        AppLocalizations::instance()->setLanguage(switched);
        QTest::qWait(50);
        QCOMPARE(strays(view, switched), QStringList());
        QVERIFY(shownTexts(view) != before);
    }
};

QTEST_MAIN(TestOneLanguage)
#include "test_one_language.moc"
