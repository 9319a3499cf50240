# Checks how cmake/httplib.cmake finds cpp-httplib, by configuring a small project against
# stand-ins: a CMake package as Homebrew installs it (no .pc file), a pkg-config file as
# Debian installs it (no CMake package), both, neither, and a CMake package without OpenSSL.
# No system folder is searched, so what this machine has installed plays no part:
#   cmake -DWORK=<folder> -DSOURCE_DIR=<repo> -DPKG_CONFIG=<pkg-config> -DGENERATOR=<generator>
#         -DMAKE_PROGRAM=<its build tool> -P cmake/httplib_test.cmake
# (the tools by full path: the configures below search no system folder, the PATH included).
file(REMOVE_RECURSE "${WORK}")

# Homebrew's layout: <prefix>/lib/cmake/httplib/httplibConfig.cmake, defining httplib::httplib.
function(write_package prefix using_openssl)
  file(WRITE "${prefix}/lib/cmake/httplib/httplibConfig.cmake"
       "set(HTTPLIB_IS_USING_OPENSSL ${using_openssl})\n"
       "set(HTTPLIB_VERSION 0.18.0)\n"
       "if(NOT TARGET httplib::httplib)\n"
       "  add_library(httplib::httplib INTERFACE IMPORTED)\n"
       "  set_target_properties(httplib::httplib PROPERTIES\n"
       "    INTERFACE_COMPILE_DEFINITIONS \"CPPHTTPLIB_OPENSSL_SUPPORT;FROM_CMAKE_PACKAGE\")\n"
       "endif()\n")
endfunction()
write_package("${WORK}/brew" TRUE)
write_package("${WORK}/brew-without-openssl" FALSE)
file(WRITE "${WORK}/pc/cpp-httplib.pc"
     "Name: cpp-httplib\nDescription: stand-in\nVersion: 0.11.4\n"
     "Cflags: -DCPPHTTPLIB_OPENSSL_SUPPORT -DFROM_PKG_CONFIG\nLibs: -lcpp-httplib\n")
file(MAKE_DIRECTORY "${WORK}/empty")

# The project prints what the search chose and the compile flags of the target it names.
file(WRITE "${WORK}/project/CMakeLists.txt"
     "cmake_minimum_required(VERSION 3.25)\n"
     "project(httplib_search NONE)\n"
     "find_package(PkgConfig REQUIRED)\n"
     "include(\"${SOURCE_DIR}/cmake/httplib.cmake\")\n"
     "quorvel_find_httplib()\n"
     "set(flags \"\")\n"
     "foreach(property INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS)\n"
     "  get_target_property(value \${QUORVEL_HTTPLIB_TARGET} \${property})\n"
     "  if(value)\n"
     "    list(APPEND flags \${value})\n"
     "  endif()\n"
     "endforeach()\n"
     "list(JOIN flags \",\" flags)\n"
     "message(\"chosen: \${QUORVEL_HTTPLIB_TARGET} by \${QUORVEL_HTTPLIB_FOUND_BY}: \${flags}\")\n")

# Configures with `prefix` as CMAKE_PREFIX_PATH and `pc_dir` as pkg-config's only folder;
# `output` and `status` are what the configure printed and its exit status.
function(configure name prefix pc_dir output status)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "PKG_CONFIG_LIBDIR=${pc_dir}" --unset=PKG_CONFIG_PATH
            "${CMAKE_COMMAND}" -S "${WORK}/project" -B "${WORK}/build-${name}"
            -G "${GENERATOR}" "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}"
            "-DCMAKE_PREFIX_PATH=${prefix}" "-DPKG_CONFIG_EXECUTABLE=${PKG_CONFIG}"
            -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF -DCMAKE_FIND_USE_SYSTEM_ENVIRONMENT_PATH=OFF
            -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
  set(${output} "${out}${err}" PARENT_SCOPE)
  set(${status} "${code}" PARENT_SCOPE)
endfunction()

set(failures "")
# name | CMAKE_PREFIX_PATH | pkg-config folder | configure succeeds | text the output must hold
set(cases
  "cmake-package-only|${WORK}/brew|${WORK}/empty|1|chosen: httplib::httplib by CMake package: CPPHTTPLIB_OPENSSL_SUPPORT,FROM_CMAKE_PACKAGE"
  "both|${WORK}/brew|${WORK}/pc|1|chosen: httplib::httplib by CMake package"
  "pkg-config-only|${WORK}/empty|${WORK}/pc|1|chosen: PkgConfig::CPP_HTTPLIB by pkg-config: -DCPPHTTPLIB_OPENSSL_SUPPORT,-DFROM_PKG_CONFIG"
  "neither|${WORK}/empty|${WORK}/empty|0|was found neither as a CMake package"
  "without-openssl|${WORK}/brew-without-openssl|${WORK}/pc|0|was built without OpenSSL")
foreach(row IN LISTS cases)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 name)
  list(GET row 1 prefix)
  list(GET row 2 pc_dir)
  list(GET row 3 succeeds)
  list(GET row 4 expected)
  configure(${name} "${prefix}" "${pc_dir}" output status)
  if(succeeds AND NOT status EQUAL 0)
    string(APPEND failures "\n${name}: the configure failed:\n${output}")
  elseif(NOT succeeds AND status EQUAL 0)
    string(APPEND failures "\n${name}: the configure succeeded:\n${output}")
  endif()
  string(REGEX REPLACE "[ \n]+" " " flat "${output}")
  string(FIND "${flat}" "${expected}" at)
  if(at EQUAL -1)
    string(APPEND failures "\n${name}: no \"${expected}\" in:\n${output}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "cpp-httplib is not searched as expected:${failures}")
endif()
message(STATUS "cpp-httplib is found by its CMake package first and pkg-config second")
