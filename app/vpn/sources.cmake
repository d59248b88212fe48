target_sources(tolvarin_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/selected_server.h ${CMAKE_CURRENT_LIST_DIR}/selected_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vpn_connection.h ${CMAKE_CURRENT_LIST_DIR}/vpn_connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tunnel_notices.h ${CMAKE_CURRENT_LIST_DIR}/tunnel_notices.cpp
)
