# The stand-in service's HTTP library, cpp-httplib. Homebrew builds it with CMake and
# installs a CMake package (lib/cmake/httplib/httplibConfig.cmake) and no pkg-config file;
# Debian installs a pkg-config file (cpp-httplib.pc) and no CMake package. The CMake package
# is looked for first (CMAKE_PREFIX_PATH, httplib_DIR and the usual places), pkg-config
# second. Sets QUORVEL_HTTPLIB_TARGET to the target to link and QUORVEL_HTTPLIB_FOUND_BY to
# how it was found; stops the configure, saying what to install, when neither has it.
# A macro, so that what find_package and pkg-config set stays in the caller's scope.
macro(quorvel_find_httplib)
  find_package(httplib CONFIG QUIET)
  if(httplib_FOUND AND TARGET httplib::httplib)
    # The stand-in service serves https as well: a build without OpenSSL has no SSLServer.
    if(DEFINED HTTPLIB_IS_USING_OPENSSL AND NOT HTTPLIB_IS_USING_OPENSSL)
      message(FATAL_ERROR "cpp-httplib's CMake package at ${httplib_DIR} was built without "
                          "OpenSSL, which the stand-in service needs for https")
    endif()
    set(QUORVEL_HTTPLIB_TARGET httplib::httplib)
    set(QUORVEL_HTTPLIB_FOUND_BY "CMake package")
  else()
    pkg_check_modules(CPP_HTTPLIB QUIET IMPORTED_TARGET cpp-httplib)
    if(NOT CPP_HTTPLIB_FOUND)
      message(FATAL_ERROR
        "cpp-httplib, which the stand-in service needs, was found neither as a CMake package "
        "(httplibConfig.cmake under CMAKE_PREFIX_PATH or httplib_DIR; on a Mac: "
        "`brew install cpp-httplib`) nor through pkg-config (cpp-httplib.pc under "
        "PKG_CONFIG_PATH; on Debian: libcpp-httplib-dev). `make deps` installs it.")
    endif()
    set(QUORVEL_HTTPLIB_TARGET PkgConfig::CPP_HTTPLIB)
    set(QUORVEL_HTTPLIB_FOUND_BY "pkg-config")
  endif()
  message(STATUS "cpp-httplib: ${QUORVEL_HTTPLIB_TARGET} (found by ${QUORVEL_HTTPLIB_FOUND_BY})")
endmacro()
