#pragma once

#include "services/backend/backend_error.h"

#include <QString>

class AppLocalizations;

// What the user reads of a backend refusal: the catalogue's text for its error code, else for
// its kind, else a generic text, in the language of `texts`. The service's own words are
// English and unvetted, so they go to the log (under `component`) and never to the screen.
QString backendErrorText(const BackendError& error, const AppLocalizations& texts, const QString& component);
