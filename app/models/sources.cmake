target_sources(tolvarin_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/vpn_server_model.h ${CMAKE_CURRENT_LIST_DIR}/vpn_server_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plan_values.h ${CMAKE_CURRENT_LIST_DIR}/plan_values.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wire_values.h ${CMAKE_CURRENT_LIST_DIR}/wire_values.cpp
  ${CMAKE_CURRENT_LIST_DIR}/records.h ${CMAKE_CURRENT_LIST_DIR}/records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/row_list_model.h ${CMAKE_CURRENT_LIST_DIR}/row_list_model.cpp
)
# The QML type registration includes the list model's header by its bare name.
target_include_directories(tolvarin_app PRIVATE ${CMAKE_CURRENT_LIST_DIR})
