#pragma once

#include "control_plane_options.h"
#include "http_message.h"
#include "server_clock.h"
#include "store.h"

namespace controlplane {

// What the download site publishes: the endpoint list, the health answers, the version
// manifest with its release file, and proxy subscription links.
class SitePages {
public:
    SitePages(Store& store, const ServerClock& clock, const ControlPlaneOptions& options);

    bool loadRelease(QString& error);
    void setPublicOrigin(const QString& origin) { m_publicOrigin = origin; }

    HttpResponse endpoints() const;
    HttpResponse health() const;
    HttpResponse versionManifest() const;
    HttpResponse release(const QString& name) const;
    HttpResponse proxySubscription(const QString& token);

private:
    Store& m_store;
    const ServerClock& m_clock;
    const ControlPlaneOptions& m_options;
    QString m_publicOrigin;
    QByteArray m_releaseBytes;
    QString m_releaseName;
};

} // namespace controlplane
