#pragma once

#include "models/records.h"
#include "services/backend_lookup.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>

class BackendClient;

// What the account console needs; its tests replace it. Input is checked before anything is
// sent, and every backend failure becomes a result record.
class ConsoleApi {
public:
    virtual ~ConsoleApi() = default;
    virtual std::optional<QString> email() = 0;
    virtual std::optional<QString> nickname() = 0;
    // The devices, or none with the reason (and for a failed query the backend's words).
    virtual QCoro::Task<RecordList<Device>> listDevices() = 0;
    // A page of orders with the total, or none and a total of 0 with the reason.
    virtual QCoro::Task<OrderPage> listOrders(int offset) = 0;
    // {"ok": true} or {"ok": false, "message"}.
    virtual QCoro::Task<QVariantMap> removeDevice(QVariant id) = 0;
    virtual QCoro::Task<QVariantMap> changePassword(QString current, QString next) = 0;
    // {"ok": true, "pending": true}: the address changes once the mailed link is followed.
    virtual QCoro::Task<QVariantMap> changeEmail(QString newEmail) = 0;
    virtual QCoro::Task<QVariantMap> updateNickname(QString name) = 0;
    virtual QCoro::Task<> signOut() = 0;
};

class ConsoleService : public QObject, public ConsoleApi {
    Q_OBJECT
public:
    static constexpr int orderPageSize = 20;
    static constexpr int nicknameMaxLength = 20; // UTF-16 code units

    explicit ConsoleService(BackendClient* client = nullptr, QObject* parent = nullptr);

    std::optional<QString> email() override;
    std::optional<QString> nickname() override;
    QCoro::Task<RecordList<Device>> listDevices() override;
    QCoro::Task<OrderPage> listOrders(int offset) override;
    QCoro::Task<QVariantMap> removeDevice(QVariant id) override;
    QCoro::Task<QVariantMap> changePassword(QString current, QString next) override;
    QCoro::Task<QVariantMap> changeEmail(QString newEmail) override;
    QCoro::Task<QVariantMap> updateNickname(QString name) override;
    QCoro::Task<> signOut() override;

private:
    // The signed-in user's rows of a table, or why they could not be read.
    struct OwnRows {
        std::optional<QJsonArray> rows;
        QString reason;
        QString message;
        QString userId;
    };
    // select "*" filtered by the user's id; `arrange` adds order, offset and limit.
    QCoro::Task<OwnRows> readOwnRows(QString table, std::function<void(TableQuery&)> arrange);
    // PUT /user with `attributes`; {"ok": true} or the refusal's text.
    QCoro::Task<QVariantMap> updateUser(QJsonObject attributes);

    BackendLookup m_backend;
};
