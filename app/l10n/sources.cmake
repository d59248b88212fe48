target_sources(tolvarin_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/app_localizations.h ${CMAKE_CURRENT_LIST_DIR}/app_localizations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/country_keys.h ${CMAKE_CURRENT_LIST_DIR}/country_keys.cpp
)
# The QML type registration includes the singleton's header by its bare name.
target_include_directories(tolvarin_app PRIVATE ${CMAKE_CURRENT_LIST_DIR})
# The text table, compiled in as :/l10n/texts.json.
qt_add_resources(tolvarin_app tolvarin_texts
  PREFIX /l10n
  BASE ${CMAKE_CURRENT_LIST_DIR}
  FILES ${CMAKE_CURRENT_LIST_DIR}/texts.json
)
