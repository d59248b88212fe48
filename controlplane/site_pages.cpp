/*
 * Builds the download site's answers from release bytes held in memory, the configured options and
 * the proxy_subscriptions table. loadRelease() has to succeed before versionManifest() and
 * release() are used, because both work from the name and bytes it stores. The public origin has
 * to be set as well: endpoints() and versionManifest() fall back to it when the options name no
 * address.
 */
#include "site_pages.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace controlplane {

SitePages::SitePages(Store& store, const ServerClock& clock, const ControlPlaneOptions& options)
    : m_store(store)
    , m_clock(clock)
    , m_options(options)
{
}

bool SitePages::loadRelease(QString& error)
{
    // Without a configured file, one line of text stands in for the installer, so manifest and
    // download still describe the same bytes. Version 1.2.0 gives the name
    // tolvarin-setup-1.2.0.exe.
    if (m_options.releaseFile.isEmpty()) {
        m_releaseBytes = "tolvarin demo installer "_ba + m_options.releaseVersion.toUtf8() + '\n';
        m_releaseName = u"tolvarin-setup-%1.exe"_s.arg(m_options.releaseVersion);
        return true;
    }
    QFile file(m_options.releaseFile);
    if (!file.open(QIODevice::ReadOnly)) {
        error = u"cannot read the release file %1: %2"_s.arg(m_options.releaseFile, file.errorString());
        return false;
    }
    // Read once and kept: a later change on disk has no effect until loadRelease() runs again, so
    // the manifest's hash keeps matching what release() sends.
    m_releaseBytes = file.readAll();
    m_releaseName = QFileInfo(m_options.releaseFile).fileName();
    return true;
}

HttpResponse SitePages::endpoints() const
{
    QJsonArray list;
    const QStringList urls =
        m_options.publishedEndpoints.isEmpty() ? QStringList{m_publicOrigin + u"/api"_s} : m_options.publishedEndpoints;
    for (const QString& url : urls)
        list.append(QJsonObject{{u"url"_s, url}});
    return HttpResponse::json(200, QJsonObject{{u"endpoints"_s, list}});
}

HttpResponse SitePages::health() const
{
    return HttpResponse::json(200, QJsonObject{{u"status"_s, u"ok"_s}, {u"time"_s, m_clock.nowText()}});
}

HttpResponse SitePages::versionManifest() const
{
    // Hash and size below come from the loaded bytes even when releaseUrl points elsewhere, so the
    // file behind that address must be identical to the one loaded here.
    const QString url =
        m_options.releaseUrl.isEmpty() ? m_publicOrigin + u"/releases/"_s + m_releaseName : m_options.releaseUrl;
    const QJsonObject windows{
        {u"version"_s, m_options.releaseVersion},
        {u"url"_s, url},
        {u"sha256"_s,
         QString::fromLatin1(QCryptographicHash::hash(m_releaseBytes, QCryptographicHash::Sha256).toHex())},
        {u"bytes"_s, m_releaseBytes.size()},
    };
    return HttpResponse::json(200, QJsonObject{{u"windows"_s, windows}});
}

HttpResponse SitePages::release(const QString& name) const
{
    // The name is compared exactly and no path is built from it, so the loaded release is the one
    // file this can return.
    if (name != m_releaseName)
        return HttpResponse::json(404, QJsonObject{{u"message"_s, u"Not found"_s}});
    HttpResponse response;
    response.contentType = "application/octet-stream";
    response.body = m_releaseBytes;
    response.withHeader("Content-Disposition", "attachment; filename=\"" + m_releaseName.toUtf8() + '"');
    return response;
}

HttpResponse SitePages::proxySubscription(const QString& token)
{
    const SqlResult found =
        m_store.run(u"SELECT * FROM proxy_subscriptions WHERE token = :token"_s, {{u":token"_s, token}});
    HttpResponse response;
    response.contentType = "text/plain; charset=utf-8";
    // A failed query gets the same 404 as an unknown token.
    if (token.isEmpty() || !found.ok || found.empty()) {
        response.status = 404;
        response.body = "unknown subscription\n";
        return response;
    }
    const QVariantMap row = found.first();
    const QString expires = row.value(u"expires_at"_s).toString();
    // The text comparison follows time order as long as stored value and nowText() share one
    // fixed-width format. An expiry equal to now counts as expired; an empty one means no end.
    if (row.value(u"enabled"_s).toInt() == 0 || (!expires.isEmpty() && expires <= m_clock.nowText())) {
        response.status = 403;
        response.body = "subscription disabled or expired\n";
        return response;
    }
    // A node list in the base64 form proxy clients import; the nodes are placeholders.
    const QByteArray nodes = "# tolvarin proxy subscription\n"
                             "hk-01.proxy.tolvarin.invalid:443\n"
                             "jp-01.proxy.tolvarin.invalid:443\n";
    response.body = nodes.toBase64();
    // Usage is reported as download alone. A NULL bytes_limit becomes total=0, and a missing
    // expiry becomes expire=0.
    response.withHeader("Subscription-Userinfo",
                        u"upload=0; download=%1; total=%2; expire=%3"_s.arg(row.value(u"bytes_used"_s).toLongLong())
                            .arg(row.value(u"bytes_limit"_s).toLongLong())
                            .arg(expires.isEmpty() ? 0 : ServerClock::parse(expires).toSecsSinceEpoch())
                            .toLatin1());
    return response;
}

} // namespace controlplane
