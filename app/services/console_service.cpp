/*
 * Serves the account console: it lists the user's devices and orders, removes a device, changes
 * account details and signs out. Lists go through readOwnRows, which narrows a query to the
 * signed-in user and reports failure as a reason; account changes check their input locally and
 * then go through updateUser, which answers with a map. Methods that touch this object after a
 * wait hold a QPointer to it and return early if it has been destroyed.
 */
#include "console_service.h"

#include "l10n/app_localizations.h"
#include "services/backend_error_text.h"
#include "services/auth_service.h"

#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {
// The shape of every refusal: ok is false and message is ready to show. Successful changes carry
// ok as true and no message.
QVariantMap refused(const QString& message)
{
    return {{u"ok"_s, false}, {u"message"_s, message}};
}

const AppLocalizations& texts()
{
    // Dereferenced without a check, so the localizations instance must exist before any method
    // here needs a text.
    return *AppLocalizations::instance();
}

// Also logs the backend's own words, through backendErrorText, under this service's name.
QVariantMap refused(const BackendError& error)
{
    return refused(backendErrorText(error, texts(), u"ConsoleService"_s));
}

// Works for any list type with reason and message members, so device lists and order pages report
// failures alike.
template <typename List> List listFailure(QString reason, QString message = {})
{
    List list;
    list.reason = std::move(reason);
    list.message = std::move(message);
    return list;
}
} // namespace

ConsoleService::ConsoleService(BackendClient* client, QObject* parent)
    : QObject(parent)
    , m_backend(client)
{
}

std::optional<QString> ConsoleService::email()
{
    return m_backend.userEmail();
}

std::optional<QString> ConsoleService::nickname()
{
    return m_backend.userName();
}

// On success rows is set, possibly to an empty array; on failure it stays unset and reason says
// why. Callers must test rows itself, not its size. The user filter is added before arrange runs,
// so a caller supplies only order and paging.
QCoro::Task<ConsoleService::OwnRows> ConsoleService::readOwnRows(QString table,
                                                                 std::function<void(TableQuery&)> arrange)
{
    QPointer self(this);
    OwnRows read;
    BackendClient* client = m_backend.get();
    if (!client) {
        read.reason = u"no_backend"_s;
        co_return read;
    }
    const std::optional<QString> userId = m_backend.userId();
    if (!userId) {
        read.reason = u"not_signed_in"_s;
        co_return read;
    }
    read.userId = *userId;
    TableQuery query = BackendClient::from(table).select(u"*"_s).eq(u"user_id"_s, *userId);
    arrange(query);
    const BackendResult<QJsonArray> rows = co_await client->select(query);
    // The result lives in the coroutine frame, so it can still be returned after the service is
    // gone.
    if (!self)
        co_return read;
    if (!rows) {
        read.reason = u"query_failed"_s;
        read.message = rows.error().message;
    } else
        read.rows = rows.value();
    co_return read;
}

QCoro::Task<RecordList<Device>> ConsoleService::listDevices()
{
    QPointer self(this);
    // Most recently connected first. Devices that never connected have no such date and come last,
    // newest first among themselves, since order() puts nulls last.
    const OwnRows read = co_await readOwnRows(u"devices"_s, [](TableQuery& query) {
        query.order(u"last_connected_at"_s, false).order(u"created_at"_s, false);
    });
    if (!self)
        co_return {};
    if (!read.rows)
        co_return listFailure<RecordList<Device>>(read.reason, read.message);
    co_return RecordList<Device>::fromJson(*read.rows);
}

QCoro::Task<OrderPage> ConsoleService::listOrders(int offset)
{
    QPointer self(this);
    const QString key = u"orders"_s;
    const OwnRows read = co_await readOwnRows(
        key, [offset](TableQuery& query) { query.order(u"created_at"_s, false).offset(offset).limit(orderPageSize); });
    if (!self)
        co_return {};
    if (!read.rows)
        co_return listFailure<OrderPage>(read.reason, read.message);

    // Fetched again because the client may have gone while the rows were loading.
    BackendClient* client = m_backend.get();
    if (!client)
        co_return listFailure<OrderPage>(u"no_backend"_s);
    // At function scope: g++ 12 destroys an awaited result twice inside a nested block.
    const TableQuery countQuery = BackendClient::from(key).eq(u"user_id"_s, read.userId);
    // Counts for the user id stored with the rows, so both answers concern the same user even if
    // the session changed in between. If this fails, an offset of 20 with 5 rows gives a total of
    // 25.
    const BackendResult<qint64> total = co_await client->count(countQuery);
    if (!self)
        co_return {};
    // Without a count the page still shows; the total is then what is known to exist.
    const qint64 known = total ? total.value() : qint64(offset) + read.rows->size();
    OrderPage page;
    page.rows = RecordList<Order>::fromJson(*read.rows).rows;
    page.total = known;
    co_return page;
}

