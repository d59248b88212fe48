#pragma once

#include "models/vpn_server_model.h"
#include "screens/foundation/keyboard_activation.h"
#include "screens/foundation/message_queue.h"
#include "screens/foundation/navigator.h"
#include "screens/foundation/toolkit_translations.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <optional>

class AppLocalizations;
class AuthApi;
class BackendClient;
class ConsoleApi;
class DesktopSettings;
class QJSEngine;
class QQmlEngine;
class QTimer;
class ServerCatalogService;
class SubscriptionApi;
class UpdaterApi;
class VpnConnection;
class VpnService;

// The services the screens use, by their interfaces; start-up gives the real ones, tests fakes.
struct ScreenServices {
    AuthApi* auth = nullptr;
    SubscriptionApi* subscriptions = nullptr;
    // What the desktop offers beyond the window (tray, autostart); null where nothing is.
    DesktopSettings* desktop = nullptr;
    ConsoleApi* console = nullptr;
    // The one connection controller, taken down when the user signs out.
    VpnService* vpn = nullptr;
    ServerCatalogService* catalog = nullptr;
    UpdaterApi* updater = nullptr;
    // The run's connection (its state and the server it is for), shared with the tray; the root
    // makes its own over `vpn` when none is given.
    VpnConnection* connection = nullptr;
};

// The application root's state, which every screen reaches (`MyApp::of` in C++, the singleton
// `App` in QML): the display language, the navigation stack, the message bars and the services.
// One per QML engine, created by whoever creates the engine and parented to it; the language
// itself lives in the application's texts, so a new scene comes back in the language of the run.
class MyApp : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(App)
    QML_SINGLETON
    Q_PROPERTY(QString locale READ locale NOTIFY localeChanged)
    Q_PROPERTY(bool chinese READ chinese NOTIFY localeChanged)
    Q_PROPERTY(bool rootShown READ rootShown NOTIFY rootShownChanged)
    Q_PROPERTY(Navigator* navigator READ navigator CONSTANT)
    Q_PROPERTY(MessageQueue* messages READ messages CONSTANT)
    Q_PROPERTY(bool windowIsGround READ windowIsGround WRITE setWindowIsGround NOTIFY windowIsGroundChanged)

public:
    struct Options {
        MessageQueue::Options messages;
        std::chrono::milliseconds splashWait{800};
        // The application's texts (those the views show) when null; headless tests give their own.
        AppLocalizations* texts = nullptr;
        // A closed page's objects and textures are freed, but the C library keeps the freed
        // pages (about 18 MiB after every screen was visited once): once the stack has rested
        // this long after a change, they go back to the system.
        std::chrono::milliseconds releaseDelay{3000};
        // Hands freed memory back; malloc_trim with glibc when empty (nothing elsewhere).
        std::function<void()> releaseFreedMemory;
    };

    explicit MyApp(ScreenServices services, QObject* parent = nullptr);
    MyApp(ScreenServices services, Options options, QObject* parent = nullptr);
    ~MyApp() override;

    // The root of the engine that created `qmlObject`; null outside a scene that has one.
    static MyApp* of(const QObject* qmlObject);
    // The QML singleton: the root created for this engine (see above).
    static MyApp* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    QString locale() const;
    bool chinese() const;
    // Makes `language` ("en" or "zh") the display language of every screen at once.
    Q_INVOKABLE void setLocale(const QString& language);
    // The language switch: English while Chinese is shown, else Chinese.
    Q_INVOKABLE void toggleLocale();

    // Start-up's last step: the root's first screen may be shown.
    bool rootShown() const { return m_rootShown; }
    void showRoot();
    // The service ended the sign-in session (revoked, refresh refused): back to the sign-in
    // screen with a message, from wherever a signed-in user was.
    void endRefusedSession();
    // Ends the session shown here whenever `client`'s is refused.
    void followSession(BackendClient* client);
    // The address a sign-up went on with, for the sign-in screen to fill in.
    void offerSignInEmail(const QString& email);
    QString offeredSignInEmail() const { return m_offeredSignInEmail; }

    // Whether the window's own navy is all that lies under the shown page (the root's stack at
    // rest, in a window that clears to navy): the backdrops then leave the ground to it.
    bool windowIsGround() const { return m_windowIsGround; }
    void setWindowIsGround(bool windowIsGround);

    // Tests swap services after construction; the connection stays while the service does.
    void setServices(ScreenServices services);
    AuthApi* auth() const { return m_services.auth; }
    SubscriptionApi* subscriptions() const { return m_services.subscriptions; }
    DesktopSettings* desktop() const { return m_services.desktop; }
    VpnService* vpn() const { return m_services.vpn; }
    ServerCatalogService* catalog() const { return m_services.catalog; }
    UpdaterApi* updater() const { return m_services.updater; }
    // Null only without a VPN service.
    VpnConnection* connection() const { return m_services.connection; }
    ConsoleApi* console() const { return m_services.console; }
    Navigator* navigator() const { return m_navigator; }
    MessageQueue* messages() const { return m_messages; }
    const Options& options() const { return m_options; }
    AppLocalizations* texts() const { return m_options.texts; }

signals:
    void localeChanged();
    void rootShownChanged();
    void signInEmailOffered();
    void windowIsGroundChanged();

private:
    void followLanguage();
    void makeConnectionWhenMissing();

    ScreenServices m_services;
    Options m_options;
    Navigator* m_navigator;
    MessageQueue* m_messages;
    QTimer* m_releaseTimer;
    ToolkitTranslations m_translations;
    KeyboardActivation m_keyboardActivation;
    bool m_rootShown = false;
    bool m_windowIsGround = false;
    QString m_offeredSignInEmail;
};
