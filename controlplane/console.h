#pragma once

#include <QString>

namespace controlplane::console {

// Diagnostic lines go to standard error, so standard output carries only the "listening" line.
void line(const QString& text);
// The one line on standard output, flushed at once for whoever waits for it.
void announce(const QString& text);
void setQuiet(bool quiet);
bool quiet();

} // namespace controlplane::console
