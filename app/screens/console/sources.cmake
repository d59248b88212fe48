# The account console: the shell and its shared pieces, the sections in sections/.
set(_console ${CMAKE_CURRENT_LIST_DIR})
target_sources(tolvarin_app PRIVATE
  ${_console}/console_section.h ${_console}/console_section.cpp
  ${_console}/console_theme.h ${_console}/console_theme.cpp
  ${_console}/section_controller.h ${_console}/section_controller.cpp
  ${_console}/console_shell.h ${_console}/console_shell.cpp
  ${_console}/sections/overview_section.h ${_console}/sections/overview_section.cpp
  ${_console}/sections/plans_section.h ${_console}/sections/plans_section.cpp
  ${_console}/sections/orders_section.h ${_console}/sections/orders_section.cpp
  ${_console}/sections/devices_section.h ${_console}/sections/devices_section.cpp
  ${_console}/sections/account_section.h ${_console}/sections/account_section.cpp
)
target_include_directories(tolvarin_app PRIVATE ${_console} ${_console}/sections)

set_source_files_properties(${_console}/ConsoleTheme.qml PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
qt_target_qml_sources(tolvarin_app
  QML_FILES
    screens/console/ConsoleTheme.qml
    screens/console/ConsoleShell.qml
    screens/console/ConsoleCard.qml
    screens/console/ConsoleButton.qml
    screens/console/ConsoleIconButton.qml
    screens/console/ConsoleField.qml
    screens/console/ConsolePill.qml
    screens/console/ConsoleEmpty.qml
    screens/console/ConsoleLoading.qml
    screens/console/ConsoleNotice.qml
    screens/console/ConsoleDialog.qml
    screens/console/ConsoleInput.qml
    screens/console/NavTile.qml
    screens/console/NavTileList.qml
    screens/console/sections/OverviewSection.qml
    screens/console/sections/ActionTile.qml
    screens/console/sections/PlansSection.qml
    screens/console/sections/PlanSpecLine.qml
    screens/console/sections/OrdersSection.qml
    screens/console/sections/OrderTableRow.qml
    screens/console/sections/OrderCell.qml
    screens/console/sections/DevicesSection.qml
    screens/console/sections/AccountSection.qml
  RESOURCES
    icons/dashboard_outlined.svg icons/devices_outlined.svg icons/workspace_premium_outlined.svg
    icons/receipt_outlined.svg icons/person_outlined.svg icons/logout_outlined.svg icons/menu_outlined.svg
    icons/verified_user_outlined.svg icons/error_outlined.svg icons/info_outlined.svg
    icons/arrow_forward_outlined.svg icons/autorenew_outlined.svg icons/chevron_right_outlined.svg
    icons/chevron_left_outlined.svg icons/cloud_off_outlined.svg icons/devices_other_outlined.svg
    icons/phone_iphone_outlined.svg icons/phone_android_outlined.svg icons/laptop_mac_outlined.svg
    icons/laptop_windows_outlined.svg icons/laptop_outlined.svg icons/delete_outlined.svg
    icons/schedule_outlined.svg icons/check_circle_outlined.svg icons/undo_outlined.svg
    icons/block_outlined.svg icons/help_outlined.svg icons/close_outlined.svg
)
