#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <utility>
#include <variant>

struct HttpExchange;

// Where a backend call went wrong. Services branch on the kind; the message is for the user.
enum class BackendErrorKind {
    notConfigured, // the client was never initialised
    notSignedIn,   // the call needs a session and there is none
    network,       // no answer arrived (connection refused, reset, DNS, TLS)
    timedOut,      // the call's deadline aborted it
    auth,          // the authentication service refused
    api,           // the data API refused
    function,      // a function answered with its own non-2xx status
    relay,         // the functions gateway failed in place of the function
    invalidAnswer, // an answer this client cannot use (not JSON, wrong shape, several rows)
};

QString toString(BackendErrorKind kind);

struct BackendError {
    BackendErrorKind kind = BackendErrorKind::network;
    int status = 0;   // HTTP status; 0 when no answer came
    QString message;  // auth: the first of msg, message, error_description, error
    QString code;     // the service's error code ("error_code" or "code"), when it sent one
    QJsonObject body; // the decoded error body, when it was a JSON object

    // The call reached nothing: network failure or deadline.
    bool isUnanswered() const { return kind == BackendErrorKind::network || kind == BackendErrorKind::timedOut; }
    QString toString() const;

    static BackendError notConfigured();
    static BackendError notSignedIn();
    static BackendError invalidAnswer(QString message, int status = 0);
    // A failed exchange that brought no HTTP answer.
    static BackendError unanswered(const HttpExchange& exchange);
    // A refusal: an answer with a status outside 200-299.
    static BackendError refusal(BackendErrorKind kind, const HttpExchange& exchange);
};

// The user-facing text of an authentication refusal: the first of "msg", "message",
// "error_description" and "error" that is a non-empty text.
std::optional<QString> authErrorText(const QJsonObject& body);
// The data API and functions put their text under "message" (functions may use "error").
std::optional<QString> apiErrorText(const QJsonObject& body);

// Either a value or the error that prevented it.
template <typename T> class BackendResult {
public:
    // No call has answered yet (waiting helpers need a default).
    BackendResult()
        : BackendResult(BackendError::notConfigured())
    {
    }
    BackendResult(T value) // NOLINT(google-explicit-constructor): results read like values
        : m_state(std::in_place_index<0>, std::move(value))
    {
    }
    BackendResult(BackendError error) // NOLINT(google-explicit-constructor)
        : m_state(std::in_place_index<1>, std::move(error))
    {
    }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const { return std::get<0>(m_state); }
    T& value() { return std::get<0>(m_state); }
    const BackendError& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, BackendError> m_state;
};

// The value of a call that gives nothing back but success. (Not std::monostate: a QCoro task
// keeps its result in a variant whose empty state is std::monostate, so co_returning one
// would leave the task without a result.)
struct BackendDone {};

// A call that gives nothing back but success or an error.
using BackendStatus = BackendResult<BackendDone>;
