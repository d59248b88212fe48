#pragma once

#include "support/task_helpers.h"
#include "vpn/vpn_connection.h"
#include "vpn/vpn_service.h"
#include "vpn_service_fakes.h"

#include <QTest>

// The real VPN service over the scripted engine and issuer (no network monitor: nothing here
// depends on the network coming back), and the connection the window and the tray show.
struct VpnUnderTest {
    FakeIssuer issuer;
    QPointer<FakeEngine> engine;
    std::unique_ptr<VpnService> service;
    SelectedServer selection;
    std::unique_ptr<VpnConnection> connection;

    explicit VpnUnderTest(VpnReconnectPolicy::Options policy = {})
    {
        VpnService::Options options;
        options.policy = policy;
        options.engineFactory = [this]() -> std::unique_ptr<VpnEngine> {
            auto made = std::make_unique<FakeEngine>();
            engine = made.get();
            return made;
        };
        options.profileIssuer = &issuer;
        service = std::make_unique<VpnService>(options);
        connection = std::make_unique<VpnConnection>(service.get(), &selection);
    }

    bool initialize()
    {
        bool done = false;
        collectInto(service->initialize(), &done);
        return QTest::qWaitFor([&] { return done; }, 5000) && engine;
    }

    // Connects to `server` and lets the engine report the tunnel up.
    bool connectTo(const VpnServerModel& server)
    {
        launch(service->connect(server));
        if (!QTest::qWaitFor([&] { return service->stage() == VPNStage::authorizing; }, 5000))
            return false;
        engine->report(VPNStage::connected);
        return service->stage() == VPNStage::connected;
    }
};

inline VpnServerModel serverNamed(const QString& id, const QString& name)
{
    VpnServerModel server;
    server.id = id;
    server.name = name;
    return server;
}
