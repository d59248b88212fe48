/*
 * Turns the exception that ended a launched task into a log line.
 */
#include "launch.h"

#include "diagnostics.h"

using namespace Qt::StringLiterals;

void launch_detail::logUncaught(const char* what)
{
    logLine(u"launch"_s, u"a task ended with an uncaught exception"_s, QString::fromUtf8(what));
}
