target_sources(tolvarin_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/vpn_server_model.h ${CMAKE_CURRENT_LIST_DIR}/vpn_server_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plan_values.h ${CMAKE_CURRENT_LIST_DIR}/plan_values.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wire_values.h ${CMAKE_CURRENT_LIST_DIR}/wire_values.cpp
  ${CMAKE_CURRENT_LIST_DIR}/records.h ${CMAKE_CURRENT_LIST_DIR}/records.cpp
)
