# The profile check on its own: the App links it and so does the root helper (helper/), which
# runs the same check again as root. One source, compiled once.
add_library(tolvarin_profile_check STATIC
  ${CMAKE_CURRENT_LIST_DIR}/openvpn_directives.h ${CMAKE_CURRENT_LIST_DIR}/openvpn_directives.cpp)
set_target_properties(tolvarin_profile_check PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(tolvarin_profile_check PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../..)
target_link_libraries(tolvarin_profile_check PUBLIC Qt6::Core)
tolvarin_warnings(tolvarin_profile_check)
target_link_libraries(tolvarin_app PUBLIC tolvarin_profile_check)
