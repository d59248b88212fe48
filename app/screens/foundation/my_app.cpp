/*
 * Builds the application root and ties together its language, navigation, message bars and
 * services. A language change goes to the shared texts and comes back through their signal to
 * followLanguage(), so a switch made elsewhere has the same effect. of() and create() find the
 * root among the engine's direct children, so it must be parented to the engine itself. Changes of
 * the navigation stack restart a timer that hands freed memory back once the stack has rested.
 */
#include "screens/foundation/my_app.h"

#include "l10n/app_localizations.h"
#include "screens/foundation/icon_provider.h"
#include "services/backend/backend_client.h"
#include "vpn/vpn_connection.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QTimer>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;

MyApp::MyApp(ScreenServices services, QObject* parent)
    : MyApp(services, Options{}, parent)
{
}

MyApp::MyApp(ScreenServices services, Options options, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_options(options)
    , m_navigator(new Navigator(this))
    , m_messages(new MessageQueue(options.messages, this))
    , m_releaseTimer(new QTimer(this))
{
    m_releaseTimer->setSingleShot(true);
    m_releaseTimer->setInterval(m_options.releaseDelay);
#if defined(__GLIBC__)
    // A function given in the options wins. Without glibc the default stays empty, which is why
    // the timeout handler tests it before the call.
    if (!m_options.releaseFreedMemory)
        m_options.releaseFreedMemory = [] { malloc_trim(0); };
#endif
    // start() restarts a running timer: with the default 3 seconds, changes at 0 and 2 seconds
    // lead to one release at 5.
    connect(m_navigator, &Navigator::stackChanged, m_releaseTimer, qOverload<>(&QTimer::start));
    connect(m_releaseTimer, &QTimer::timeout, this, [this] {
        if (m_options.releaseFreedMemory)
            m_options.releaseFreedMemory();
    });
    makeConnectionWhenMissing();
    // Must come before the connection and locale(), which both use the texts.
    if (!m_options.texts)
        m_options.texts = AppLocalizations::instance();
    // Whoever switched the language, the toolkit's texts follow it.
    connect(m_options.texts, &AppLocalizations::languageChanged, this, &MyApp::followLanguage);
    // The language already in force sends no change signal, so it is applied by hand once.
    m_translations.apply(locale());
    IconProvider::installOn(qobject_cast<QQmlEngine*>(parent));
    // Installed on the application, the filter sees key events before the object they are meant
    // for. The application object must therefore exist before the root.
    QCoreApplication::instance()->installEventFilter(&m_keyboardActivation);
}

MyApp::~MyApp() = default;

void MyApp::setServices(ScreenServices services)
{
    // Keeps the running connection when the VPN service is the same and no other connection is
    // given. With a different service the field stays null and a new connection is made below.
    if (!services.connection && m_services.connection && m_services.connection->service() == services.vpn)
        services.connection = m_services.connection;
    m_services = services;
    makeConnectionWhenMissing();
}

void MyApp::makeConnectionWhenMissing()
{
    if (m_services.connection || !m_services.vpn)
        return;
    // Both new objects are children of the root and go with it; a connection passed in from
    // outside keeps its own owner.
    m_services.connection = new VpnConnection(m_services.vpn, new SelectedServer(this), this);
}

MyApp* MyApp::of(const QObject* qmlObject)
{
    QQmlEngine* engine = qmlObject ? qmlEngine(qmlObject) : nullptr;
    return engine ? engine->findChild<MyApp*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

MyApp* MyApp::create(QQmlEngine* qmlEngine, QJSEngine*)
{
    auto* app = qmlEngine->findChild<MyApp*>(QString(), Qt::FindDirectChildrenOnly);
    if (!app) {
        // A scene whose creator gave it no root (a tool loading one file): screens without services.
        app = new MyApp(ScreenServices{}, qmlEngine);
    }
    IconProvider::installOn(qmlEngine);
    // The engine must not delete what it did not create.
    QQmlEngine::setObjectOwnership(app, QQmlEngine::CppOwnership);
    return app;
}

QString MyApp::locale() const
{
    return m_options.texts->language();
}

bool MyApp::chinese() const
{
    return locale() == u"zh"_s;
}

void MyApp::setLocale(const QString& language)
{
    // An unsupported code leaves the language as it is. localeChanged is not emitted here but by
    // followLanguage().
    if (!AppLocalizations::supportedLanguages().contains(language))
        return;
    m_options.texts->setLanguage(language);
}

void MyApp::followLanguage()
{
    m_translations.apply(locale());
    // The toolkit's translations are already switched when the engine evaluates its translated
    // strings again. A root whose parent is no engine skips this step.
    if (auto* engine = qobject_cast<QQmlEngine*>(parent())) {
        engine->setUiLanguage(locale());
        engine->retranslate();
    }
    emit localeChanged();
}

void MyApp::toggleLocale()
{
    setLocale(chinese() ? u"en"_s : u"zh"_s);
}

void MyApp::endRefusedSession()
{
    using Route = Navigator::Route;
    // Only the top screen decides, and an empty stack counts as signed in. Once the sign-in screen
    // is on top, a second refusal returns early, so the stack is not rebuilt and the message not
    // repeated.
    const QList<Route> routes = m_navigator->routes();
    const bool signedOutScreen = !routes.isEmpty() && (routes.constLast() == Route::splashScreen ||
                                                       routes.constLast() == Route::welcomeScreen ||
                                                       routes.constLast() == Route::loginScreen ||
                                                       routes.constLast() == Route::registerScreen);
    if (signedOutScreen)
        return;
    m_navigator->clearAndPush(Route::loginScreen);
    m_messages->showNow(m_options.texts->sessionEnded(), MessageQueue::Style::error);
}

void MyApp::setWindowIsGround(bool windowIsGround)
{
    if (windowIsGround == m_windowIsGround)
        return;
    m_windowIsGround = windowIsGround;
    emit windowIsGroundChanged();
}

void MyApp::followSession(BackendClient* client)
{
    connect(client, &BackendClient::sessionRefused, this, &MyApp::endRefusedSession);
}

void MyApp::offerSignInEmail(const QString& email)
{
    // Stored before the signal, so a handler can read it at once and a screen made later still
    // finds it.
    m_offeredSignInEmail = email;
    emit signInEmailOffered();
}

void MyApp::showRoot()
{
    // The flag is never taken back, so repeated calls do nothing.
    if (m_rootShown)
        return;
    m_rootShown = true;
    emit rootShownChanged();
}
