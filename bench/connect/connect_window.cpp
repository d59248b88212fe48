// The client's window with a signed-in user: the splash screen, then the connect screen, over
// fake account services and a scripted engine (nothing leaves the machine). Prints "first
// frame" once drawn. "--minimised" minimises the window once the connect screen shows.
#include "fake_services.h"
#include "screens/foundation/my_app.h"
#include "utilities/vpn_service.h"
#include "vpn_service_fakes.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QTimer>
#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(u"Basic"_s);

    // The fakes are declared before the service and the view that use them. Locals are destroyed
    // in reverse order, so the view goes first, then the service, and the pointers stay valid to
    // the end.
    FakeAuth auth;
    auth.loggedIn = true;
    auth.userEmail = u"ann@example.com"_s;
    FakeSubscriptions subscriptions;
    subscriptions.subscriptionResult = {{u"subscription"_s, QVariantMap{{u"plan_name"_s, u"Quarterly"_s}}}};
    FakeCatalog catalog;
    catalog.catalog = {{server(u"hk"_s, u"Hong Kong"_s), server(u"jp"_s, u"Japan"_s, true)},
                       ServerCatalogSource::backend,
                       std::nullopt};
    FakeUpdater updater;
    updater.checkResult = {UpdateOutcome::upToDate, {}, {}};
    FakeIssuer issuer;
    VpnService vpn({[] { return std::unique_ptr<VpnEngine>(std::make_unique<FakeEngine>()); }, &issuer, {}});

    QQuickView view;
    auto* root = new MyApp(
        ScreenServices{.auth = &auth, .subscriptions = &subscriptions, .vpn = &vpn, .catalog = &catalog, .updater = &updater},
        view.engine());
    view.engine()->addImportPath(QStringLiteral(TOLVARIN_QML_IMPORT_DIR));
    root->showRoot();
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(460, 860);
    view.setSource(QUrl(u"qrc:/Tolvarin/qml/MyApp.qml"_s));
    // Connected before show(), so the first swap cannot be missed. The flush sends the line out at
    // once, since a parent process times the start by its arrival.
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &view,
        [] {
            std::fputs("connect: first frame\n", stderr);
            std::fflush(stderr);
        },
        Qt::SingleShotConnection);
    view.show();
    if (QGuiApplication::arguments().contains(u"--minimised"_s)) {
        // Only a stack holding the connect screen alone counts, so nothing happens while the
        // splash is still on it. The one-second delay plus the splash must fit in the 4 s that
        // connect_bench leaves before its CPU window; otherwise time with the window visible would
        // be counted as minimised.
        QObject::connect(root->navigator(), &Navigator::stackChanged, &view, [&view, root] {
            if (root->navigator()->routes() == QList{Navigator::Route::connectScreen})
                QTimer::singleShot(1000, &view, [&view] { view.showMinimized(); });
        });
    }
    return QGuiApplication::exec();
}
