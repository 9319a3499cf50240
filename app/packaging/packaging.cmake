# Desktop integration and packages: the .desktop entry that registers the quorvel: scheme
# on Linux, the AppStream metainfo that software centres read, the macOS bundle's
# Info.plist, the manual page, install rules and the Debian package.
set(QUORVEL_PRODUCT_NAME "Quorvel")
set(QUORVEL_DESCRIPTION "Quorvel desktop app")
set(QUORVEL_IDENTIFIER "app.quorvel.desktop")
set(QUORVEL_EXECUTABLE "quorvel-desktop")
set(QUORVEL_DEEP_LINK_SCHEME "quorvel")
set(QUORVEL_VERSION "${PROJECT_VERSION}")
# The software centre's page: the product's site and the day this version was released.
set(QUORVEL_HOMEPAGE "https://quorvel.app")
set(QUORVEL_RELEASE_DATE "2026-12-17")
# One licence statement for the metainfo and the Debian copyright file.
set(QUORVEL_LICENSE "LicenseRef-proprietary")
set(QUORVEL_CONTACT "Quorvel <desktop@quorvel.app>")
include("${CMAKE_CURRENT_LIST_DIR}/text_forms.cmake")
# What software centres and package managers show below the summary.
configure_file("${CMAKE_CURRENT_LIST_DIR}/description.txt.in"
               "${CMAKE_BINARY_DIR}/packaging/description.txt" @ONLY)
file(READ "${CMAKE_BINARY_DIR}/packaging/description.txt" description)
quorvel_metainfo_paragraphs("${description}" QUORVEL_METAINFO_DESCRIPTION)
quorvel_debian_paragraphs("${description}" debian_description)
quorvel_rfc2822_date("${QUORVEL_RELEASE_DATE}" QUORVEL_RELEASE_DATE_RFC2822)
string(SUBSTRING "${QUORVEL_RELEASE_DATE}" 0 4 QUORVEL_RELEASE_YEAR)
# The manual page says what this build does with --automation.
if(QUORVEL_AUTOMATION)
  set(QUORVEL_MANUAL_AUTOMATION "Lets WebKitWebDriver drive the window (the end-to-end tests \
use it).\nThis build accepts it; builds made for users refuse it.")
else()
  set(QUORVEL_MANUAL_AUTOMATION "Lets WebKitWebDriver drive the window in builds made for \
testing.\nThis build refuses it and ends with status 2.")
endif()

set(packaging_dir "${CMAKE_CURRENT_LIST_DIR}")
set(packaging_out "${CMAKE_BINARY_DIR}/packaging")
set(QUORVEL_DESKTOP_ENTRY "${packaging_out}/${QUORVEL_IDENTIFIER}.desktop")
set(QUORVEL_METAINFO "${packaging_out}/${QUORVEL_IDENTIFIER}.metainfo.xml")
set(QUORVEL_INFO_PLIST "${packaging_out}/Info.plist")
configure_file("${packaging_dir}/desktop-entry.desktop.in" "${QUORVEL_DESKTOP_ENTRY}" @ONLY)
configure_file("${packaging_dir}/metainfo.xml.in" "${QUORVEL_METAINFO}" @ONLY)
include("${packaging_dir}/info_plist.cmake")
quorvel_write_info_plist("${packaging_dir}/Info.plist.in" "${QUORVEL_INFO_PLIST}"
                         "${CMAKE_OSX_DEPLOYMENT_TARGET}" "${QUORVEL_DEV_PAGE_URL}"
                         "${QUORVEL_APP_URL}")
