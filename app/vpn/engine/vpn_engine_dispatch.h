#pragma once

#include "vpn/engine/vpn_engine.h"

#include <memory>

// The engine of the platform this build is for.
std::unique_ptr<VpnEngine> createVpnEngine();
