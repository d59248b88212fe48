// The /__test API of --test-mode: fault injection and state set-up for tests.
#include "console.h"
#include "control_plane.h"
#include "demo_data.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace controlplane {

namespace {

// The common 400 answer of the test routes, for input they reject themselves as well as for error
// texts passed on from accounts, faults and the store.
HttpResponse badRequest(const QString& message)
{
    return HttpResponse::json(400, QJsonObject{{u"message"_s, message}});
}

// Request bodies are kept for tests to inspect; passwords are not.
QJsonValue masked(const QJsonValue& value)
{
    if (value.isObject()) {
        // toObject() gives a separate value, so masking changes the log entry and leaves the
        // request's own body as it was.
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Matches by substring, so "new_password" is covered too, and the whole value is
            // replaced whatever its type. Other values go through masked() again, which reaches
            // objects nested in objects: {"data":{"password":"x"}} keeps its shape and loses just
            // the x.
            if (it.key().contains(u"password"))
                it.value() = u"***"_s;
            else
                it.value() = masked(it.value());
        }
        return object;
    }
    return value;
}

// Puts the outcome of Sessions::identify() into a word, so the log shows how a caller was
// classified without containing the token.
QString bearerKind(const HttpRequest& request, Sessions& sessions)
{
    switch (sessions.identify(request).kind) {
    case Caller::Kind::none:
        return u"none"_s;
    case Caller::Kind::anon:
        return u"anon"_s;
    case Caller::Kind::user:
        return u"user"_s;
    case Caller::Kind::invalid:
        return u"invalid"_s;
    }
    // The switch has no default, so a compiler can warn when Caller::Kind gains a value; this
    // return covers the path after it.
    return {};
}

} // namespace

// Adds one entry to m_requests, which GET /requests returns. Credentials are noted as a verdict:
// the apikey as valid, invalid or missing, the authorization as a kind of caller.
void ControlPlane::remember(const HttpRequest& request)
{
    QJsonObject headers;
    // Just these five headers are copied. The contains() check keeps an absent header apart from
    // one sent empty, which would appear as an empty string.
    for (const char* name : {"x-retry-count", "prefer", "content-type", "accept", "user-agent"}) {
        if (request.headers.contains(name))
            headers.insert(QLatin1String(name), QString::fromLatin1(request.headers.value(name)));
    }
    QJsonObject entry{
        {u"method"_s, QString::fromLatin1(request.method)},
        {u"path"_s, request.rawPath},
        {u"route"_s, request.route},
        {u"query"_s, request.query.toString(QUrl::FullyDecoded)},
        {u"apikey"_s, request.headers.contains("apikey")
                          ? (m_sessions.hasValidApiKey(request) ? u"valid"_s : u"invalid"_s)
                          : u"missing"_s},
        {u"authorization"_s, bearerKind(request, m_sessions)},
        {u"headers"_s, headers},
        {u"at"_s, m_clock.nowText()},
    };
    // An empty or non-JSON body gives a null document. Neither branch below applies then, and the
    // entry has no "body" member.
    const QJsonDocument body = QJsonDocument::fromJson(request.body);
    if (body.isObject())
        entry.insert(u"body"_s, masked(body.object()));
    else if (body.isArray())
        entry.insert(u"body"_s, body.array());
    m_requests.append(entry);
    // Keeps the newest 500 entries so that a long run does not grow the log without end: adding
    // the 501st drops the first.
    while (m_requests.size() > 500)
        m_requests.removeFirst();
}

// Returns to the demo data and then empties the in-memory state. Any failure returns early, with
// faults, mails, sign-in counts and the request log untouched. clear() has committed by the time
// the demo data is loaded, so a failed load does not bring the old rows back.
bool ControlPlane::resetData(QString& error)
{
    if (!m_store.clear(error) || !loadDemoData(m_store, m_accounts, m_clock, error))
        return false;
    m_faults.clear();
    m_mailer.clear();
    m_auth.forgetSignInFailures();
    m_requests = QJsonArray();
    return true;
}

