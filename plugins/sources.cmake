# Plug-ins that talk to desktop services (D-Bus notifications, keyring, reachability).
target_sources(tolvarin_plugins PRIVATE
)
