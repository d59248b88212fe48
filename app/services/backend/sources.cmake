target_sources(tolvarin_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/backend_options.h
  ${CMAKE_CURRENT_LIST_DIR}/backend_error.h ${CMAKE_CURRENT_LIST_DIR}/backend_error.cpp
  ${CMAKE_CURRENT_LIST_DIR}/table_query.h ${CMAKE_CURRENT_LIST_DIR}/table_query.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pkce.h ${CMAKE_CURRENT_LIST_DIR}/pkce.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backend_session.h ${CMAKE_CURRENT_LIST_DIR}/backend_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_store.h ${CMAKE_CURRENT_LIST_DIR}/session_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_keeper.h ${CMAKE_CURRENT_LIST_DIR}/session_keeper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backend_requester.h ${CMAKE_CURRENT_LIST_DIR}/backend_requester.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backend_client.h ${CMAKE_CURRENT_LIST_DIR}/backend_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backend_auth.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backend_data.cpp
)
