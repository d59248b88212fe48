target_sources(tolvarin_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/endpoint_resolver.h ${CMAKE_CURRENT_LIST_DIR}/endpoint_resolver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notification_service.h ${CMAKE_CURRENT_LIST_DIR}/notification_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_identity.h ${CMAKE_CURRENT_LIST_DIR}/device_identity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/server_catalog_service.h ${CMAKE_CURRENT_LIST_DIR}/server_catalog_service.cpp
)
include(${CMAKE_CURRENT_LIST_DIR}/backend/sources.cmake)
target_sources(tolvarin_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/config_failure.h ${CMAKE_CURRENT_LIST_DIR}/config_failure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registration_outcome.h ${CMAKE_CURRENT_LIST_DIR}/registration_outcome.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_service.h ${CMAKE_CURRENT_LIST_DIR}/config_service.cpp
)
