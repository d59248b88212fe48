/*
 * Hands the address to QDesktopServices and returns its result unchanged.
 */
#include "desktop_url_opener.h"

#include <QDesktopServices>

bool DesktopUrlOpener::openExternal(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}
