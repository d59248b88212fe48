#pragma once

#include "utilities/waiters.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <exception>
#include <optional>
#include <stdexcept>

// The identity sent with device registration, profile requests and sign-up.
struct DeviceIdentity {
    QString deviceId;
    QString name;
    QString type;
    QString source; // how deviceId was obtained
    // "DeviceIdentity(<type>, source=<source>, id=<short id>)"
    QString toString() const;
};

// What the services need of the device identity; tests replace it with a fake.
class DeviceIdentityResolver {
public:
    virtual ~DeviceIdentityResolver() = default;
    // Completes with this device's identity; raises only for a host failure that is neither a
    // platform error nor a missing handler.
    virtual QCoro::Task<DeviceIdentity> resolve() = 0;
};

class SessionStore;

// A failure of the host channel that is neither a missing handler nor a platform error.
class DeviceIdentityError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The first 32 of the 64 lower-case hex digits of SHA-256 over the text's UTF-8 bytes.
QString hashDeviceId(const QString& text);
// A random version 4 UUID from the system's secure random source, lower-case.
QString generateUuidV4();
// The value of "IOPlatformUUID" in ioreg's output, trimmed; none when absent or empty.
std::optional<QString> parseIoregPlatformUuid(const QString& output);

// Derives this device's id once per run: from the host, else from the Mac's hardware UUID
// (hashed), else from an id kept in the secure store, else from a random id for this run. A
// new id is stored only when the store was read and holds none; a store that cannot be read
// gets a random id for this run and keeps what it has. Calls that start while a resolution is
// under way share it, so the store never receives two generated ids.
class DeviceIdentityProvider : public QObject, public DeviceIdentityResolver {
    Q_OBJECT
public:
    struct Options {
        QString name;      // "Mac" on macOS, "Linux" on Linux
        QString type;      // "macos", "linux"
        QString ioregPath; // by absolute path; empty: this machine has no ioreg
        // Where the id is kept when the secure store does not answer; empty means the
        // application's data directory.
        QString fallbackDirectory;

        static Options forThisMachine();
    };

    static inline const QString storageKey = QStringLiteral("tolvarin.device_id.v1");
    static inline const QString hostChannel = QStringLiteral("com.tolvarin.vpn/device_identity");

    explicit DeviceIdentityProvider(QObject* parent = nullptr);
    explicit DeviceIdentityProvider(Options options, QObject* parent = nullptr);
    ~DeviceIdentityProvider() override;

    QCoro::Task<DeviceIdentity> resolve() override;
    // Runs ioreg and reads the platform UUID; none on any failure.
    QCoro::Task<std::optional<QString>> ioMacHardwareUuid();

private:
    QCoro::Task<DeviceIdentity> _resolve();
    QString _displayName() const { return m_options.name; }
    DeviceIdentity identity(QString deviceId, QString source) const;

    Options m_options;
    SessionStore* m_store;
    std::optional<DeviceIdentity> m_identity;
    bool m_resolving = false;
    bool m_closing = false;
    std::exception_ptr m_failure; // of the resolution the waiters joined, while they wake
    Waiters m_waiting;
};
