#pragma once

// A scripted engine and profile issuer for the VPN service's tests.

#include "utilities/waiters.h"
#include "vpn/engine/vpn_engine.h"
#include "vpn/profile_issuer.h"

#include <QCoroTimer>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <deque>
#include <memory>
#include <stdexcept>
#include <variant>

class FakeEngine final : public VpnEngine {
    Q_OBJECT
public:
    QCoro::Task<> initialize(StageReporter onStage) override
    {
        // Stored before any delay or error, so a test can report stages even while initialization
        // is pending or after it has failed.
        m_onStage = std::move(onStage);
        ++initializeCalls;
        if (initializeDelay.count() > 0) {
            // The engine may be destroyed during the sleep. The guard is a local in the coroutine
            // frame, so it can be checked without touching the engine's members.
            QPointer self(this);
            co_await QCoro::sleepFor(initializeDelay);
            if (!self)
                co_return;
        }
        // Thrown before the loop below, so a failing initialization reports none of initReports.
        if (!initializeError.isEmpty())
            throw std::runtime_error(initializeError.toStdString());
        for (const VPNStage stage : initReports)
            report(stage);
        co_return;
    }

    QCoro::Task<> connect(std::shared_ptr<const VpnProfile> profile) override
    {
        profiles.append(std::static_pointer_cast<const OpenVpnProfile>(profile));
        if (rejectProfiles)
            throw UnsupportedProfileException(description(), profile->kindName());
        if (!connectError.isEmpty())
            throw std::runtime_error(connectError.toStdString());
        if (!startFailure.isEmpty()) {
            report(VPNStage::error, startFailure);
            co_return;
        }
        // Like the real engine: the administrator prompt is up, the log decides later.
        report(VPNStage::authorizing);
        co_return;
    }

    QCoro::Task<> disconnect() override
    {
        ++disconnectCalls;
        if (reportsDisconnected)
            report(VPNStage::disconnected);
        // With no co_await in the body, this statement is what makes the function a coroutine.
        co_return;
    }

    bool reportsTraffic() const override { return reportsTrafficFigures; }
    QString description() const override
    {
        using namespace Qt::StringLiterals;
        return u"FakeEngine"_s;
    }
    std::optional<FoundTunnel> foundTunnel() const override { return found; }
    bool holdsTrafficBlock() const override { return m_holdsTrafficBlock; }
    // As the Linux engine after a start with the kill switch on, and after its unblock.
    void holdTrafficBlock(bool holds)
    {
        m_holdsTrafficBlock = holds;
        emit trafficBlockChanged();
    }

    void report(VPNStage stage, const QString& message = {})
    {
        if (m_onStage)
            m_onStage(stage, message);
    }
    // The cumulative byte counts, as an engine that reports traffic sends them each second.
    void reportTraffic(quint64 bytesIn, quint64 bytesOut)
    {
        VpnStatus status;
        status.bytesIn = bytesIn;
        status.bytesOut = bytesOut;
        emit statusReported(status);
    }

    QList<VPNStage> initReports{VPNStage::prepare};
    // What initialize() found up, as a real engine tells it after reporting connected.
    std::optional<FoundTunnel> found;
    std::chrono::milliseconds initializeDelay{0};
    QString initializeError;
    QString connectError;
    // Reported as an error stage before connect returns, as the real engine ends a start it
    // cannot make (a config it cannot write, a refused prompt).
    QString startFailure;
    bool rejectProfiles = false;
    bool reportsTrafficFigures = false;
    // False: the stop stays under way until the test reports disconnected itself.
    bool reportsDisconnected = true;
    QList<std::shared_ptr<const OpenVpnProfile>> profiles;
    int initializeCalls = 0;
    int disconnectCalls = 0;

private:
    StageReporter m_onStage;
    bool m_holdsTrafficBlock = false;
};

// Answers profile requests from a queue (a profile when it is empty); `hold` keeps every request
// waiting until release().
class FakeIssuer final : public ProfileIssuer {
public:
    using Answer = std::variant<IssuedConfig, ConfigFailure, std::runtime_error>;

    ~FakeIssuer() override
    {
        hold = false;
        m_held.wakeAll();
    }

    QCoro::Task<IssuedConfig> issue(QString serverId) override
    {
        // Noted before the wait, so a test can see that a held request has arrived.
        requests.append(serverId);
        if (hold)
            co_await m_held.wait();
        // The queue is read after the wait, so answers added during a hold still count. With one
        // ConfigFailure queued, the first call throws it and the second gets the default profile.
        Answer answer = profileFor(serverId);
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        if (const auto* failure = std::get_if<ConfigFailure>(&answer))
            throw *failure;
        if (const auto* error = std::get_if<std::runtime_error>(&answer))
            throw *error;
        co_return std::get<IssuedConfig>(answer);
    }

    QCoro::Task<> markConnected() override
    {
        ++markConnectedCalls;
        co_return;
    }

    void release()
    {
        // Lowered before waking, so requests made from now on do not wait.
        hold = false;
        m_held.wakeAll();
    }

    IssuedConfig profileFor(const QString& serverId) const
    {
        using namespace Qt::StringLiterals;
        IssuedConfig config;
        config.serverId = serverId;
        config.serverName = u"Test "_s + serverId;
        config.configText = u"client\nremote 192.0.2.1 1194\n"_s;
        config.username = u"user-"_s + serverId;
        config.password = u"secret"_s;
        config.expiresAt = expiresAt;
        config.certRequired = false;
        return config;
    }

    std::deque<Answer> answers;
    // Copied into profiles as they are built; one already queued keeps its own value.
    std::optional<QDateTime> expiresAt;
    bool hold = false;
    QStringList requests;
    int markConnectedCalls = 0;

private:
    Waiters m_held;
};
