// The proxy subscription screen's controller: the state of the link, its expiry and the copy.
#include "fake_services.h"
#include "l10n/app_localizations.h"
#include "platform/platform.h"
#include "screens/proxy/proxy_subscription_screen.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Route = Navigator::Route;
using Status = ProxySubscriptionScreen::Status;

namespace {
// Checks how the proxy subscription controller turns the service's answer into a status, a link
// and an expiry text, and what a copy puts on the clipboard and in the message bars. Each test
// sets the answer on the fake subscriptions first and then opens the screen, mostly through
// loaded(), which waits until reading has ended. The language comes from the shared
// AppLocalizations instance and the clipboard from Platform; both outlive a single test, so init()
// sets them anew each time.
const QString proxyLink = u"https://proxy.tolvarin.test/sub/demo-proxy-token-0001"_s;
}

class TestProxyScreen : public QObject {
    Q_OBJECT

    FakeSubscriptions* subscriptions = nullptr;
    // Not owned: Platform holds the fake, and this pointer is for reading what was copied until
    // cleanup() resets Platform.
    FakeClipboard* clipboard = nullptr;
    MyApp* app = nullptr;

    std::unique_ptr<ProxySubscriptionScreen> loaded()
    {
        auto screen = std::make_unique<ProxySubscriptionScreen>();
        screen->setApp(app);
        screen->componentComplete();
        // On failure QTRY_VERIFY leaves its function with a plain return, which does not compile
        // in one that returns a value; the lambda gives it a void function. After a timeout the
        // failure is recorded but the screen is still returned, and the test goes on.
        [&] { QTRY_VERIFY(!screen->loading()); }();
        return screen;
    }
    QStringList messages() const { return messagesOf(*app->messages()); }

private slots:
    void init()
    {
        // The instance is shared, and textsFollowTheLanguage leaves it in English, so Chinese has
        // to be set again for each test.
        AppLocalizations::instance()->setLanguage(u"zh"_s);
        Platform::reset();
        auto fake = std::make_unique<FakeClipboard>();
        // Taken before the move, which leaves `fake` empty.
        clipboard = fake.get();
        Platform::registerClipboard(std::move(fake));
        subscriptions = new FakeSubscriptions;
        app = new MyApp(ScreenServices{nullptr, subscriptions});
        // The connect screen lies beneath, so back() has somewhere to return to.
        app->navigator()->clearAndPush(Route::connectScreen);
        app->navigator()->open(Route::proxySubscriptionScreen);
    }

    void cleanup()
    {
        // Lets a read that is still held finish while the root and the fake service exist; only
        // then are they deleted, the root first because it points to the service.
        subscriptions->proxyGate.release();
        QTest::qWait(5);
        delete app;
        delete subscriptions;
        Platform::reset();
    }

    void linkState_data()
    {
        QTest::addColumn<std::optional<QVariantMap>>("result");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<Status>("status");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expiry");

        // Wraps the map because a data row must supply exactly the column's type; a bare
        // QVariantMap would not match the optional.
        const auto record = [](const QVariantMap& fields) { return std::optional<QVariantMap>(fields); };
        QTest::newRow("no result") << std::optional<QVariantMap>() << false << Status::Unreadable << QString()
                                   << QString();
        // A read that throws ends in the same state as one without a result, and loading still
        // comes to an end.
        QTest::newRow("the read fails") << std::optional<QVariantMap>() << true << Status::Unreadable << QString()
                                        << QString();
        // An expired link shows neither its address nor its old date, though the record has
        // expires_at.
        QTest::newRow("expired") << record({{u"available"_s, false},
                                            {u"reason"_s, u"expired"_s},
                                            {u"expires_at"_s, u"2025-01-01"_s}})
                                 << false << Status::Expired << QString() << QString();
        QTest::newRow("disabled") << record({{u"available"_s, false}, {u"reason"_s, u"disabled"_s}}) << false
                                  << Status::Disabled << QString() << QString();
        // `available` decides: a link that comes with a disabled record is withheld.
        QTest::newRow("disabled even with a link")
            << record({{u"available"_s, false}, {u"reason"_s, u"disabled"_s}, {u"url"_s, proxyLink}}) << false
            << Status::Disabled << QString() << QString();
        // QVariant would convert the text "true" to true, so this row requires a real boolean.
        // With no reason given, the status is Disabled.
        QTest::newRow("\"true\" as text is not available")
            << record({{u"available"_s, u"true"_s}, {u"url"_s, proxyLink}}) << false << Status::Disabled << QString()
            << QString();
        // Only the date part is shown: 2026-03-07T10:00:00+00:00 becomes 2026-03-07 behind the
        // Chinese word for "until".
        QTest::newRow("available until a date")
            << record(
                   {{u"available"_s, true}, {u"url"_s, proxyLink}, {u"expires_at"_s, u"2026-03-07T10:00:00+00:00"_s}})
            << false << Status::Available << proxyLink << u"至 2026-03-07"_s;
        QTest::newRow("available without expires_at") << record({{u"available"_s, true}, {u"url"_s, proxyLink}})
                                                      << false << Status::Available << proxyLink << QString();
        // A JSON null arrives as a variant holding nullptr, not as a missing key; both must give
        // an empty expiry text.
        QTest::newRow("available with a null expires_at")
            << record({{u"available"_s, true}, {u"url"_s, proxyLink}, {u"expires_at"_s, QVariant::fromValue(nullptr)}})
            << false << Status::Available << proxyLink << QString();
        // Shorter than a full date, so there is nothing to cut off.
        QTest::newRow("a short expiry is shown whole")
            << record({{u"available"_s, true}, {u"url"_s, proxyLink}, {u"expires_at"_s, u"2026"_s}}) << false
            << Status::Available << proxyLink << u"至 2026"_s;
    }

