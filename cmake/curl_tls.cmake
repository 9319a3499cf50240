# The service client hands libcurl's TLS contexts to OpenSSL's own calls, so the libcurl the
# build found must do its TLS with the OpenSSL the build links; otherwise the program would
# crash or fail every handshake at its first service call. Checked by building and running
# a small program (cmake/curl_tls_probe.cpp) with the client's own check against the found
# libraries: it asks the library that will be loaded, whatever way CMake found it (a package
# configuration, pkg-config or CURL_INCLUDE_DIR/CURL_LIBRARY), where libcurl's pkg-config
# file or curl-config may describe another installation, or a back end not in use.
# Run again only when the libraries or their files change.
function(quorvel_check_curl_tls)
  if(QUORVEL_FUZZ)
    return()  # the fuzz targets make no connection, and their flags are not a program's
  endif()
  # The file itself, also when a package configuration (Homebrew's) names only the target.
  get_target_property(curl_file CURL::libcurl LOCATION)
  if(NOT curl_file)
    set(curl_file "${CURL_LIBRARIES}")
  endif()
  set(libraries "${curl_file};${OPENSSL_CRYPTO_LIBRARY}")
  set(stamp "")
  foreach(library ${libraries})
    if(EXISTS "${library}")
      file(TIMESTAMP "${library}" time)
      string(APPEND stamp "${library}@${time};")
    else()
      string(APPEND stamp "${library};")
    endif()
  endforeach()
  if(QUORVEL_CURL_TLS_CHECKED STREQUAL stamp)
    return()
  endif()
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(STATUS "libcurl's TLS library: not checked when cross-compiling; "
                   "the program checks it at its first service call")
    return()
  endif()

  set(work "${CMAKE_BINARY_DIR}/CMakeFiles/curl-tls-check")
  try_run(run_result compile_result "${work}"
    SOURCES "${PROJECT_SOURCE_DIR}/cmake/curl_tls_probe.cpp"
            "${PROJECT_SOURCE_DIR}/app/src/service/tls_library.cpp"
    CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${PROJECT_SOURCE_DIR}/app/src"
    LINK_LIBRARIES CURL::libcurl OpenSSL::Crypto
    CXX_STANDARD 23 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF
    COMPILE_OUTPUT_VARIABLE compile_output
    RUN_OUTPUT_VARIABLE run_output)

  if(APPLE)
    set(remedy "Install Homebrew's curl (`brew install curl`; it is keg-only, and the build \
looks for it in `brew --prefix curl`, /opt/homebrew/opt/curl and /usr/local/opt/curl by itself), \
or point CMake at another libcurl built on OpenSSL")
  else()
    set(remedy "Install a libcurl built on OpenSSL (Debian: libcurl4-openssl-dev), or point \
CMake at one")
  endif()
  string(APPEND remedy " in a fresh build folder: -DCURL_INCLUDE_DIR=<folder of curl/curl.h> \
-DCURL_LIBRARY=<its libcurl>, or -DCMAKE_PREFIX_PATH=<its installation prefix>. \
The build links OpenSSL ${OPENSSL_VERSION} from ${OPENSSL_CRYPTO_LIBRARY}.")
  if(NOT compile_result)
    message(FATAL_ERROR "Could not build a program with libcurl (${curl_file}) and OpenSSL \
to check libcurl's TLS library:\n${compile_output}\n${remedy}")
  endif()
  if(NOT run_result EQUAL 0)
    message(FATAL_ERROR "The libcurl found (${curl_file}) cannot be used: ${run_output}.\n\
${remedy}")
  endif()
  message(STATUS "libcurl's TLS library: ${run_output} (${curl_file})")
  set(QUORVEL_CURL_TLS_CHECKED "${stamp}" CACHE INTERNAL "libcurl and OpenSSL checked together")
endfunction()
