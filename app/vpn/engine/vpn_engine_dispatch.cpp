/*
 * Picks the engine at compile time: MacOsVpnEngine on macOS, LinuxVpnEngine on every other
 * platform.
 */
#include "vpn/engine/vpn_engine_dispatch.h"

#include "vpn/engine/vpn_engine_linux.h"
#include "vpn/engine/vpn_engine_macos.h"

std::unique_ptr<VpnEngine> createVpnEngine()
{
#if defined(Q_OS_MACOS)
    return std::make_unique<MacOsVpnEngine>();
#else
    return std::make_unique<LinuxVpnEngine>();
#endif
}
