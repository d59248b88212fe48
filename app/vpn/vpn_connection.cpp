/*
 * Folds the service's stage, attempts and retry plans together with the user's last tap into one
 * displayed state. Signals from the service and steps of a tap lead to update(), which collects
 * the inputs, lets stateFor() decide and emits just what changed. toggle() acts on that displayed
 * state, so a tap does what the button showed. Three flags kept here cover what the service does
 * not report: a start not yet taken up, a stop not yet confirmed and a failure not yet cleared.
 */
#include "vpn/vpn_connection.h"

#include "l10n/app_localizations.h"
#include "utilities/launch.h"

VpnConnection::VpnConnection(VpnService* service, SelectedServer* selection, QObject* parent)
    : QObject(parent)
    , m_service(service)
    , m_selection(selection)
{
    QObject::connect(service, &VpnService::stageChanged, this, &VpnConnection::onStage);
    QObject::connect(service, &VpnService::activityChanged, this, &VpnConnection::onActivity);
    QObject::connect(service, &VpnService::disposed, this, [this] {
        // The session is over: nothing of its tunnel's story carries over to the next one.
        m_starting = false;
        m_stopping = false;
        m_failureReported = false;
        update();
    });
    QObject::connect(selection, &SelectedServer::changed, this, &VpnConnection::serverChanged);
    update();
}

VpnConnection::State VpnConnection::stateFor(const Inputs& in)
{
    // The order of the checks is the priority. A requested stop wins over a stage that still says
    // connected, and a live stage wins over plans and old failures.
    if (in.stopping)
        return State::disconnecting;
    if (in.stage) {
        switch (*in.stage) {
        case VPNStage::connected:
            return State::connected;
        case VPNStage::reconnecting:
            return State::reconnecting;
        case VPNStage::authorizing:
            return State::authorizing;
        case VPNStage::connecting:
        case VPNStage::authenticating:
            return State::connecting;
        case VPNStage::disconnecting:
            return State::disconnecting;
        default:
            break;
        }
    }
    if (in.attempt == VpnService::Attempt::requested)
        return State::connecting;
    // Stands before the failure check on purpose: after an error with a retry pending,
    // failureReported is true, yet the user sees reconnecting. Once the retries run out, none of
    // the three conditions holds and the same inputs give failed.
    if (in.wantConnected &&
        (in.attempt == VpnService::Attempt::automatic || in.reconnectPending || in.waitingForNetwork))
        return State::reconnecting;
    if (in.failureReported)
        return in.stage == VPNStage::denied ? State::denied : State::failed;
    // Still wanted, yet nothing is planned: refused, or the retries ran out.
    if (in.wantConnected && in.stage && (isDropStage(*in.stage) || (*in.stage == VPNStage::prepare && in.refused)))
        return State::failed;
    return State::idle;
}

QString VpnConnection::statusText(State state, const AppLocalizations& texts)
{
    switch (state) {
    case State::idle:
        return texts.statusNotConnected();
    case State::connecting:
        return texts.statusConnecting();
    case State::authorizing:
        return texts.statusAuthorizing();
    case State::connected:
        return texts.statusConnected();
    case State::reconnecting:
        return texts.statusReconnecting();
    case State::disconnecting:
        return texts.statusDisconnecting();
    case State::denied:
        return texts.statusPermissionDenied();
    case State::failed:
        return texts.statusError();
    }
    return texts.statusNotConnected();
}

bool VpnConnection::busy() const
{
    return m_state == State::connecting || m_state == State::authorizing || m_state == State::disconnecting;
}

std::optional<QDateTime> VpnConnection::connectedSince() const
{
    // The service is held by a guarded pointer, so after its destruction this gives no time
    // instead of reading a dead object.
    return m_service ? m_service->connectedSince() : std::nullopt;
}

VpnConnection::Tap VpnConnection::toggle()
{
    if (!m_service || busy())
        return Tap::ignored;
    if (m_state == State::connected || m_state == State::reconnecting) {
        // Set before disconnect(), which can emit activityChanged at once and so run update().
        // From reconnecting it stays false, because no tunnel is up whose end has to be awaited.
        m_stopping = m_state == State::connected;
        m_failureReported = false; // the drop being retried is no failure once the user stops
        m_service->disconnect();
        update();
        return Tap::stopping;
    }
    m_failureReported = false;
    const std::optional<VpnServerModel> chosen = server();
    if (!chosen) {
        update();
        return Tap::noServer;
    }
    // Not awaited: the tap returns at once, and the outcome arrives later through stateChanged or
    // connectFailed.
    launch(connectTo(*chosen));
    return Tap::connecting;
}

QCoro::Task<> VpnConnection::connectTo(VpnServerModel server)
{
    // Both objects can be destroyed while the coroutine is suspended, so each is checked through a
    // guarded pointer after a wait before it is used again.
    QPointer self(this);
    const QPointer<VpnService> service = m_service;
    // The service has no attempt of its own while the engine starts; this flag makes the state
    // connecting meanwhile and so blocks a second tap through busy().
    m_starting = true;
    update();
    QString error;
    try {
        // Shared and idempotent: the tray may be used before any screen started the engine.
        QCoro::Task<> starting = service->initialize();
        co_await std::move(starting);
        if (!service)
            co_return;
        QCoro::Task<> connecting = service->connect(std::move(server));
        co_await std::move(connecting);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    // From here the service's own attempt and stage decide the state. Profile refusals and engine
    // errors arrive as stages, so the text reported below comes from a failed engine start or a
    // refused request.
    m_starting = false;
    update();
    if (!error.isEmpty())
        emit connectFailed(error);
}

void VpnConnection::onStage(VPNStage stage)
{
    // A stop is confirmed by a stage that is neither connected nor in progress: disconnecting
    // keeps the flag, disconnected clears it.
    if (stage != VPNStage::connected && !isConnecting(stage))
        m_stopping = false;
    // Other stages leave the flag alone, so an error followed by disconnected still shows as
    // failed.
    if (stage == VPNStage::connected)
        m_failureReported = false;
    else if (stage == VPNStage::error || stage == VPNStage::denied)
        m_failureReported = true;
    update();
}

void VpnConnection::onActivity()
{
    // Activity signals can repeat, but preferId() ignores an id already wanted. The service drops
    // the adopted id before it signals a new connect or a stop, so a newer pick is not overruled.
    if (const std::optional<QString> adopted = m_service->adoptedServerId())
        m_selection->preferId(*adopted);
    update();
}

void VpnConnection::update()
{
    Inputs in;
    if (m_service) {
        in.stage = m_service->stage();
        in.wantConnected = m_service->wantConnected();
        in.attempt = m_starting ? VpnService::Attempt::requested : m_service->attempt();
        in.reconnectPending = m_service->reconnectPending();
        in.waitingForNetwork = m_service->waitingForNetwork();
        in.refused = m_service->lastFailure().has_value();
    }
    in.stopping = m_stopping;
    in.failureReported = m_failureReported;
    const State next = stateFor(in);
    const std::optional<QDateTime> since = connectedSince();
    const bool sinceMoved = since != m_connectedSince;
    // Both members are stored before their signals go out, so a slot that leads back into update()
    // finds nothing left to report twice.
    m_connectedSince = since;
    if (next != m_state) {
        m_state = next;
        emit stateChanged();
    }
    if (sinceMoved)
        emit connectedSinceChanged();
}