    void linkState()
    {
        QFETCH(std::optional<QVariantMap>, result);
        QFETCH(bool, throws);
        QFETCH(Status, status);
        QFETCH(QString, url);
        QFETCH(QString, expiry);
        // Set before loaded(), because the read begins when the screen is completed.
        subscriptions->proxyResult = result;
        subscriptions->proxyThrows = throws;
        auto screen = loaded();
        QCOMPARE(screen->status(), status);
        QCOMPARE(screen->url(), url);
        QCOMPARE(screen->expiryText(), expiry);
    }

    void copyPutsExactlyTheLinkOnTheClipboard()
    {
        subscriptions->proxyResult = QVariantMap{{u"available"_s, true}, {u"url"_s, proxyLink}};
        auto screen = loaded();
        screen->copyLink();
        // The fake lists the texts it was given, so this also shows that the link was written
        // once, with nothing around it.
        QCOMPARE(clipboard->texts, QStringList{proxyLink});
        QCOMPARE(messages(), QStringList{u"订阅链接已复制"_s});
    }

    // The screen opened in Chinese rewords its expiry after a switch, and the copy notice
    // comes in the language of the moment.
    void textsFollowTheLanguage()
    {
        subscriptions->proxyResult = QVariantMap{
            {u"available"_s, true}, {u"url"_s, proxyLink}, {u"expires_at"_s, u"2026-03-07T10:00:00+00:00"_s}};
        auto screen = loaded();
        QCOMPARE(screen->expiryText(), u"至 2026-03-07"_s);
        // Attached after loading, so it counts only the signal caused by the language switch and
        // not those of the first result.
        QSignalSpy reworded(screen.get(), &ProxySubscriptionScreen::resultChanged);
        AppLocalizations::instance()->setLanguage(u"en"_s);
        // Checked without waiting: the switch must announce the new wording at once, and exactly
        // once.
        QCOMPARE(reworded.size(), 1);
        QCOMPARE(screen->expiryText(), u"until 2026-03-07"_s);
        screen->copyLink();
        QCOMPARE(messages(), QStringList{u"Subscription link copied"_s});
    }

    void nothingToCopyWithoutALink_data()
    {
        QTest::addColumn<std::optional<QVariantMap>>("result");
        // The record carries a link, but a disabled status keeps it from being copied.
        QTest::newRow("disabled") << std::optional<QVariantMap>(
            QVariantMap{{u"available"_s, false}, {u"reason"_s, u"disabled"_s}, {u"url"_s, proxyLink}});
        QTest::newRow("available without url") << std::optional<QVariantMap>(QVariantMap{{u"available"_s, true}});
    }

    void nothingToCopyWithoutALink()
    {
        QFETCH(std::optional<QVariantMap>, result);
        subscriptions->proxyResult = result;
        auto screen = loaded();
        screen->copyLink();
        // Neither the clipboard nor the message bars may change; a notice without a copy would
        // mislead the user.
        QCOMPARE(clipboard->texts, QStringList());
        QCOMPARE(messages(), QStringList());
    }

    void closedBeforeTheAnswerDropsIt()
    {
        subscriptions->proxyResult = QVariantMap{{u"available"_s, true}, {u"url"_s, proxyLink}};
        subscriptions->proxyGate.hold();
        // Built by hand because loaded() waits for loading to end, which the held gate prevents.
        auto screen = std::make_unique<ProxySubscriptionScreen>();
        screen->setApp(app);
        screen->componentComplete();
        QVERIFY(screen->loading());
        // The screen goes before the answer does, so the continuation must not touch it; the 20 ms
        // afterwards give it time to run.
        screen.reset();
        subscriptions->proxyGate.release();
        QTest::qWait(20);
        QCOMPARE(messages(), QStringList());
    }

    void backReturnsToTheConnectScreen()
    {
        // No answer is set, since going back does not depend on what the read returned.
        auto screen = loaded();
        screen->back();
        QCOMPARE(app->navigator()->routes(), QList<Route>{Route::connectScreen});
    }
};

Q_DECLARE_METATYPE(std::optional<QVariantMap>)
QTEST_MAIN(TestProxyScreen)
#include "test_proxy_screen.moc"
