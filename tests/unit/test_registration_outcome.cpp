// Reading the answer of "register_device".
#include "services/registration_outcome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

// QTest finds a column's type through the metatype system. The macro has to stand at global scope,
// outside the namespace below.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// Turns any JSON literal into a value. For "7" the first parse gives a document that is neither
// array nor object, so "[7]" is parsed and its first element returned.
QJsonValue json(const char* text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (document.isArray())
        return document.array();
    if (document.isObject())
        return document.object();
    // Scalars: wrap them, since QJsonDocument reads only arrays and objects.
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().first();
}
} // namespace

class TestRegistrationOutcome : public QObject {
    Q_OBJECT
private slots:
    // A failing row expects "failed" and no id whatever status was sent. The kind of failure and
    // its message are checked together through the text of toString().
    void answers_data()
    {
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<QString>("status");
        QTest::addColumn<std::optional<QString>>("registeredDeviceId");
        QTest::addColumn<QString>("failure"); // empty: none

        // A bare std::nullopt would have a type of its own and not match the column, so the rows
        // share this typed empty value.
        const std::optional<QString> none;
        QTest::newRow("empty list") << json("[]") << u"failed"_s << none
                                    << u"ConfigFailure(transient, Device registration returned nothing.)"_s;
        QTest::newRow("null") << json("null") << u"failed"_s << none
                              << u"ConfigFailure(transient, Device registration returned nothing.)"_s;
        QTest::newRow("a number") << json("7") << u"failed"_s << none
                                  << u"ConfigFailure(transient, Device registration returned nothing.)"_s;
        // Only the element at index 0 is looked at: the usable object behind "ok" must not be
        // searched for.
        QTest::newRow("first element not an object")
            << json(R"(["ok", {"status": "ok", "created_device_id": "d1"}])") << u"failed"_s << none
            << u"ConfigFailure(transient, Device registration returned nothing.)"_s;
        // The device_limit in the second row must not turn the success into a failure.
        QTest::newRow("list: first row counts")
            << json(R"([{"status": "ok", "created_device_id": "d1"}, {"status": "device_limit"}])") << u"ok"_s
            << std::optional(u"d1"_s) << QString();
        // An object without a list around it is read the same way, and the numeric id 42 becomes
        // the text "42".
        QTest::newRow("single object, numeric id")
            << json(R"({"status": "ok", "created_device_id": 42})") << u"ok"_s << std::optional(u"42"_s) << QString();
        // Success takes the status "ok" and an id. Without the id the answer is a transient
        // failure that quotes the status in brackets.
        QTest::newRow("ok without id") << json(R"({"status": "ok"})") << u"failed"_s << none
                                       << u"ConfigFailure(transient, Device registration failed (ok).)"_s;
        QTest::newRow("ok with null id") << json(R"([{"status": "ok", "created_device_id": null}])") << u"failed"_s
                                         << none << u"ConfigFailure(transient, Device registration failed (ok).)"_s;
        // An empty id counts as no id, like null and a missing key.
        QTest::newRow("ok with empty id") << json(R"([{"status": "ok", "created_device_id": ""}])") << u"failed"_s
                                          << none << u"ConfigFailure(transient, Device registration failed (ok).)"_s;
        // An id alone is not enough either. The brackets stay empty, as there is no status to
        // quote.
        QTest::newRow("no status") << json(R"([{"created_device_id": "d1"}])") << u"failed"_s << none
                                   << u"ConfigFailure(transient, Device registration failed ().)"_s;
        // From here on, known codes give a failure kind of their own and a message that does not
        // quote the code.
        QTest::newRow("not_authenticated")
            << json(R"([{"status": "not_authenticated", "created_device_id": null}])") << u"failed"_s << none
            << u"ConfigFailure(notAuthenticated, Please sign in again.)"_s;
        QTest::newRow("no_subscription") << json(R"([{"status": "no_subscription"}])") << u"failed"_s << none
                                         << u"ConfigFailure(noSubscription, This account has no active plan yet.)"_s;
        QTest::newRow("device_limit")
            << json(R"([{"status": "device_limit"}])") << u"failed"_s << none
            << u"ConfigFailure(deviceLimitReached, All device slots for this plan are in use.)"_s;
        // The code is "device_limit", although the failure kind is named deviceLimitReached. The
        // longer spelling is treated like an unknown code: transient, with the code quoted.
        QTest::newRow("device_limit_reached is not a registration code")
            << json(R"([{"status": "device_limit_reached"}])") << u"failed"_s << none
            << u"ConfigFailure(transient, Device registration failed (device_limit_reached).)"_s;
        QTest::newRow("device_conflict")
            << json(R"({"status": "device_conflict"})") << u"failed"_s << none
            << u"ConfigFailure(deviceConflict, This device is registered to another account.)"_s;
        QTest::newRow("invalid_request")
            << json(R"({"status": "invalid_request"})") << u"failed"_s << none
            << u"ConfigFailure(deviceUnidentified, This device could not be identified. Please contact support.)"_s;
    }
    void answers()
    {
        QFETCH(QJsonValue, answer);
        QFETCH(QString, status);
        QFETCH(std::optional<QString>, registeredDeviceId);
        QFETCH(QString, failure);
        const RegistrationOutcome outcome = parseRegistrationResponse(answer);
        QCOMPARE(outcome.status, status);
        QCOMPARE(outcome.registeredDeviceId, registeredDeviceId);
        // An empty string stands for no failure, matching the column.
        QCOMPARE(outcome.failure ? outcome.failure->toString() : QString(), failure);
        // Registration records no HTTP status.
        if (outcome.failure)
            QVERIFY(!outcome.failure->status());
    }
};

QTEST_GUILESS_MAIN(TestRegistrationOutcome)
#include "test_registration_outcome.moc"
