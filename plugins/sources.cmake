# Plug-ins that talk to desktop and system services (D-Bus notifications, polkit, keyring,
# reachability).
target_sources(tolvarin_plugins PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/dbus_local_notifications.h ${CMAKE_CURRENT_LIST_DIR}/dbus_local_notifications.cpp
  ${CMAKE_CURRENT_LIST_DIR}/polkit_elevation_authority.h ${CMAKE_CURRENT_LIST_DIR}/polkit_elevation_authority.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keychain_secure_store.h ${CMAKE_CURRENT_LIST_DIR}/keychain_secure_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/network_reachability_monitor.h ${CMAKE_CURRENT_LIST_DIR}/network_reachability_monitor.cpp
)
