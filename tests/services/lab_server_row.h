#pragma once

#include <QJsonObject>
#include <QString>

// A catalogue row for the control plane's /__test/servers: a free OpenVPN server at
// 127.0.0.1:1194, where the real-tunnel lab listens.
inline QJsonObject labServerRow(const QString& id)
{
    using namespace Qt::StringLiterals;
    return {{u"id"_s, id},
            {u"name"_s, u"Lab"_s},
            {u"country"_s, u"Hong Kong"_s},
            {u"country_code"_s, u"HK"_s},
            {u"protocol"_s, u"openvpn"_s},
            {u"status"_s, u"online"_s},
            {u"is_premium"_s, false},
            {u"host"_s, u"127.0.0.1"_s},
            {u"port"_s, 1194},
            {u"transport"_s, u"udp"_s}};
}
