# Builds the Debian package from the build tree and checks that it carries what the desktop
# and software centres need, as an installed tree does (check_tree.cmake).
# Usage: cmake -DBUILD_DIR=... -DCPACK=<cpack> -DDPKG_DEB=<dpkg-deb> -DWORK=<folder prefix>
#        -DIDENTIFIER=... -DEXECUTABLE=... [-DAPPSTREAMCLI=<appstreamcli>] -P check_deb.cmake
cmake_minimum_required(VERSION 3.25)
string(RANDOM LENGTH 8 suffix)
set(work "${WORK}-${suffix}")
file(REMOVE_RECURSE "${work}")
set(problems "")
execute_process(COMMAND "${CPACK}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${work}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(GLOB packages "${work}/*.deb")
list(LENGTH packages count)
if(NOT status EQUAL 0 OR NOT count EQUAL 1)
  file(REMOVE_RECURSE "${work}")
  message(FATAL_ERROR "cpack made ${count} packages (status ${status}): ${output}")
endif()

set(root "${work}/root")
execute_process(COMMAND "${DPKG_DEB}" -x "${packages}" "${root}" RESULT_VARIABLE status
                ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  string(APPEND problems "dpkg-deb cannot unpack ${packages}: ${output}\n")
endif()
include("${CMAKE_CURRENT_LIST_DIR}/check_tree.cmake")
check_tree("${root}/usr" TRUE problems)

file(REMOVE_RECURSE "${work}")
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
message(STATUS "the Debian package is complete")
