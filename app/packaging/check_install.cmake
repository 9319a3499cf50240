# Installs the build into a fresh prefix and checks what the desktop needs is in place.
# Usage: cmake -DBUILD_DIR=... -DPREFIX=... -DIDENTIFIER=... -DEXECUTABLE=... -DHAS_PROGRAM=0|1
#        [-DAPPSTREAMCLI=<appstreamcli>] -P check_install.cmake
cmake_minimum_required(VERSION 3.25)
string(RANDOM LENGTH 8 suffix)
set(prefix "${PREFIX}-${suffix}")
file(REMOVE_RECURSE "${prefix}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
set(problems "")
if(NOT status EQUAL 0)
  string(APPEND problems "install failed: ${output}\n")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/check_tree.cmake")
check_tree("${prefix}" "${HAS_PROGRAM}" problems)

file(REMOVE_RECURSE "${prefix}")
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
message(STATUS "installed tree is complete")
