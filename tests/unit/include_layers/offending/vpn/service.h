#pragma once

#include "vpn/engine/tunnel.h"
