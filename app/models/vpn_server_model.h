#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

class AppLocalizations;

// One server of the catalogue, as the screens show it.
struct VpnServerModel {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString countryKey MEMBER countryKey CONSTANT)
    Q_PROPERTY(QString flag MEMBER flag CONSTANT)
    Q_PROPERTY(bool isPremium MEMBER isPremium CONSTANT)

public:
    QString id;         // the row's "id" as text
    QString name;       // "country", else "name", else empty
    QString countryKey; // text key of the country, or empty
    QString flag;       // two regional-indicator symbols, or empty
    bool isPremium = false;

    static VpnServerModel fromRow(const QJsonObject& row);
    // Two letters A-Z (either case) give their regional-indicator pair; anything else, empty.
    static QString flagForCode(const QString& code);
    // The catalogue's text key of a country code (either case); empty for codes without one.
    static QString countryKeyForCode(const QString& code);

    // The country name in the texts' language when the key is known, else `name`.
    QString localizedCountry(const AppLocalizations& texts) const;

    friend bool operator==(const VpnServerModel&, const VpnServerModel&) = default;
};

Q_DECLARE_METATYPE(VpnServerModel)
