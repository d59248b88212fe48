/*
 * Writes UTF-8 lines, diagnostics to standard error and announcements to standard output, and
 * keeps one process-wide quiet flag. Neither writer checks that flag, so a caller that honours it
 * must ask quiet() first.
 */
#include "console.h"

#include <cstdio>

using namespace Qt::StringLiterals;

namespace controlplane::console {

namespace {
bool quietMode = false;
}

void line(const QString& text)
{
    const QByteArray bytes = (u"controlplane: "_s + text + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void announce(const QString& text)
{
    const QByteArray bytes = (text + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void setQuiet(bool quiet)
{
    quietMode = quiet;
}
bool quiet()
{
    return quietMode;
}

} // namespace controlplane::console
