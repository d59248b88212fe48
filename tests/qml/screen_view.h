#pragma once

#include "screens/foundation/my_app.h"
#include "screens/foundation/navigator.h"

#include <QQmlEngine>
#include <QQuickView>
#include <QSize>

// Shows `route`'s page alone in `view` at `size`, over `app` (the root made for the view's
// engine), as the root's stack would hold it. The caller waits for the window as it needs.
// The including test defines TOLVARIN_QML_IMPORT_DIR, the build's QML module folder.
inline void showScreen(QQuickView& view, MyApp* app, Navigator::Route route, QSize size)
{
    view.engine()->addImportPath(QStringLiteral(TOLVARIN_QML_IMPORT_DIR));
    app->navigator()->clearAndPush(route);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(size);
    view.setSource(Navigator::pageFor(route));
    view.show();
}

// Shows the whole root (MyApp.qml) in `view` at the client's window size, its first screen
// asked for at once, as start-up does once it is done.
inline void showRoot(QQuickView& view, MyApp* app)
{
    view.engine()->addImportPath(QStringLiteral(TOLVARIN_QML_IMPORT_DIR));
    app->showRoot();
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(460, 860);
    view.setSource(QUrl(QStringLiteral("qrc:/Tolvarin/qml/MyApp.qml")));
    view.show();
}
