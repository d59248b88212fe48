#pragma once

#include <QString>

// The family of the bundled CJK faces: the characters of the client's own texts only.
inline const QString bundledCjkFamily = QStringLiteral("Tolvarin Sans CJK");

// Registers the bundled faces and puts them right after the default family in the
// application's font, so our Chinese texts never open the system's full CJK faces and text
// from the network with other characters still falls back to the system's fonts. Call after
// the application object exists and before any window.
void installBundledFonts();
