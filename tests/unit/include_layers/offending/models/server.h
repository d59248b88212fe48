#pragma once

#include "l10n/texts.h"
