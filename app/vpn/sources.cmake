target_sources(tolvarin_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/selected_server.h ${CMAKE_CURRENT_LIST_DIR}/selected_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vpn_connection.h ${CMAKE_CURRENT_LIST_DIR}/vpn_connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vpn_reconnect_policy.h ${CMAKE_CURRENT_LIST_DIR}/vpn_reconnect_policy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vpn_service.h ${CMAKE_CURRENT_LIST_DIR}/vpn_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_failure.h ${CMAKE_CURRENT_LIST_DIR}/config_failure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile_issuer.h
  ${CMAKE_CURRENT_LIST_DIR}/traffic_rates.h ${CMAKE_CURRENT_LIST_DIR}/traffic_rates.cpp
)
include(${CMAKE_CURRENT_LIST_DIR}/engine/sources.cmake)
