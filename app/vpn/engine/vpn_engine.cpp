/*
 * Builds the profile objects that carry a configuration to an engine, and the exception for a kind
 * of profile the engine cannot run.
 */
#include "vpn/engine/vpn_engine.h"

using namespace Qt::StringLiterals;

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
    return u"OpenVpnProfile"_s;
}

// The UTF-8 copy is a member because what() hands out a pointer into it, which must live as long
// as the exception.
UnsupportedProfileException::UnsupportedProfileException(QString engineDescription, QString profileKind)
    : m_text(engineDescription + u" cannot connect a "_s + profileKind + u". Check which engine this build selected."_s)
    , m_utf8(m_text.toUtf8())
{
}