# The manual page and the Debian documentation files; the page and the changelog are
# installed compressed, as Debian's policy asks.
set(QUORVEL_MANUAL "${packaging_out}/${QUORVEL_EXECUTABLE}.1")
set(QUORVEL_COPYRIGHT "${packaging_out}/copyright")
configure_file("${packaging_dir}/${QUORVEL_EXECUTABLE}.1.in" "${QUORVEL_MANUAL}" @ONLY)
configure_file("${packaging_dir}/copyright.in" "${QUORVEL_COPYRIGHT}" @ONLY)
configure_file("${packaging_dir}/changelog.in" "${packaging_out}/changelog" @ONLY)
if(NOT APPLE)  # the macOS bundle carries neither
  set(compressed "")
  foreach(file "${QUORVEL_MANUAL}" "${packaging_out}/changelog")
    get_filename_component(name "${file}" NAME)
    # gzip -n leaves out the name and time, so the same text always gives the same bytes.
    add_custom_command(OUTPUT "${packaging_out}/gz/${name}.gz"
      COMMAND "${CMAKE_COMMAND}" -E copy "${file}" "${packaging_out}/gz/${name}"
      COMMAND gzip -9nf "${packaging_out}/gz/${name}"
      DEPENDS "${file}" COMMENT "Compressing ${name}")
    list(APPEND compressed "${packaging_out}/gz/${name}.gz")
  endforeach()
  add_custom_target(quorvel_compressed_docs ALL DEPENDS ${compressed})
endif()

include(GNUInstallDirs)
set(icon_dir "${CMAKE_CURRENT_LIST_DIR}/../icons")
if(APPLE AND TARGET quorvel-desktop)
  # Quorvel.app: the executable quorvel-desktop (built into Contents/MacOS), the generated
  # Info.plist, the bundle icon that it names, and in Contents/Frameworks the libraries that
  # macOS does not ship, so the bundle runs on other Macs (tools/macos/sign-and-notarize.sh
  # then signs it for shipping).
  set(QUORVEL_BUNDLE "${CMAKE_BINARY_DIR}/app/Quorvel.app")
  add_custom_target(quorvel_bundle ALL
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${QUORVEL_INFO_PLIST}"
            "${QUORVEL_BUNDLE}/Contents/Info.plist"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${QUORVEL_BUNDLE}/Contents/Resources"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${icon_dir}/icon.icns"
            "${QUORVEL_BUNDLE}/Contents/Resources/icon.icns"
    COMMAND "${CMAKE_SOURCE_DIR}/tools/macos/bundle-libraries.sh" "${QUORVEL_BUNDLE}"
    DEPENDS "${QUORVEL_INFO_PLIST}" "${icon_dir}/icon.icns"
    COMMENT "Assembling Quorvel.app")
  add_dependencies(quorvel_bundle quorvel-desktop)
  install(DIRECTORY "${QUORVEL_BUNDLE}" DESTINATION "Applications" USE_SOURCE_PERMISSIONS)
