#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <optional>

// Why a profile request was refused. The VPN service decides from the kind whether a retry
// makes sense; the connect screen picks its text by kind.
enum class ConfigFailureKind {
    notAuthenticated,    // no sign-in session, or the service no longer accepts it
    noSubscription,      // the account has no active plan
    noEntitlement,       // the free allowance is used up
    deviceLimitReached,  // every device slot of the plan is taken
    premiumNodeRequired, // the server needs a paid plan
    deviceConflict,      // this device belongs to another account
    serverUnavailable,   // the server does not exist or is down
    poolExhausted,       // no OpenVPN identity is free on the server
    noBackend,           // no backend client exists
    transient,           // anything else; a retry may succeed
    accountDisabled,     // the account is blocked
    deviceUnidentified,  // this device has no id to register with; never sent without one
};

QString toString(ConfigFailureKind kind);

// The log's sentence for deviceUnidentified, whichever step found it.
QString deviceUnidentifiedMessage();

// A classified refusal of a profile request; ProfileIssuer::issue raises it.
class ConfigFailure : public std::exception {
public:
    ConfigFailure(ConfigFailureKind kind, QString message, std::optional<int> status = std::nullopt);

    ConfigFailureKind kind() const { return m_kind; }
    // For the log, and the last fallback of the screen.
    QString message() const { return m_message; }
    // The HTTP status the classification came from, when there was one.
    std::optional<int> status() const { return m_status; }

    // "ConfigFailure(<kind>, <message>)"
    QString toString() const;
    const char* what() const noexcept override { return m_what.constData(); }

    friend bool operator==(const ConfigFailure& a, const ConfigFailure& b)
    {
        return a.m_kind == b.m_kind && a.m_message == b.m_message && a.m_status == b.m_status;
    }

private:
    ConfigFailureKind m_kind;
    QString m_message;
    std::optional<int> m_status;
    QByteArray m_what;
};
