# Type-checks one source of the macOS backend on Linux: clang 19 as an Objective-C++
# compiler with LLVM's C++ library (libc++, as in Apple's toolchain), GNUstep's AppKit and
# Foundation headers standing in for Apple's, WebKit's own public Cocoa headers, and the
# program's C++ standard, warnings and include folders. Then the clang static analyzer
# checks its memory management (retain/release, Core Foundation ownership, the core
# checks); any report fails. Both run for Apple's target at the bundle's minimum macOS, so an
# API newer than it that is not inside an @available check fails the gate.
# Run as: cmake -DSOURCE=... -DCOMPILER=... -DGNUSTEP_CONFIG=... -DAPI_DIR=... -DGCC_INCLUDE=...
#               -DSTANDARD=... -DWARNINGS=a|b -DINCLUDES=a|b -DMINIMUM=<macOS version>
#               -DMULTIARCH=<Debian multiarch folder> -P compile_gate.cmake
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

# Apple's target makes clang weigh each API's availability against MINIMUM. The WebKit
# headers' and the SDK's availability macros become clang's attribute (gate/sdk_availability.h,
# before the prelude, which leaves them empty). What stands in for the SDK's C library is
# Debian's, which knows no Apple target: the target's own macros are taken back (GNUstep and
# libc++ would look for Apple's headers, and glibc's __nonnull is a keyword there) and the
# Linux ones it expects are given, the word size of this machine's headers included.
if(NOT MINIMUM MATCHES "^[0-9]+(\\.[0-9]+)*$")
  message(FATAL_ERROR "MINIMUM must be a macOS version, not '${MINIMUM}'")
endif()
set(target_flags -target "arm64-apple-macos${MINIMUM}" -Werror=unguarded-availability-new
    -include "${CMAKE_CURRENT_LIST_DIR}/gate/sdk_availability.h"
    -U__APPLE__ -U__MACH__ -U__nonnull -U__nullable -D__linux__=1 -D__unix__=1
    -D__gnu_linux__=1 -D__ELF__=1 -D_GNU_SOURCE=1)
if(MULTIARCH MATCHES "^x86_64")
  list(APPEND target_flags -D__x86_64__=1)
endif()
if(NOT MULTIARCH STREQUAL "")
  list(APPEND target_flags -idirafter "/usr/include/${MULTIARCH}")
endif()

# GCC's include folder only for the Objective-C runtime headers GNUstep builds against: it
# comes after libc++'s and clang's own, whose C headers it would otherwise shadow.
set(flags -x objective-c++ "-std=${STANDARD}" -stdlib=libc++ -fblocks ${target_flags}
    ${warnings} ${gnustep_flags} -idirafter "${GCC_INCLUDE}" -isystem "${API_DIR}"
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
