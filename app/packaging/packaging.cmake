# Desktop integration and packages: the .desktop entry that registers the quorvel: scheme
# on Linux, the AppStream metainfo that software centres read, the macOS bundle's
# Info.plist, install rules and the Debian package.
set(QUORVEL_PRODUCT_NAME "Quorvel")
set(QUORVEL_DESCRIPTION "Quorvel desktop app")
set(QUORVEL_IDENTIFIER "app.quorvel.desktop")
set(QUORVEL_EXECUTABLE "quorvel-desktop")
set(QUORVEL_DEEP_LINK_SCHEME "quorvel")
set(QUORVEL_VERSION "${PROJECT_VERSION}")
# The software centre's page: the product's site and the day this version was released.
set(QUORVEL_HOMEPAGE "https://quorvel.app")
set(QUORVEL_RELEASE_DATE "2026-12-17")

set(packaging_dir "${CMAKE_CURRENT_LIST_DIR}")
set(packaging_out "${CMAKE_BINARY_DIR}/packaging")
set(QUORVEL_DESKTOP_ENTRY "${packaging_out}/${QUORVEL_IDENTIFIER}.desktop")
set(QUORVEL_METAINFO "${packaging_out}/${QUORVEL_IDENTIFIER}.metainfo.xml")
set(QUORVEL_INFO_PLIST "${packaging_out}/Info.plist")
configure_file("${packaging_dir}/desktop-entry.desktop.in" "${QUORVEL_DESKTOP_ENTRY}" @ONLY)
configure_file("${packaging_dir}/metainfo.xml.in" "${QUORVEL_METAINFO}" @ONLY)
configure_file("${packaging_dir}/Info.plist.in" "${QUORVEL_INFO_PLIST}" @ONLY)

include(GNUInstallDirs)
set(icon_dir "${CMAKE_CURRENT_LIST_DIR}/../icons")
if(APPLE AND TARGET quorvel-desktop)
  # Quorvel.app: the executable quorvel-desktop (built into Contents/MacOS), the generated
  # Info.plist and the bundle icon that it names.
  set(QUORVEL_BUNDLE "${CMAKE_BINARY_DIR}/app/Quorvel.app")
  add_custom_target(quorvel_bundle ALL
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${QUORVEL_INFO_PLIST}"
            "${QUORVEL_BUNDLE}/Contents/Info.plist"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${QUORVEL_BUNDLE}/Contents/Resources"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${icon_dir}/icon.icns"
            "${QUORVEL_BUNDLE}/Contents/Resources/icon.icns"
    DEPENDS "${QUORVEL_INFO_PLIST}" "${icon_dir}/icon.icns"
    COMMENT "Assembling Quorvel.app")
  add_dependencies(quorvel_bundle quorvel-desktop)
  install(DIRECTORY "${QUORVEL_BUNDLE}" DESTINATION "Applications" USE_SOURCE_PERMISSIONS)
elseif(TARGET quorvel-desktop)
  install(TARGETS quorvel-desktop RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()
install(FILES "${QUORVEL_DESKTOP_ENTRY}" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${QUORVEL_METAINFO}" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
foreach(pair "32x32.png:32x32" "128x128.png:128x128" "128x128@2x.png:256x256")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 size)
  install(FILES "${icon_dir}/${source}"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps"
          RENAME "${QUORVEL_IDENTIFIER}.png")
endforeach()

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "${QUORVEL_EXECUTABLE}")
set(CPACK_PACKAGE_VERSION "${QUORVEL_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${QUORVEL_DESCRIPTION}")
set(CPACK_PACKAGE_VENDOR "${QUORVEL_PRODUCT_NAME}")
set(CPACK_PACKAGE_CONTACT "Quorvel <desktop@quorvel.app>")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "web")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)

if(BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
  find_program(QUORVEL_APPSTREAMCLI appstreamcli)
  set(appstream_check "")
  if(QUORVEL_APPSTREAMCLI)
    set(appstream_check "-DAPPSTREAMCLI=${QUORVEL_APPSTREAMCLI}")
  endif()
  add_test(NAME desktop_install
           COMMAND "${CMAKE_COMMAND}" -DBUILD_DIR=${CMAKE_BINARY_DIR}
                   -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/install-check
                   -DIDENTIFIER=${QUORVEL_IDENTIFIER} -DEXECUTABLE=${QUORVEL_EXECUTABLE}
                   -DHAS_PROGRAM=$<TARGET_EXISTS:quorvel-desktop> ${appstream_check}
                   -P "${packaging_dir}/check_install.cmake")
  find_program(QUORVEL_DESKTOP_FILE_VALIDATE desktop-file-validate)
  if(QUORVEL_DESKTOP_FILE_VALIDATE)
    add_test(NAME desktop_entry_valid
             COMMAND "${QUORVEL_DESKTOP_FILE_VALIDATE}" "${QUORVEL_DESKTOP_ENTRY}")
  endif()
  if(QUORVEL_APPSTREAMCLI)
    # --no-net: the homepage is not fetched; --strict: a warning or hint fails too.
    add_test(NAME desktop_metainfo_valid
             COMMAND "${QUORVEL_APPSTREAMCLI}" validate --no-net --strict "${QUORVEL_METAINFO}")
  endif()
  find_program(QUORVEL_DPKG_DEB dpkg-deb)
  if(QUORVEL_DPKG_DEB AND TARGET quorvel-desktop)
    add_test(NAME desktop_debian_package
             COMMAND "${CMAKE_COMMAND}" -DBUILD_DIR=${CMAKE_BINARY_DIR} -DCPACK=${CMAKE_CPACK_COMMAND}
                     -DDPKG_DEB=${QUORVEL_DPKG_DEB} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/deb-check
                     -DIDENTIFIER=${QUORVEL_IDENTIFIER} -DEXECUTABLE=${QUORVEL_EXECUTABLE}
                     ${appstream_check} -P "${packaging_dir}/check_deb.cmake")
    set_tests_properties(desktop_debian_package PROPERTIES TIMEOUT 300)
  endif()
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND)
    add_test(NAME desktop_info_plist
             COMMAND Python3::Interpreter "${packaging_dir}/check_info_plist.py"
                     "${QUORVEL_INFO_PLIST}" "${QUORVEL_IDENTIFIER}" "${QUORVEL_VERSION}"
                     "${QUORVEL_DEEP_LINK_SCHEME}")
  endif()
endif()
