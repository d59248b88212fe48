target_sources(tolvarin_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/backend_client.h ${CMAKE_CURRENT_LIST_DIR}/backend_client.cpp
)
