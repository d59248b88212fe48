#include "window_host.h"

#include "l10n/app_localizations.h"
#include "platform/platform.h"
#include "screens/connect/connect_screen.h"
#include "screens/foundation/my_app.h"
#include "services/desktop_settings.h"
#include "utilities/diagnostics.h"
#include "vpn/vpn_service.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;

namespace {
const QString component = u"host"_s;

bool tunnelUpOrComingUp(const VpnService* vpn)
{
    // wantConnected() also counts a tunnel that is wanted but not connected at this moment.
    return vpn && (vpn->stage() == VPNStage::connected || vpn->wantConnected());
}

// The screen that shows the most of `frame`; none when no screen shows any of it.
QScreen* screenShowing(const QRect& frame)
{
    QScreen* showing = nullptr;
    qint64 shownArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect shown = screen->availableGeometry().intersected(frame);
        const qint64 area = qint64(shown.width()) * shown.height();
        if (area > shownArea) {
            showing = screen;
            shownArea = area;
        }
    }
    return showing;
}

// The connect screen's controller in the scene under `item`: a child of its view's root, which
// is an item of the stack, not a QObject child of it.
ConnectScreen* connectScreenUnder(QQuickItem* item)
{
    for (QObject* child : item->children())
        if (auto* found = qobject_cast<ConnectScreen*>(child))
            return found;
    for (QQuickItem* child : item->childItems())
        if (ConnectScreen* found = connectScreenUnder(child))
            return found;
    return nullptr;
}

// `start` moved the least that keeps a stretch of `length` inside the area along one axis; the
// area's start when the stretch is longer than the area.
int keepInside(int start, int length, int areaStart, int areaLength)
{
    return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}
} // namespace

QRect fitToScreen(const QRect& wanted, const QRect& available, const QSize& minimum)
{
    const QSize size = wanted.size().boundedTo(available.size()).expandedTo(minimum);
    return {keepInside(wanted.x(), size.width(), available.x(), available.width()),
            keepInside(wanted.y(), size.height(), available.y(), available.height()), size.width(), size.height()};
}

WindowHost::WindowHost(VpnService* vpn, DesktopSettings* settings, Options options, QObject* parent)
    : QObject(parent)
    , m_vpn(vpn)
    , m_settings(settings)
    , m_options(std::move(options))
{
}

WindowHost::~WindowHost()
{
    // The engine is also a child of this object, but deleting it here takes the scene down while
    // the members still exist.
    delete m_engine;
}

QString WindowHost::geometryKey()
{
    return u"window/geometry"_s;
}

void WindowHost::showWindow()
{
    if (!m_engine) {
        // A new window comes up in front by itself.
        loadScene();
        if (m_window)
            m_window->show();
        return;
    }
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void WindowHost::loadScene()
{
    auto* engine = new QQmlApplicationEngine(this);
    for (const QString& path : m_options.importPaths)
        engine->addImportPath(path);
    if (m_options.makeRoot)
        m_options.makeRoot(engine);
    engine->load(m_options.windowSource);
    auto* window =
        engine->rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine->rootObjects().constFirst());
    if (!window) {
        logLine(component, u"the window could not be loaded from "_s + m_options.windowSource.toString());
        delete engine;
        return;
    }
    // Made but not shown yet: the platform may know its decorations by now, and it appears where
    // it belongs instead of moving after it appeared.
    window->create();
    window->setGeometry(openingFrame(window));
    m_engine = engine;
    m_window = window;
    window->installEventFilter(this);
    emit sceneLoaded(window);
}

bool WindowHost::handleShortcut(const QKeyEvent* event)
{
    // Read by the window's own filter, before any item: a QShortcut on a window that is not a
    // widget never fires in a QApplication, whose shortcut map wants a widget window.
    const QKeyCombination pressed = event->keyCombination();
    void (WindowHost::*action)() = nullptr;
    if (pressed == QKeyCombination(Qt::ControlModifier, Qt::Key_Q))
        action = &WindowHost::requestQuit;
    else if (pressed == QKeyCombination(Qt::ControlModifier, Qt::Key_W))
        action = &WindowHost::closeIntoTray;
    else if (pressed == QKeyCombination(Qt::ControlModifier, Qt::Key_Comma))
        action = &WindowHost::openSettings;
    if (!action)
        return false;
    // A key held down acts once.
    if (!event->isAutoRepeat())
        (this->*action)();
    return true;
}

void WindowHost::closeIntoTray()
{
    if (m_window && m_settings && m_settings->keepInTray())
        m_window->close();
}

void WindowHost::openSettings()
{
    // As the connect screen's menu opens them (the menu closes), and only over that screen: the
    // onboarding screens do not offer them, and a page over it or its open server sheet is left
    // alone.
    ConnectScreen* connectScreen = m_window ? connectScreenUnder(m_window->contentItem()) : nullptr;
    if (connectScreen && !(connectScreen->picker() && connectScreen->picker()->pickerOpen()))
        connectScreen->openSettings();
}

