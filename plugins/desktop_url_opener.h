/*
 * Declares the UrlOpener that goes through the desktop's own handlers.
 */
#pragma once

#include "platform/url_opener.h"

class DesktopUrlOpener final : public UrlOpener {
public:
    bool openExternal(const QUrl& url) override;
};
