#include "vpn/engine/openvpn_config.h"

#include "vpn/engine/vpn_engine.h"

using namespace Qt::StringLiterals;

namespace {
constexpr int maxConfigNameLength = 80;

bool isNameCharacter(char32_t c)
{
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'.' || c == U'_' ||
           c == U'-';
}

} // namespace

QString configNameFor(const OpenVpnProfile& profile)
{
    return configNameFor(profile.name);
}

QString configNameFor(const QString& profileName)
{
    QString name;
    const QList<uint> codePoints = (u"tolvarin-"_s + profileName).toUcs4();
    for (const uint c : codePoints) {
        if (isNameCharacter(char32_t(c)))
            name.append(QChar(char16_t(c)));
        else
            name.append(u'_');
    }
    if (name.size() > maxConfigNameLength)
        name.truncate(maxConfigNameLength);
    return name;
}

QString buildAuthFile(const QString& username, const QString& password)
{
    return username + u'\n' + password + u'\n';
}

QString buildConfigFile(const QString& authFilePath, const QString& configText)
{
    QStringList lines = configText.split(u'\n');
    lines.removeIf([](const QString& line) { return line.trimmed() == u"auth-user-pass"_s; });
    QString text = lines.join(u'\n');
    if (!text.endsWith(u'\n'))
        text.append(u'\n');
    QString path = authFilePath;
    path.replace(u'\\', u'/');
    return text + u"auth-user-pass \""_s + path + u"\"\n"_s;
}
