/*
 * Writes the log line for exceptions that escape launched tasks.
 */
#include "launch.h"

#include "diagnostics.h"

void launch_detail::logUncaught(const char* what)
{
    logLine(QStringLiteral("launch"), QStringLiteral("a task ended with an uncaught exception"),
            QString::fromUtf8(what));
}