QRect WindowHost::openingFrame(const QQuickWindow* window) const
{
    // The title bar and borders must fit too, where the platform tells them before showing.
    const QMargins decorations = window->frameMargins();
    const QSize minimum = window->minimumSize().grownBy(decorations);
    // The stored frame, on the screen that shows most of it. One from a screen that is gone
    // would open the window out of sight: then the window's own size, centred on its screen.
    PreferencesStore* store = Platform::preferencesStore();
    const QRect stored = store ? store->value(geometryKey()).toRect() : QRect();
    if (QScreen* screen = stored.isValid() ? screenShowing(stored) : nullptr)
        return fitToScreen(stored.marginsAdded(decorations), screen->availableGeometry(), minimum)
            .marginsRemoved(decorations);
    const QScreen* screen = window->screen();
    if (!screen)
        return window->geometry();
    const QRect available = screen->availableGeometry();
    QRect centred(QPoint(), window->size().grownBy(decorations));
    centred.moveTopLeft(available.topLeft() +
                        QPoint((available.width() - centred.width()) / 2, (available.height() - centred.height()) / 2));
    return fitToScreen(centred, available, minimum).marginsRemoved(decorations);
}

void WindowHost::saveGeometry()
{
    PreferencesStore* store = Platform::preferencesStore();
    // A hidden window is not saved, so callers must save before they hide it.
    if (store && m_window && m_window->isVisible())
        store->setValue(geometryKey(), m_window->geometry());
}

bool WindowHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::KeyPress && !m_quitting)
        return handleShortcut(static_cast<QKeyEvent*>(event));
    if (watched != m_window || event->type() != QEvent::Close || m_quitting)
        return QObject::eventFilter(watched, event);
    saveGeometry();
    if (m_settings && m_settings->keepInTray()) {
        // After the close has run its course: the window must not be deleted inside its event.
        QTimer::singleShot(0, this, &WindowHost::closeScene);
        return false;
    }
    event->ignore();
    requestQuit();
    return true;
}

void WindowHost::closeScene()
{
    // Two closes can each queue a call; the second finds the engine already gone.
    if (!m_engine)
        return;
    delete m_engine;
#if defined(__GLIBC__)
    // The scene's heap goes back to the system, not only to the allocator.
    malloc_trim(0);
#endif
    emit sceneClosed();
}

void WindowHost::requestQuit()
{
    if (m_quitting)
        return;
    if (tunnelUpOrComingUp(m_vpn)) {
        switch (askQuitChoice()) {
        case QuitChoice::cancel:
            return;
        case QuitChoice::disconnectFirst:
            disconnectThenQuit();
            return;
        case QuitChoice::leaveConnected:
            logLine(component, u"quitting with the tunnel up; the next start picks it up"_s);
            break;
        }
    }
    // Set only after the question is answered, so a cancelled quit can be requested again.
    m_quitting = true;
    saveGeometry();
    emit readyToQuit();
}

void WindowHost::quitForSessionEnd()
{
    if (m_quitting)
        return;
    if (tunnelUpOrComingUp(m_vpn))
        logLine(component, u"the session is ending: quitting with the tunnel up; the next start picks it up"_s);
    m_quitting = true;
    saveGeometry();
    emit readyToQuit();
}

void WindowHost::disconnectThenQuit()
{
    // Set before disconnect(), so another quit request during the wait cannot ask again or start a
    // second wait.
    m_quitting = true;
    saveGeometry();
    if (m_window)
        m_window->hide();
    // Read before disconnect(), which may change both answers. A tunnel that is wanted but neither
    // up nor connecting has no end to wait for.
    const bool tunnelToTakeDown = m_vpn->stage() == VPNStage::connected || m_vpn->isConnecting();
    m_vpn->disconnect();
    if (!tunnelToTakeDown) {
        emit readyToQuit();
        return;
    }
    // Whichever comes first, the tunnel's end or the deadline, lets the application go.
    auto* waiting = new QObject(this);
    // The object called waiting is the context of both the connection and the timer, so deleting
    // it cancels whichever is left. deleteLater() acts only later, so the property stops a second
    // readyToQuit until then.
    const auto finish = [this, waiting] {
        if (waiting->property("finished").toBool())
            return;
        waiting->setProperty("finished", true);
        waiting->deleteLater();
        emit readyToQuit();
    };
    // Stages reported while isConnecting() still holds are passed over; only a settled stage other
    // than connected ends the wait.
    connect(m_vpn, &VpnService::stageChanged, waiting, [this, finish](VPNStage stage) {
        if (stage != VPNStage::connected && !m_vpn->isConnecting())
            finish();
    });
    QTimer::singleShot(m_options.disconnectWait, waiting, [finish] {
        logLine(component, u"the tunnel did not report its end in time; quitting"_s);
        finish();
    });
}

WindowHost::QuitChoice WindowHost::askQuitChoice() const
{
    // A supplied function replaces the message box, so the choice can be made without a dialog.
    if (m_options.askQuitChoice)
        return m_options.askQuitChoice();
    AppLocalizations* texts = AppLocalizations::instance();
    QMessageBox box;
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(texts->quitWhileConnectedTitle());
    box.setText(texts->quitWhileConnectedTitle());
    box.setInformativeText(texts->quitWhileConnectedBody());
    QPushButton* leave = box.addButton(texts->quitLeaveConnected(), QMessageBox::AcceptRole);
    QPushButton* takeDown = box.addButton(texts->quitDisconnectFirst(), QMessageBox::DestructiveRole);
    box.addButton(texts->quitCancel(), QMessageBox::RejectRole);
    box.setDefaultButton(takeDown);
    box.exec();
    if (box.clickedButton() == leave)
        return QuitChoice::leaveConnected;
    if (box.clickedButton() == takeDown)
        return QuitChoice::disconnectFirst;
    // Dismissing the box without choosing either of the other buttons also counts as cancel.
    return QuitChoice::cancel;
}
