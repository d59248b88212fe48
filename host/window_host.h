#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QRect>
#include <QUrl>
#include <chrono>
#include <functional>

class DesktopSettings;
class QKeyEvent;
class MyApp;
class VpnService;

// `wanted` brought into `available`: no larger than it, yet never below `minimum`, and moved the
// least that puts it inside. A minimum larger than the area keeps to its top left, where the
// title bar is.
QRect fitToScreen(const QRect& wanted, const QRect& available, const QSize& minimum);

// The main window's life: it loads the scene, keeps the window's size and position across
// launches (within the screen it opens on), and decides what closing it means. Closing quits,
// unless the tray setting is on: then the whole scene goes (its memory with it) and the service
// stays with the tray, and the next Show window loads a fresh scene. Quitting while the tunnel
// is up asks first. The window's shortcuts: Ctrl+Q quits as the tray's Quit does, Ctrl+W closes
// into the tray (only while the tray keeps the service: else closing would quit), Ctrl+, opens
// the settings as the connect screen's menu does, the one place that offers them.
class WindowHost : public QObject {
    Q_OBJECT
public:
    enum class QuitChoice { leaveConnected, disconnectFirst, cancel };

    struct Options {
        QUrl windowSource{QStringLiteral("qrc:/Tolvarin/qml/HostWindow.qml")};
        QStringList importPaths;
        // Makes the root of a new scene, parented to its engine.
        std::function<MyApp*(QQmlApplicationEngine*)> makeRoot;
        // Asks the user what to do with a tunnel that is up; a message box when empty.
        std::function<QuitChoice()> askQuitChoice;
        // How long a disconnect before quitting may take.
        std::chrono::milliseconds disconnectWait{std::chrono::seconds(20)};
    };

    WindowHost(VpnService* vpn, DesktopSettings* settings, Options options, QObject* parent = nullptr);
    ~WindowHost() override;

    // Loads the scene when there is none, and brings the window to the front.
    void showWindow();
    QQuickWindow* window() const { return m_window; }
    QQmlApplicationEngine* engine() const { return m_engine; }

    // Quits, asking first while the tunnel is up or coming up.
    void requestQuit();
    // The desktop session is ending (SIGTERM): quits without asking. A tunnel stays up, and the
    // next start picks it up.
    void quitForSessionEnd();

    // The preference the window's frame is kept under.
    static QString geometryKey();

signals:
    void sceneLoaded(QQuickWindow* window);
    void sceneClosed();
    // Everything is settled: the application may end now.
    void readyToQuit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadScene();
    // Ctrl+Q, Ctrl+W and Ctrl+,: true when `event` was one of them.
    bool handleShortcut(const QKeyEvent* event);
    void closeIntoTray();
    void openSettings();
    void closeScene();
    void saveGeometry();
    QRect openingFrame(const QQuickWindow* window) const;
    void disconnectThenQuit();
    QuitChoice askQuitChoice() const;

    QPointer<VpnService> m_vpn;
    QPointer<DesktopSettings> m_settings;
    Options m_options;
    QPointer<QQmlApplicationEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    bool m_quitting = false;
};
