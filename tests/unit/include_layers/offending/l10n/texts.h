#pragma once

#include "models/server.h"
