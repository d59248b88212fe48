#pragma once

#include "screen_parts.h"
#include "services/issuer.h"
