#pragma once

#include "build_settings.h"
#include "models/server.h"
