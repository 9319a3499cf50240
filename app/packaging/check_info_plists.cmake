# Writes the Info.plist of a release build and of a development build (a Vite page on this
# machine) the way the build does, and checks each with check_info_plist.py.
# Run as: cmake -DWORK=... -DPYTHON=... -DMINIMUM=<CMAKE_OSX_DEPLOYMENT_TARGET>
#               -DPRODUCT=... -DIDENTIFIER=... -DEXECUTABLE=... -DVERSION=... -DSCHEME=...
#               -P check_info_plists.cmake
include("${CMAKE_CURRENT_LIST_DIR}/info_plist.cmake")
set(QUORVEL_PRODUCT_NAME "${PRODUCT}")
set(QUORVEL_IDENTIFIER "${IDENTIFIER}")
set(QUORVEL_EXECUTABLE "${EXECUTABLE}")
set(QUORVEL_VERSION "${VERSION}")
set(QUORVEL_DEEP_LINK_SCHEME "${SCHEME}")
file(REMOVE_RECURSE "${WORK}")
foreach(kind release dev)
  set(dev_page "")
  if(kind STREQUAL "dev")
    set(dev_page "http://127.0.0.1:5173")
  endif()
  quorvel_write_info_plist("${CMAKE_CURRENT_LIST_DIR}/Info.plist.in" "${WORK}/${kind}/Info.plist"
                           "${MINIMUM}" "${dev_page}")
  execute_process(COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/check_info_plist.py"
                          "${WORK}/${kind}/Info.plist" "${IDENTIFIER}" "${VERSION}" "${SCHEME}"
                          "${kind}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the ${kind} build's Info.plist is wrong")
  endif()
endforeach()