QCoro::Task<QVariantMap> ConsoleService::removeDevice(QVariant id)
{
    QPointer self(this);
    BackendClient* client = m_backend.get();
    if (!client)
        co_return refused(texts().errorNoBackend());
    // Asked only to give a clear refusal before any request is sent; the id is not part of the
    // delete.
    if (!m_backend.userId())
        co_return refused(texts().errorNotSignedIn());
    // Whose rows may go is the backend's rule; the delete names the row alone.
    const BackendStatus removed = co_await client->remove(BackendClient::from(u"devices"_s).eq(u"id"_s, id));
    if (!self)
        co_return {};
    if (!removed)
        co_return refused(removed.error());
    co_return QVariantMap{{u"ok"_s, true}};
}

// The shared last step of the password, e-mail and nickname changes. It does not inspect the
// attributes, so each caller validates its own first.
QCoro::Task<QVariantMap> ConsoleService::updateUser(QJsonObject attributes)
{
    QPointer self(this);
    BackendClient* client = m_backend.get();
    if (!client)
        co_return refused(texts().errorNoBackend());
    const BackendResult<QJsonObject> updated = co_await client->updateUser(attributes);
    if (!self)
        co_return {};
    if (!updated)
        co_return refused(updated.error());
    co_return QVariantMap{{u"ok"_s, true}};
}

// The local checks come first, so a password that is too short or unchanged costs no sign-in
// request.
QCoro::Task<QVariantMap> ConsoleService::changePassword(QString current, QString next)
{
    QPointer self(this);
    BackendClient* client = m_backend.get();
    if (!client)
        co_return refused(texts().errorNoBackend());
    const std::optional<QString> email = m_backend.userEmail();
    if (!email)
        co_return refused(texts().errorNotSignedIn());
    if (next.size() < AuthApi::passwordMinLength)
        co_return refused(texts().consolePasswordTooShort());
    if (next == current)
        co_return refused(texts().consolePasswordUnchanged());

    // Signing in again proves the current password; its fresh session replaces the stored one.
    const BackendResult<AuthAnswer> verified = co_await client->signInWithPassword(*email, current);
    if (!self)
        co_return {};
    if (!verified)
        co_return refused(texts().consolePasswordWrong());
    // An accepted password without a session is refused too, because the update that follows needs
    // a signed-in user.
    if (!verified.value().session)
        co_return refused(texts().consolePasswordUnverified());

    const QJsonObject attributes{{u"password"_s, next}};
    co_return co_await updateUser(attributes);
}

QCoro::Task<QVariantMap> ConsoleService::changeEmail(QString newEmail)
{
    QPointer self(this);
    if (!m_backend.get())
        co_return refused(texts().errorNoBackend());
    static const QRegularExpression pattern(u"^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"_s);
    const QString address = newEmail.trimmed();
    if (!pattern.match(address).hasMatch())
        co_return refused(texts().consoleEmailInvalid());
    // Compared exactly, after trimming the new address. When no current address is known, nothing
    // equals it and the change goes ahead.
    if (address == m_backend.userEmail())
        co_return refused(texts().consoleEmailUnchanged());
    const QJsonObject attributes{{u"email"_s, address}};
    QVariantMap result = co_await updateUser(attributes);
    if (!self)
        co_return {};
    // Marks accepted changes only, so a refusal keeps just ok and message.
    if (result.value(u"ok"_s).toBool())
        result.insert(u"pending"_s, true);
    co_return result;
}

QCoro::Task<QVariantMap> ConsoleService::updateNickname(QString name)
{
    if (!m_backend.get())
        co_return refused(texts().errorNoBackend());
    const QString nickname = name.trimmed();
    if (nickname.isEmpty())
        co_return refused(texts().consoleNicknameEmpty());
    // The limit applies to the trimmed name and counts UTF-16 units, so an emoji outside the basic
    // plane takes two.
    if (nickname.size() > nicknameMaxLength)
        co_return refused(texts().consoleNicknameTooLong());
    // The name is nested under data, whereas password and e-mail are top-level attributes.
    const QJsonObject attributes{{u"data"_s, QJsonObject{{u"name"_s, nickname}}}};
    co_return co_await updateUser(attributes);
}

QCoro::Task<> ConsoleService::signOut()
{
    BackendClient* client = m_backend.get();
    if (!client)
        co_return;
    // Nothing of this object is used after the wait, so no QPointer is needed.
    co_await client->signOut();
}
