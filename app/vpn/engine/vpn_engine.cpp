#include "vpn/engine/vpn_engine.h"

VpnProfile::VpnProfile(QString name)
    : name(std::move(name))
{
}

VpnProfile::~VpnProfile() = default;

OpenVpnProfile::OpenVpnProfile(QString name, QString configText, std::optional<QString> username,
                               std::optional<QString> password)
    : VpnProfile(std::move(name))
    , configText(std::move(configText))
    , username(std::move(username))
    , password(std::move(password))
{
}

QString OpenVpnProfile::kindName() const
{
    return QStringLiteral("OpenVpnProfile");
}

UnsupportedProfileException::UnsupportedProfileException(QString engineDescription, QString profileKind)
    : m_text(engineDescription + QStringLiteral(" cannot connect a ") + profileKind +
             QStringLiteral(". Check which engine this build selected."))
    , m_utf8(m_text.toUtf8())
{
}
