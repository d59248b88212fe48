#pragma once

#include "vpn/engine/stage.h"