elseif(TARGET quorvel-desktop)
  install(TARGETS quorvel-desktop RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()
install(FILES "${QUORVEL_DESKTOP_ENTRY}" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${QUORVEL_METAINFO}" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
if(NOT APPLE)
  install(FILES "${packaging_out}/gz/${QUORVEL_EXECUTABLE}.1.gz"
          DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  install(FILES "${QUORVEL_COPYRIGHT}" "${packaging_out}/gz/changelog.gz"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${QUORVEL_EXECUTABLE}")
endif()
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
set(CPACK_PACKAGE_DESCRIPTION "${debian_description}")
set(CPACK_PACKAGE_VENDOR "${QUORVEL_PRODUCT_NAME}")
set(CPACK_PACKAGE_CONTACT "${QUORVEL_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "web")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The web engine runs these for its web-process sandbox; no library scan can find them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "bubblewrap, xdg-dbus-proxy")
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
  # Debian's own checkers; `make deps` installs them, and CI does not go without them.
  find_program(QUORVEL_DPKG_DEB dpkg-deb)
  find_program(QUORVEL_LINTIAN lintian)
  find_program(QUORVEL_MAN man)
  find_program(QUORVEL_MANDOC mandoc)
  set(missing_checkers "")
  foreach(tool QUORVEL_LINTIAN QUORVEL_MAN QUORVEL_MANDOC)
    if(NOT ${tool})
      string(TOLOWER "${tool}" name)
      string(REPLACE "quorvel_" "" name "${name}")
      list(APPEND missing_checkers ${name})
    endif()
  endforeach()
  if(missing_checkers AND NOT APPLE)
    if("$ENV{CI}" STREQUAL "true")
      message(FATAL_ERROR
              "Packaging cannot be checked in CI: missing ${missing_checkers} (run `make deps`)")
    endif()
    message(STATUS "Packaging checks without ${missing_checkers} (`make deps` installs them)")
  endif()
  if(QUORVEL_DPKG_DEB AND TARGET quorvel-desktop)
    set(lintian_check "")
    if(QUORVEL_LINTIAN)
      set(lintian_check "-DLINTIAN=${QUORVEL_LINTIAN}")
    endif()
    add_test(NAME desktop_debian_package
             COMMAND "${CMAKE_COMMAND}" -DBUILD_DIR=${CMAKE_BINARY_DIR} -DCPACK=${CMAKE_CPACK_COMMAND}
                     -DDPKG_DEB=${QUORVEL_DPKG_DEB} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/deb-check
                     -DIDENTIFIER=${QUORVEL_IDENTIFIER} -DEXECUTABLE=${QUORVEL_EXECUTABLE}
                     ${appstream_check} ${lintian_check} -P "${packaging_dir}/check_deb.cmake")
    set_tests_properties(desktop_debian_package PROPERTIES TIMEOUT 300)
  endif()
  if(NOT APPLE AND (QUORVEL_MAN OR QUORVEL_MANDOC))
    set(manual_checks "")
    foreach(tool MAN MANDOC)
      if(QUORVEL_${tool})
        list(APPEND manual_checks "-D${tool}=${QUORVEL_${tool}}")
      endif()
    endforeach()
    add_test(NAME desktop_manual_page
             COMMAND "${CMAKE_COMMAND}" -DPAGE=${packaging_out}/gz/${QUORVEL_EXECUTABLE}.1.gz
                     ${manual_checks} -P "${packaging_dir}/check_manual.cmake")
  endif()
  if(NOT APPLE)
    # What the macOS bundle's library step copies, rewrites and refuses, on small Mach-O files
    # made here by clang 19 and LLVM's Mach-O tools (`make deps` installs them).
    add_test(NAME desktop_macos_bundle_libraries
             COMMAND "${CMAKE_SOURCE_DIR}/tools/macos/bundle-libraries-test.sh"
                     "${CMAKE_CURRENT_BINARY_DIR}/bundle-libraries-check")
    set_tests_properties(desktop_macos_bundle_libraries PROPERTIES SKIP_RETURN_CODE 77)
    # The signing script's flow, with stand-ins for Apple's tools that record every call.
    add_test(NAME desktop_macos_sign_and_notarize
             COMMAND "${CMAKE_SOURCE_DIR}/tools/macos/sign-and-notarize-test.sh"
                     "${CMAKE_CURRENT_BINARY_DIR}/sign-and-notarize-check")
  endif()
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND)
    set(plist_kind release)
    if(NOT QUORVEL_DEV_PAGE_URL STREQUAL "")
      set(plist_kind dev)
    elseif(QUORVEL_APP_URL MATCHES "^http://")
      set(plist_kind loopback)
    endif()
    add_test(NAME desktop_info_plist
             COMMAND Python3::Interpreter "${packaging_dir}/check_info_plist.py"
                     "${QUORVEL_INFO_PLIST}" "${QUORVEL_IDENTIFIER}" "${QUORVEL_VERSION}"
                     "${QUORVEL_DEEP_LINK_SCHEME}" "${QUORVEL_RELEASE_YEAR}" ${plist_kind})
    add_test(NAME desktop_info_plist_each_kind
             COMMAND "${CMAKE_COMMAND}" -DWORK=${CMAKE_CURRENT_BINARY_DIR}/info-plist-check
                     -DPYTHON=${Python3_EXECUTABLE} -DMINIMUM=${CMAKE_OSX_DEPLOYMENT_TARGET}
                     -DPRODUCT=${QUORVEL_PRODUCT_NAME} -DIDENTIFIER=${QUORVEL_IDENTIFIER}
                     -DEXECUTABLE=${QUORVEL_EXECUTABLE} -DVERSION=${QUORVEL_VERSION}
                     -DSCHEME=${QUORVEL_DEEP_LINK_SCHEME} -DYEAR=${QUORVEL_RELEASE_YEAR}
                     -P "${packaging_dir}/check_info_plists.cmake")
  endif()
endif()
