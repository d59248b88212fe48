target_sources(tolvarin_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/endpoint_resolver.h ${CMAKE_CURRENT_LIST_DIR}/endpoint_resolver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/endpoint_list.h ${CMAKE_CURRENT_LIST_DIR}/endpoint_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notification_service.h ${CMAKE_CURRENT_LIST_DIR}/notification_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tunnel_notices.h ${CMAKE_CURRENT_LIST_DIR}/tunnel_notices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_ender.h ${CMAKE_CURRENT_LIST_DIR}/session_ender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backend_lookup.h
  ${CMAKE_CURRENT_LIST_DIR}/backend_error_text.h ${CMAKE_CURRENT_LIST_DIR}/backend_error_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/auth_service.h ${CMAKE_CURRENT_LIST_DIR}/auth_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/subscription_service.h ${CMAKE_CURRENT_LIST_DIR}/subscription_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/console_service.h ${CMAKE_CURRENT_LIST_DIR}/console_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_updater.h ${CMAKE_CURRENT_LIST_DIR}/app_updater.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_settings.h ${CMAKE_CURRENT_LIST_DIR}/desktop_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_identity.h ${CMAKE_CURRENT_LIST_DIR}/device_identity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/server_catalog_service.h ${CMAKE_CURRENT_LIST_DIR}/server_catalog_service.cpp
)
include(${CMAKE_CURRENT_LIST_DIR}/backend/sources.cmake)
target_sources(tolvarin_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/registration_outcome.h ${CMAKE_CURRENT_LIST_DIR}/registration_outcome.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_service.h ${CMAKE_CURRENT_LIST_DIR}/config_service.cpp
)
