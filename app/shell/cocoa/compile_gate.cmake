# Type-checks one source of the macOS backend on Linux: clang 19 as an Objective-C++
# compiler with LLVM's C++ library (libc++, as in Apple's toolchain), GNUstep's AppKit and
# Foundation headers standing in for Apple's, WebKit's own public Cocoa headers, and the
# program's C++ standard, warnings and include folders. Then the clang static analyzer
# checks its memory management (retain/release, Core Foundation ownership, the core
# checks); any report fails.
# Run as: cmake -DSOURCE=... -DCOMPILER=... -DGNUSTEP_CONFIG=... -DAPI_DIR=... -DGCC_INCLUDE=...
#               -DSTANDARD=... -DWARNINGS=a|b -DINCLUDES=a|b -P compile_gate.cmake
if(NOT IS_DIRECTORY "${API_DIR}")
  message("compile gate skipped: the WebKit Cocoa API headers are not at ${API_DIR}")
  return()
endif()
if(NOT EXISTS "${COMPILER}" OR NOT EXISTS "${GNUSTEP_CONFIG}")
  message(FATAL_ERROR "clang++-19 or gnustep-config is missing; `make deps` installs them "
                      "(clang-19, libc++-19-dev, libgnustep-gui-dev, gnustep-make, libobjc-12-dev)")
endif()

execute_process(COMMAND "${GNUSTEP_CONFIG}" --objc-flags
                OUTPUT_VARIABLE objc_flags OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gnustep-config --objc-flags failed")
endif()
# Its flags minus dependency-file output and the current folder; its header folders are
# read as system headers, as Apple's SDK is.
separate_arguments(objc_flags UNIX_COMMAND "${objc_flags}")
set(gnustep_flags)
foreach(flag ${objc_flags})
  if(flag STREQUAL "-MMD" OR flag STREQUAL "-MP" OR flag STREQUAL "-I.")
    continue()
  elseif(flag MATCHES "^-I(.+)$")
    list(APPEND gnustep_flags -isystem "${CMAKE_MATCH_1}")
  else()
    list(APPEND gnustep_flags "${flag}")
  endif()
endforeach()

string(REPLACE "|" ";" warnings "${WARNINGS}")
string(REPLACE "|" ";" includes "${INCLUDES}")
set(include_flags)
foreach(dir ${includes})
  if(NOT dir STREQUAL "/usr/include")  # a system folder already, and must stay one
    list(APPEND include_flags "-I${dir}")
  endif()
endforeach()

# GCC's include folder only for the Objective-C runtime headers GNUstep builds against: it
# comes after libc++'s and clang's own, whose C headers it would otherwise shadow.
set(flags -x objective-c++ "-std=${STANDARD}" -stdlib=libc++ -fblocks ${warnings}
    ${gnustep_flags} -idirafter "${GCC_INCLUDE}" -isystem "${API_DIR}"
    -include "${API_DIR}/prelude.h" ${include_flags} "${SOURCE}")

function(run_gate what)
  execute_process(COMMAND "${COMPILER}" ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " shown)
    message(FATAL_ERROR "${what} failed for ${SOURCE}:\n${COMPILER} ${shown}")
  endif()
endfunction()

run_gate("compile gate" -fsyntax-only ${flags})
# The analyzer reports no compiler warnings, hence the separate run above.
run_gate("static analysis"
         --analyze -o /dev/null
         -Xanalyzer -analyzer-checker=core,cplusplus,unix,osx.cocoa,osx.coreFoundation
         -Xanalyzer -analyzer-output=text -Xanalyzer -analyzer-werror ${flags})
