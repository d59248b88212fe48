# Build settings compiled into build_settings.h. The release defaults are placeholders:
# an operator sets the real values at configure time (see README).
set(TOLVARIN_DOWNLOAD_ORIGIN "https://download.tolvarin.invalid" CACHE STRING "Download site origin (published endpoint list, version manifest, recovery page)")
set(TOLVARIN_FALLBACK_ORIGIN "https://api.tolvarin.invalid" CACHE STRING "Fallback control-plane origin (bare origin, no path)")
set(TOLVARIN_PUBLIC_API_KEY "public-api-key.invalid" CACHE STRING "Public API key of the hosted backend (an HS256 JWT with role anon)")
set(TOLVARIN_PROXY_ORIGIN "https://proxy.tolvarin.invalid" CACHE STRING "Origin of the proxy subscription server")
set(TOLVARIN_OPENVPN_SEARCH_LIST "/usr/sbin/openvpn;/usr/local/sbin/openvpn;/usr/bin/openvpn" CACHE STRING "Where the Linux engine looks for openvpn, in order")
set(TOLVARIN_HELPER_PATH "/usr/libexec/tolvarin-vpn/tolvarin-vpn-helper" CACHE STRING "Where the package installs the root helper, as pkexec and the polkit actions name it")
set(TOLVARIN_RUN_BASE "/run/tolvarin-vpn" CACHE STRING "Root-owned parent of every user's run directory (Linux)")
# What the DNS hook runs; a test build names stand-ins in a root-only folder its tests fill.
set(TOLVARIN_RESOLVED_RUNNING_PATH "/run/systemd/resolve/io.systemd.Resolve" CACHE STRING "Exists while systemd-resolved runs (Linux DNS hook)")
set(TOLVARIN_RESOLVECTL_PATH "/usr/bin/resolvectl" CACHE STRING "systemd-resolved's resolvectl (Linux DNS hook)")
set(TOLVARIN_RESOLVCONF_PATH "/sbin/resolvconf" CACHE STRING "resolvconf, used when systemd-resolved does not run (Linux DNS hook)")
option(TOLVARIN_DNS_HOOK_AS_BUILT "The helper gives OpenVPN the DNS hook of the build tree, not the installed one (tests)" OFF)
set(TOLVARIN_DEMO_PORT "8787" CACHE STRING "Loopback port of the local control plane used by the demo")

list(JOIN TOLVARIN_OPENVPN_SEARCH_LIST "\"), QStringLiteral(\"" TOLVARIN_OPENVPN_SEARCH_ITEMS)
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
