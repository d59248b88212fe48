# Install layout, the macOS bundle and the Debian package (cpack -G DEB from the release preset).
# The program finds its library and QML module next to itself: bin/../lib/tolvarin.

# Icons: the SVG and the hicolor PNG sizes rendered from it.
set(TOLVARIN_ICON_NAME tolvarin-vpn)
set(TOLVARIN_ICON_SVG ${PROJECT_SOURCE_DIR}/packaging/${TOLVARIN_ICON_NAME}.svg)
set(TOLVARIN_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(TOLVARIN_ICON_DIR ${CMAKE_BINARY_DIR}/icons/hicolor)
qt_add_executable(tolvarin_render_icons ${PROJECT_SOURCE_DIR}/packaging/render_icons.cpp)
target_link_libraries(tolvarin_render_icons PRIVATE Qt6::Gui Qt6::Svg)
tolvarin_warnings(tolvarin_render_icons)
set(_pngs)
foreach(size IN LISTS TOLVARIN_ICON_SIZES)
  list(APPEND _pngs ${TOLVARIN_ICON_DIR}/${size}x${size}/apps/${TOLVARIN_ICON_NAME}.png)
endforeach()
add_custom_command(OUTPUT ${_pngs}
  COMMAND tolvarin_render_icons ${TOLVARIN_ICON_SVG} ${TOLVARIN_ICON_DIR} ${TOLVARIN_ICON_NAME} ${TOLVARIN_ICON_SIZES}
  DEPENDS tolvarin_render_icons ${TOLVARIN_ICON_SVG}
  COMMENT "Rendering the application icon")
add_custom_target(tolvarin_icons ALL DEPENDS ${_pngs})

# The bundle's property list: on Apple CMake fills it per bundle; elsewhere it is generated
# from the same template and values, so a test can check it.
set(MACOSX_BUNDLE_BUNDLE_NAME "澜栖VPN")
set(MACOSX_BUNDLE_EXECUTABLE_NAME tolvarin_vpn)
set(MACOSX_BUNDLE_GUI_IDENTIFIER io.tolvarin.vpn)
set(MACOSX_BUNDLE_ICON_FILE ${TOLVARIN_ICON_NAME}.icns)
set(MACOSX_BUNDLE_SHORT_VERSION_STRING ${PROJECT_VERSION})
set(MACOSX_BUNDLE_BUNDLE_VERSION ${PROJECT_VERSION})
if(NOT CMAKE_OSX_DEPLOYMENT_TARGET)
  set(CMAKE_OSX_DEPLOYMENT_TARGET 11.0)
endif()
set(TOLVARIN_INFO_PLIST ${CMAKE_BINARY_DIR}/macos/Info.plist)
configure_file(${PROJECT_SOURCE_DIR}/packaging/Info.plist.in ${TOLVARIN_INFO_PLIST})

if(APPLE)
  # Qt's deployment (macdeployqt) expects Contents/MacOS, Contents/Resources, Contents/Frameworks.
  set(_iconset ${CMAKE_BINARY_DIR}/icons/${TOLVARIN_ICON_NAME}.iconset)
  set(_icns ${CMAKE_BINARY_DIR}/icons/${TOLVARIN_ICON_NAME}.icns)
  add_custom_command(OUTPUT ${_icns}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_iconset}
    COMMAND ${CMAKE_COMMAND} -E copy ${TOLVARIN_ICON_DIR}/16x16/apps/${TOLVARIN_ICON_NAME}.png ${_iconset}/icon_16x16.png
    COMMAND ${CMAKE_COMMAND} -E copy ${TOLVARIN_ICON_DIR}/32x32/apps/${TOLVARIN_ICON_NAME}.png ${_iconset}/icon_16x16@2x.png
    COMMAND ${CMAKE_COMMAND} -E copy ${TOLVARIN_ICON_DIR}/32x32/apps/${TOLVARIN_ICON_NAME}.png ${_iconset}/icon_32x32.png
    COMMAND ${CMAKE_COMMAND} -E copy ${TOLVARIN_ICON_DIR}/64x64/apps/${TOLVARIN_ICON_NAME}.png ${_iconset}/icon_32x32@2x.png
    COMMAND ${CMAKE_COMMAND} -E copy ${TOLVARIN_ICON_DIR}/128x128/apps/${TOLVARIN_ICON_NAME}.png ${_iconset}/icon_128x128.png
    COMMAND ${CMAKE_COMMAND} -E copy ${TOLVARIN_ICON_DIR}/256x256/apps/${TOLVARIN_ICON_NAME}.png ${_iconset}/icon_128x128@2x.png
    COMMAND ${CMAKE_COMMAND} -E copy ${TOLVARIN_ICON_DIR}/256x256/apps/${TOLVARIN_ICON_NAME}.png ${_iconset}/icon_256x256.png
    COMMAND ${CMAKE_COMMAND} -E copy ${TOLVARIN_ICON_DIR}/512x512/apps/${TOLVARIN_ICON_NAME}.png ${_iconset}/icon_256x256@2x.png
    COMMAND ${CMAKE_COMMAND} -E copy ${TOLVARIN_ICON_DIR}/512x512/apps/${TOLVARIN_ICON_NAME}.png ${_iconset}/icon_512x512.png
    COMMAND iconutil -c icns -o ${_icns} ${_iconset}
    DEPENDS ${_pngs})
  target_sources(tolvarin_vpn PRIVATE ${_icns})
  set_source_files_properties(${_icns} PROPERTIES MACOSX_PACKAGE_LOCATION Resources)
  set_target_properties(tolvarin_vpn PROPERTIES
    MACOSX_BUNDLE TRUE
    MACOSX_BUNDLE_INFO_PLIST ${PROJECT_SOURCE_DIR}/packaging/Info.plist.in
    MACOSX_BUNDLE_BUNDLE_NAME "${MACOSX_BUNDLE_BUNDLE_NAME}"
    MACOSX_BUNDLE_GUI_IDENTIFIER ${MACOSX_BUNDLE_GUI_IDENTIFIER}
    MACOSX_BUNDLE_ICON_FILE ${MACOSX_BUNDLE_ICON_FILE}
    MACOSX_BUNDLE_SHORT_VERSION_STRING ${PROJECT_VERSION}
    MACOSX_BUNDLE_BUNDLE_VERSION ${PROJECT_VERSION})
  install(TARGETS tolvarin_vpn BUNDLE DESTINATION .)
  return()
