# Writes the Info.plist of each kind of bundle the way the build does, and checks each with
# check_info_plist.py: a bundle to ship (https web app), a development build (a Vite page on
# this machine) and a bundle of the stand-in service on this machine (plain-http web app).
# Run as: cmake -DWORK=... -DPYTHON=... -DMINIMUM=<CMAKE_OSX_DEPLOYMENT_TARGET>
#               -DPRODUCT=... -DIDENTIFIER=... -DEXECUTABLE=... -DVERSION=... -DSCHEME=...
#               -DYEAR=... -P check_info_plists.cmake
cmake_minimum_required(VERSION 3.25)  # a script: the policies of this CMake (empty list items kept)
include("${CMAKE_CURRENT_LIST_DIR}/info_plist.cmake")
set(QUORVEL_PRODUCT_NAME "${PRODUCT}")
set(QUORVEL_IDENTIFIER "${IDENTIFIER}")
set(QUORVEL_EXECUTABLE "${EXECUTABLE}")
set(QUORVEL_VERSION "${VERSION}")
set(QUORVEL_DEEP_LINK_SCHEME "${SCHEME}")
set(QUORVEL_RELEASE_YEAR "${YEAR}")
file(REMOVE_RECURSE "${WORK}")
# kind, the web app's origin, the development page's origin
set(kinds
    "release|https://quorvel.app|"
    "dev|https://quorvel.app|http://127.0.0.1:5173"
    "loopback|http://127.0.0.1:47811|"
    "loopback|http://localhost:8080|"
    "release|https://staging.quorvel.app:8443|")
set(number 0)
foreach(row ${kinds})
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 kind)
  list(GET row 1 app_url)
  list(GET row 2 dev_page)
  math(EXPR number "${number} + 1")
  set(plist "${WORK}/${number}-${kind}/Info.plist")
  quorvel_write_info_plist("${CMAKE_CURRENT_LIST_DIR}/Info.plist.in" "${plist}" "${MINIMUM}"
                           "${dev_page}" "${app_url}")
  execute_process(COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/check_info_plist.py"
                          "${plist}" "${IDENTIFIER}" "${VERSION}" "${SCHEME}" "${YEAR}" "${kind}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the Info.plist of a ${kind} bundle (web app ${app_url}) is wrong")
  endif()
endforeach()
