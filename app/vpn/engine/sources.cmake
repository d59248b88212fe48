target_sources(tolvarin_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/vpn_types.h ${CMAKE_CURRENT_LIST_DIR}/vpn_types.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vpn_engine.h ${CMAKE_CURRENT_LIST_DIR}/vpn_engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/openvpn_config.h ${CMAKE_CURRENT_LIST_DIR}/openvpn_config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/openvpn_log.h ${CMAKE_CURRENT_LIST_DIR}/openvpn_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/openvpn_status.h ${CMAKE_CURRENT_LIST_DIR}/openvpn_status.cpp
  ${CMAKE_CURRENT_LIST_DIR}/openvpn_install.h ${CMAKE_CURRENT_LIST_DIR}/openvpn_install.cpp
  ${CMAKE_CURRENT_LIST_DIR}/openvpn_start.h ${CMAKE_CURRENT_LIST_DIR}/openvpn_start.cpp
  ${CMAKE_CURRENT_LIST_DIR}/openvpn_engine.h ${CMAKE_CURRENT_LIST_DIR}/openvpn_engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vpn_engine_macos.h ${CMAKE_CURRENT_LIST_DIR}/vpn_engine_macos.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vpn_engine_linux.h ${CMAKE_CURRENT_LIST_DIR}/vpn_engine_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vpn_engine_dispatch.h ${CMAKE_CURRENT_LIST_DIR}/vpn_engine_dispatch.cpp
)
include(${CMAKE_CURRENT_LIST_DIR}/openvpn_directives.cmake)