endif()

# Linux: the program, its private library and the QML module under lib/tolvarin.
set_target_properties(tolvarin_vpn PROPERTIES INSTALL_RPATH "$ORIGIN/../${TOLVARIN_INSTALL_LIBDIR}")
set_target_properties(tolvarin_appplugin PROPERTIES INSTALL_RPATH "$ORIGIN/../..")
install(TARGETS tolvarin_vpn RUNTIME DESTINATION bin)
install(TARGETS tolvarin_app LIBRARY DESTINATION ${TOLVARIN_INSTALL_LIBDIR} NAMELINK_SKIP)
install(TARGETS tolvarin_appplugin LIBRARY DESTINATION ${TOLVARIN_INSTALL_QMLDIR}/Tolvarin)
install(FILES ${QT_QML_OUTPUT_DIRECTORY}/Tolvarin/qmldir ${QT_QML_OUTPUT_DIRECTORY}/Tolvarin/tolvarin_app.qmltypes
  DESTINATION ${TOLVARIN_INSTALL_QMLDIR}/Tolvarin)

string(TIMESTAMP TOLVARIN_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/${TOLVARIN_ICON_NAME}.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/packaging/${MACOSX_BUNDLE_GUI_IDENTIFIER}.metainfo.xml @ONLY)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${TOLVARIN_ICON_NAME}.desktop DESTINATION share/applications)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${MACOSX_BUNDLE_GUI_IDENTIFIER}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${TOLVARIN_ICON_SVG} DESTINATION share/icons/hicolor/scalable/apps)
install(DIRECTORY ${TOLVARIN_ICON_DIR}/ DESTINATION share/icons/hicolor)

# The root helper, root's 0755 at the path pkexec and the polkit actions name, its DNS hook beside
# it, and its actions.
configure_file(${PROJECT_SOURCE_DIR}/packaging/org.tolvarin.vpn.policy.in
  ${CMAKE_BINARY_DIR}/packaging/org.tolvarin.vpn.policy @ONLY)
get_filename_component(TOLVARIN_HELPER_DIR ${TOLVARIN_HELPER_PATH} DIRECTORY)
install(TARGETS tolvarin-vpn-helper tolvarin-vpn-dns-hook RUNTIME DESTINATION ${TOLVARIN_HELPER_DIR}
  PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(FILES ${CMAKE_BINARY_DIR}/packaging/org.tolvarin.vpn.policy DESTINATION share/polkit-1/actions)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvarin-vpn)
set(CPACK_PACKAGE_VENDOR Tolvarin)
set(CPACK_PACKAGE_CONTACT "Tolvarin <support@tolvarin.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client of the Tolvarin VPN service")
set(CPACK_PACKAGE_DESCRIPTION "Sign in, pick a server and connect with one button. The client starts the installed OpenVPN through its root helper, which pkexec runs under the package's polkit actions.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${TOLVARIN_INSTALL_LIBDIR})
# dpkg-shlibdeps sees the shared libraries, not the QML modules the scenes import.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qml6-module-qtquick, qml6-module-qtqml, qml6-module-qtqml-models, qml6-module-qtqml-workerscript, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, qml6-module-qtquick-window, qt6-svg-plugins, pkexec, nftables")
# prerm removes the helper's nftables tables (the kill switch, the IPv6 block) with the package.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "openvpn")
include(CPack)