// Dispatches on path and then on method, and a combination that no block answers runs on to the
// 404 at the end. The raw path must start with the seven characters of "/__test": "/__test/faults"
// is handled as "/faults".
HttpResponse ControlPlane::testApi(const HttpRequest& request)
{
    const QString path = request.rawPath.mid(7); // after "/__test"
    const QByteArray& method = request.method;
    bool isObject = false;
    const QJsonObject body = request.jsonBody(&isObject);

    if (path == u"/faults") {
        if (method == "GET")
            return HttpResponse::json(200, QJsonObject{{u"faults"_s, m_faults.list()}});
        if (method == "DELETE") {
            m_faults.clear();
            return HttpResponse::empty(204);
        }
        if (method == "POST") {
            const QJsonDocument document = QJsonDocument::fromJson(request.body);
            // A single object is wrapped into a list so that both forms share the loop. A body
            // that is not JSON turns into one empty object, which Fault::fromJson() then judges.
            const QJsonArray descriptions = document.isArray() ? document.array() : QJsonArray{document.object()};
            QList<Fault> parsed;
            for (const QJsonValue& description : descriptions) {
                QString error;
                const auto fault = Fault::fromJson(description.toObject(), error);
                if (!fault)
                    return badRequest(error);
                parsed.append(*fault);
            }
            // Faults are added after the whole list has parsed. If the third of three is wrong,
            // the first two are not installed either.
            for (const Fault& fault : parsed)
                m_faults.add(fault);
            return HttpResponse::json(200, QJsonObject{{u"faults"_s, m_faults.list()}});
        }
    }
    if (path == u"/clock") {
        if (method == "POST") {
            // offset_seconds replaces the offset and wins when both are given; advance_seconds
            // adds to it, so 60 followed by an advance of 30 gives 90. Fractions are cut toward
            // zero (1.9 counts as 1), and a value that is not a number counts as 0.
            if (body.contains(u"offset_seconds"))
                m_clock.setOffsetSeconds(static_cast<qint64>(body.value(u"offset_seconds").toDouble()));
            else if (body.contains(u"advance_seconds"))
                m_clock.setOffsetSeconds(m_clock.offsetSeconds() +
                                         static_cast<qint64>(body.value(u"advance_seconds").toDouble()));
            else
                return badRequest(u"give offset_seconds or advance_seconds"_s);
        }
        // A successful POST arrives here too and reports the clock as it stands after the change.
        if (method == "POST" || method == "GET")
            return HttpResponse::json(
                200, QJsonObject{{u"now"_s, m_clock.nowText()}, {u"offset_seconds"_s, m_clock.offsetSeconds()}});
    }
    if (path == u"/users" && method == "POST") {
        if (!isObject)
            return badRequest(u"expected a JSON object"_s);
        NewAccount account;
        account.email = body.value(u"email").toString();
        account.password = body.value(u"password").toString();
        // The normalized form is what gets checked, while create() receives the address as it was
        // sent.
        if (!Accounts::plausibleEmail(Accounts::normalizedEmail(account.email)) || account.password.isEmpty())
            return badRequest(u"email and password are required"_s);
        // Metadata is taken first and the top-level name inserted after it, so that name replaces
        // a "name" inside "data".
        account.metadata = body.value(u"data").toObject();
        if (body.contains(u"name"))
            account.metadata.insert(u"name"_s, body.value(u"name"));
        // Missing or non-boolean means confirmed; a test that wants an unconfirmed account has to
        // send false.
        account.confirmed = body.value(u"confirmed").toBool(true);
        // Missing and null both leave freeSeconds at its default, whereas 0 is passed on as a real
        // value.
        if (body.contains(u"free_seconds") && !body.value(u"free_seconds").isNull())
            account.freeSeconds = static_cast<qint64>(body.value(u"free_seconds").toDouble());
        QString error;
        const QString id = m_accounts.create(account, error);
        if (id.isEmpty())
            return badRequest(error);
        if (body.value(u"disabled").toBool())
            m_store.run(u"UPDATE users SET disabled = 1 WHERE id = :id"_s, {{u":id"_s, id}});
        // The account is already stored at this point, so a refused plan answers 400 and leaves
        // the account in place. Without plan_days the plan runs 30 days.
        if (body.contains(u"plan_id")) {
            const int days = body.value(u"plan_days").toInt(30);
            if (!m_accounts.grantPlan(id, body.value(u"plan_id").toInteger(), days, error))
                return badRequest(error);
        }
        // Read again from the store, so that the row includes what was changed after create().
        return HttpResponse::json(200, m_accounts.userObject(*m_accounts.userById(id)));
    }
    if (path == u"/users" && method == "PATCH") {
        const auto user = m_accounts.userByEmail(body.value(u"email").toString());
        if (!user)
            return HttpResponse::json(404, QJsonObject{{u"message"_s, u"No such account"_s}});
        const QString id = user->value(u"id"_s).toString();
        // Each field is looked at separately: several can be combined in one request, and those
        // left out keep their stored value.
        if (body.contains(u"disabled"))
            m_store.run(u"UPDATE users SET disabled = :disabled WHERE id = :id"_s,
                        {{u":disabled"_s, body.value(u"disabled").toBool() ? 1 : 0}, {u":id"_s, id}});
        // null clears the free time, and the account then has no row in my_entitlement. A number
        // counts from the server's clock, including any test offset: 60 ends a minute from now,
        // while -60 lies in the past and leaves a row with is_active 0.
        if (body.contains(u"free_seconds")) {
            const QJsonValue seconds = body.value(u"free_seconds");
            m_store.run(u"UPDATE users SET free_until = :free WHERE id = :id"_s,
                        {{u":free"_s, seconds.isNull() ? QVariant()
                                                       : QVariant(ServerClock::isoText(m_clock.now().addSecs(
                                                             static_cast<qint64>(seconds.toDouble()))))},
                         {u":id"_s, id}});
        }
        // true stamps the current server time even if the address was confirmed earlier; false
        // writes NULL.
        if (body.contains(u"confirmed"))
            m_store.run(u"UPDATE users SET email_confirmed_at = :at WHERE id = :id"_s,
                        {{u":at"_s, body.value(u"confirmed").toBool() ? QVariant(m_clock.nowText()) : QVariant()},
                         {u":id"_s, id}});
        // As an administrator signing the user out everywhere: tokens already issued stop being
        // accepted and their refresh is refused.
        if (body.value(u"revoke_sessions").toBool())
            m_store.run(u"UPDATE sessions SET revoked = 1 WHERE user_id = :id"_s, {{u":id"_s, id}});
        return HttpResponse::json(200, m_accounts.userObject(*m_accounts.userById(id)));
    }
    if (path == u"/servers" && method == "POST") {
        if (!isObject || body.value(u"id").toString().isEmpty())
            return badRequest(u"a server needs an id"_s);
        // An existing id is replaced as a whole row, not merged: fields left out go back to the
        // defaults here, such as port 1194 and status online, and created_at becomes now. Name,
        // country, code and city have no default and are stored as NULL when missing.
        const SqlResult stored =
            m_store.run(u"INSERT OR REPLACE INTO servers (id, name, country, country_code, city, protocol, status,"
                        " is_premium, host, port, transport, created_at) VALUES (:id, :name, :country, :code, :city,"
                        " :protocol, :status, :premium, :host, :port, :transport, :now)"_s,
                        {{u":id"_s, body.value(u"id").toString()},
                         {u":name"_s, body.value(u"name").toVariant()},
                         {u":country"_s, body.value(u"country").toVariant()},
                         {u":code"_s, body.value(u"country_code").toVariant()},
                         {u":city"_s, body.value(u"city").toVariant()},
                         {u":protocol"_s, body.value(u"protocol").toString(u"openvpn"_s)},
                         {u":status"_s, body.value(u"status").toString(u"online"_s)},
                         {u":premium"_s, body.value(u"is_premium").toBool() ? 1 : 0},
                         {u":host"_s, body.value(u"host").toString(u"127.0.0.1"_s)},
                         {u":port"_s, body.value(u"port").toInt(1194)},
                         {u":transport"_s, body.value(u"transport").toString(u"udp"_s)},
                         {u":now"_s, m_clock.nowText()}});
        if (!stored.ok)
            return badRequest(stored.error);
        return HttpResponse::json(200, QJsonObject{{u"id"_s, body.value(u"id").toString()}});
    }
    if (path == u"/plans" && method == "POST") {
        // The id has to be a JSON number; the string "1" is refused, as the column is an integer
        // key.
        if (!isObject || !body.value(u"id").isDouble() || body.value(u"name").toString().isEmpty())
            return badRequest(u"a plan needs a numeric id and a name"_s);
        // Replaces a plan with the same id entirely, with defaults for what is missing: CNY, 30
        // days, one device, active. Subscriptions refer to plans by id, so my_active_subscription
        // shows the new name and price for existing subscribers at once.
        const SqlResult stored =
            m_store.run(u"INSERT OR REPLACE INTO plans (id, name, description, price, currency, duration_days,"
                        " max_devices, bandwidth_gb, is_active, created_at) VALUES (:id, :name, :description,"
                        " :price, :currency, :days, :devices, :bandwidth, :active, :now)"_s,
                        {{u":id"_s, body.value(u"id").toInteger()},
                         {u":name"_s, body.value(u"name").toString()},
                         {u":description"_s, body.value(u"description").toVariant()},
                         {u":price"_s, body.value(u"price").toDouble(0)},
                         {u":currency"_s, body.value(u"currency").toString(u"CNY"_s)},
                         {u":days"_s, body.value(u"duration_days").toInt(30)},
                         {u":devices"_s, body.value(u"max_devices").toInt(1)},
                         {u":bandwidth"_s, body.value(u"bandwidth_gb").toVariant()},
                         {u":active"_s, body.value(u"is_active").toBool(true) ? 1 : 0},
                         {u":now"_s, m_clock.nowText()}});
        if (!stored.ok)
            return badRequest(stored.error);
        return HttpResponse::json(200, QJsonObject{{u"id"_s, body.value(u"id").toInteger()}});
    }
    // Empties the whole table; an id in the body is not looked at.
    if (path == u"/servers" && method == "DELETE") {
        m_store.run(u"DELETE FROM servers"_s);
        return HttpResponse::empty(204);
    }
    if (path == u"/mails") {
        if (method == "GET")
            return HttpResponse::json(200, QJsonObject{{u"mails"_s, m_mailer.sent()}});
        if (method == "DELETE") {
            m_mailer.clear();
            return HttpResponse::empty(204);
        }
    }
    if (path == u"/requests") {
        if (method == "GET")
            return HttpResponse::json(200, QJsonObject{{u"requests"_s, m_requests}});
        if (method == "DELETE") {
            m_requests = QJsonArray();
            return HttpResponse::empty(204);
        }
    }
    if (path == u"/public-key" && method == "GET")
        return HttpResponse::json(200, QJsonObject{{u"key"_s, QString::fromLatin1(m_sessions.publicKey())}});
    if (path == u"/reset" && method == "POST") {
        QString error;
        // Comes before the reload because the demo data is created with this clock, and a leftover
        // offset would carry over into its dates. A failed reset still leaves the offset at 0.
        m_clock.setOffsetSeconds(0);
        if (!resetData(error))
            return HttpResponse::json(500, QJsonObject{{u"message"_s, error}});
        console::line(u"test: data reset to the demo data"_s);
        return HttpResponse::empty(204);
    }
    // Also the answer for a known path with a method it does not handle: PUT on /faults gives 404,
    // not 405.
    return HttpResponse::json(404, QJsonObject{{u"message"_s, u"No such test route"_s}});
}

} // namespace controlplane
