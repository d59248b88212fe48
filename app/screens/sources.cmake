# The screens: the foundation they share, one controller beside one view per screen, and the
# QML pieces of the root (app/qml) with the icons.
set(_screens ${CMAKE_CURRENT_LIST_DIR})
target_sources(tolvarin_app PRIVATE
  ${_screens}/foundation/navigator.h ${_screens}/foundation/navigator.cpp
  ${_screens}/foundation/message_queue.h ${_screens}/foundation/message_queue.cpp
  ${_screens}/foundation/toolkit_translations.h ${_screens}/foundation/toolkit_translations.cpp
  ${_screens}/foundation/keyboard_activation.h ${_screens}/foundation/keyboard_activation.cpp
  ${_screens}/foundation/my_app.h ${_screens}/foundation/my_app.cpp
  ${_screens}/foundation/screen_controller.h ${_screens}/foundation/screen_controller.cpp
  ${_screens}/foundation/icon_provider.h ${_screens}/foundation/icon_provider.cpp
  ${_screens}/foundation/scene_renderer.h ${_screens}/foundation/scene_renderer.cpp
  ${_screens}/splash/splash_screen.h ${_screens}/splash/splash_screen.cpp
  ${_screens}/welcome/welcome_screen.h ${_screens}/welcome/welcome_screen.cpp
  ${_screens}/login/login_screen.h ${_screens}/login/login_screen.cpp
  ${_screens}/register/plan_list_model.h ${_screens}/register/plan_list_model.cpp
  ${_screens}/register/register_screen.h ${_screens}/register/register_screen.cpp
  ${_screens}/connect/connect_screen.h ${_screens}/connect/connect_screen.cpp
  ${_screens}/connect/server_picker.h ${_screens}/connect/server_picker.cpp
  ${_screens}/connect/account_banner.h ${_screens}/connect/account_banner.cpp
  ${_screens}/connect/update_card.h ${_screens}/connect/update_card.cpp
  ${_screens}/subscribe/subscribe_screen.h ${_screens}/subscribe/subscribe_screen.cpp
  ${_screens}/proxy/proxy_subscription_screen.h ${_screens}/proxy/proxy_subscription_screen.cpp
  ${_screens}/settings/settings_screen.h ${_screens}/settings/settings_screen.cpp
)
# The QML type registration includes each controller's header by its bare name.
target_include_directories(tolvarin_app PRIVATE
  ${_screens} ${_screens}/foundation ${_screens}/splash ${_screens}/welcome ${_screens}/login
  ${_screens}/register ${_screens}/connect
  ${_screens}/subscribe ${_screens}/proxy ${_screens}/settings)

set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/qml/Theme.qml PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
qt_target_qml_sources(tolvarin_app
  QML_FILES
    qml/Theme.qml
    qml/AppIcon.qml
    qml/Backdrop.qml
    qml/Logo.qml
    qml/LanguageToggle.qml
    qml/FilledField.qml
    qml/PrimaryButton.qml
    qml/OutlinedButton.qml
    qml/Spinner.qml
    qml/LinkText.qml
    qml/OnboardingPage.qml
    qml/PageText.qml
    qml/MessageBar.qml
    qml/FocusIndicator.qml
    qml/FocusReturn.qml
    qml/BackArrow.qml
    qml/RetryView.qml
    screens/splash/SplashScreen.qml
    screens/welcome/WelcomeScreen.qml
    screens/login/LoginScreen.qml
    screens/register/RegisterScreen.qml
    screens/register/StepProgressBar.qml
    screens/register/PlanTile.qml
    screens/register/ShimmerBox.qml
    screens/register/ConfirmEmailView.qml
    screens/connect/ConnectScreen.qml
    screens/subscribe/SubscribeScreen.qml
    screens/subscribe/PlanCard.qml
    screens/subscribe/CurrentSubscriptionBanner.qml
    screens/proxy/ProxySubscriptionScreen.qml
    screens/proxy/ProxyNote.qml
    screens/proxy/QuietCard.qml
    screens/settings/SettingsScreen.qml
    screens/connect/PowerButton.qml
    screens/connect/ExpiryBanner.qml
    screens/connect/UpdateCard.qml
    screens/connect/ServerSheet.qml
    screens/connect/SideMenu.qml
  RESOURCES
    icons/mail.svg icons/lock.svg icons/visibility.svg icons/visibility_off.svg icons/language.svg
    icons/person.svg icons/arrow_back.svg icons/check.svg icons/wifi_off.svg icons/refresh.svg
    icons/mark_email_unread.svg
    icons/info.svg icons/check_circle.svg icons/content_copy.svg
    icons/menu.svg icons/power_settings_new.svg icons/expand_more.svg icons/arrow_downward.svg
    icons/arrow_upward.svg icons/timer.svg icons/shield.svg icons/speed.svg icons/cloud_off.svg
    icons/schedule.svg icons/hourglass_empty.svg icons/system_update.svg icons/settings.svg
    icons/help.svg icons/share.svg icons/logout.svg icons/workspace_premium.svg icons/rocket_launch.svg
)
include(${_screens}/console/sources.cmake)
