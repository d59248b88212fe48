#pragma once

#include <QUrl>

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Opens the URL in the system browser; false when nothing could open it.
    virtual bool openExternal(const QUrl& url) = 0;
};
