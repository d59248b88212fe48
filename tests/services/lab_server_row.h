#pragma once

#include <QJsonObject>
#include <QString>

// A catalogue row for the control plane's /__test/servers: a free OpenVPN server at `host`:1194,
// the port the real-tunnel lab's server listens on.
inline QJsonObject labServerRow(const QString& id, const QString& host)
{
    using namespace Qt::StringLiterals;
    return {{u"id"_s, id},
            {u"name"_s, u"Lab"_s},
            {u"country"_s, u"Hong Kong"_s},
            {u"country_code"_s, u"HK"_s},
            {u"protocol"_s, u"openvpn"_s},
            {u"status"_s, u"online"_s},
            {u"is_premium"_s, false},
            {u"host"_s, host},
            {u"port"_s, 1194},
            {u"transport"_s, u"udp"_s}};
}
