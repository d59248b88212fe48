// The plug-ins the host registers before the window's first frame reach no bus; the ones left
// until after it do (so this test would see a bus plug-in moved back before the frame).
#include "platform/platform.h"
#include "register_plugins.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// A socket that stands in for both buses: it counts the connections and closes each at once,
// so a client gives up quickly instead of waiting for an answer.
class CountingBus {
public:
    explicit CountingBus(const QString& path)
    {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray native = path.toLocal8Bit();
        std::memcpy(address.sun_path, native.constData(), std::min<size_t>(native.size(), sizeof address.sun_path - 1));
        m_listening = ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                      ::listen(m_listener, 16) == 0;
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd ready{m_listener, POLLIN, 0};
                if (::poll(&ready, 1, 20) <= 0)
                    continue;
                const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    continue;
                ++m_connections;
                ::close(client);
            }
        });
    }
    ~CountingBus()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    bool listening() const { return m_listening; }
    int connections() const { return m_connections; }

private:
    int m_listener = -1;
    bool m_listening = false;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_connections = 0;
    std::thread m_thread;
};
} // namespace

class TestRegisterPlugins : public QObject {
    Q_OBJECT

private slots:
    void onlyTheKindsLeftUntilAfterTheFirstFrameReachABus()
    {
        QTemporaryDir dir;
        const QString socket = dir.filePath(u"bus"_s);
        CountingBus bus(socket);
        QVERIFY(bus.listening());
        const QByteArray address = "unix:path=" + socket.toLocal8Bit();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);

        registerLocalPlatformPlugins();
        QVERIFY(Platform::preferencesStore());
        QVERIFY(Platform::hostChannel());
        QTest::qWait(200);
        QCOMPARE(bus.connections(), 0);

        registerBusPlatformPlugins();
        QVERIFY(Platform::reachabilityMonitor());
        QVERIFY(Platform::localNotifications());
        QTRY_VERIFY(bus.connections() > 0);
        Platform::reset();
    }
};

QTEST_MAIN(TestRegisterPlugins)
#include "test_register_plugins.moc"
