# Instrumentation for the fuzz build (QUORVEL_FUZZ=ON): every library is compiled with
# coverage feedback for libFuzzer and with AddressSanitizer and UndefinedBehaviorSanitizer,
# so that a finding is a crash the fuzzer stops on and keeps.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "QUORVEL_FUZZ needs clang (libFuzzer); configure with CXX=clang++-16")
endif()

set(QUORVEL_SANITIZERS "address,undefined")
add_compile_options(-fsanitize=fuzzer-no-link,${QUORVEL_SANITIZERS} -fno-sanitize-recover=all
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=${QUORVEL_SANITIZERS})

# Clang 16 reports __cpp_concepts as 201907, and GCC 12's libstdc++ leaves <expected> out
# below 202002; clang 16 has everything <expected> needs.
add_compile_options(-D__cpp_concepts=202002L -Wno-builtin-macro-redefined -Wno-macro-redefined)

# The packaged-page lookup is fuzzed against a small fixture page of the same shape, so the
# fuzz build needs neither Node.js nor the page build.
set(QUORVEL_PAGE_DIST_DIR "${CMAKE_SOURCE_DIR}/fuzz/packaged_page")
set(QUORVEL_UNREACHABLE_PAGE "${CMAKE_SOURCE_DIR}/fuzz/unreachable_page.html")
