# The POSIX gate: type-checks the program's own C++ sources (tests, tools and benchmarks
# included) as a macOS build would see their system calls, with clang's -fsyntax-only and
# darwin_prelude.h read first. It finds what only Linux has (pipe2, MSG_NOSIGNAL, accept4,
# sched_getaffinity...) outside a guard, and compiles the macOS branches of the guards.
# Sources of targets that only a Linux build has (the GTK backend and what links it) are left
# out, as are generated ones and the program's main.cpp, which only picks the backend: on a
# Mac it includes the Cocoa backend's header, which a Linux build's commands do not name.
#   Every source, one share of them:
#     cmake -DCOMMANDS=<build>/compile_commands.json -DCOMPILER=<clang++> -DGATE_DIR=<this folder>
#           -DSOURCE_DIR=<repo> -DBINARY_DIR=<build> -DSHARD=<k> -DSHARDS=<n> -P posix_gate.cmake
#   One planted source that must be refused, saying each of EXPECTED ("a|b|c"):
#     cmake -DPLANTED=<source> -DEXPECTED=<texts> -DCOMPILER=... -DGATE_DIR=... -P posix_gate.cmake
if(NOT EXISTS "${COMPILER}")
  message("POSIX gate skipped: no clang++ (`make deps` installs clang-19)")
  return()
endif()
set(gate_flags -fsyntax-only -Wno-unknown-warning-option -isystem "${GATE_DIR}/assumed_darwin"
               -include "${GATE_DIR}/darwin_prelude.h")

if(DEFINED PLANTED)
  execute_process(COMMAND "${COMPILER}" ${gate_flags} -std=c++23 "${PLANTED}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(status EQUAL 0)
    message(FATAL_ERROR "the POSIX gate let ${PLANTED} through")
  endif()
  string(REPLACE "|" ";" expected "${EXPECTED}")
  foreach(text IN LISTS expected)
    string(FIND "${out}${err}" "${text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the POSIX gate refused ${PLANTED} without saying \"${text}\":\n${err}")
    endif()
  endforeach()
  message(STATUS "the POSIX gate refuses ${PLANTED}, saying why")
  return()
endif()

file(READ "${COMMANDS}" commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(checked 0)
set(failures "")
foreach(index RANGE ${last})
  math(EXPR share "${index} % ${SHARDS}")
  if(NOT share EQUAL SHARD)
    continue()
  endif()
  string(JSON file GET "${commands}" ${index} file)
  string(JSON command GET "${commands}" ${index} command)
  string(JSON directory GET "${commands}" ${index} directory)
  if(NOT file MATCHES "^${SOURCE_DIR}/" OR file MATCHES "^${BINARY_DIR}/"
     OR file MATCHES "/app/shell/(gtk|cocoa)/" OR file MATCHES "\\.c$"
     OR file STREQUAL "${SOURCE_DIR}/app/src/main.cpp"
     OR command MATCHES "gtk-3\\.0|webkit2gtk|ayatana")
    continue()
  endif()
  separate_arguments(arguments UNIX_COMMAND "${command}")
  list(POP_FRONT arguments)  # the build's compiler
  set(kept "")
  set(skip_next FALSE)
  foreach(argument IN LISTS arguments)
    if(skip_next)
      set(skip_next FALSE)
    elseif(argument MATCHES "^-(o|MF|MT|MQ)$")
      set(skip_next TRUE)
    elseif(NOT argument STREQUAL "-c")
      list(APPEND kept "${argument}")
    endif()
  endforeach()
  execute_process(COMMAND "${COMPILER}" ${gate_flags} ${kept}
                  WORKING_DIRECTORY "${directory}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  math(EXPR checked "${checked} + 1")
  if(NOT status EQUAL 0)
    string(APPEND failures "\n${file}:\n${err}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "sources that a macOS build would not compile:${failures}")
endif()
message(STATUS "POSIX gate: ${checked} sources compile as on macOS (share ${SHARD} of ${SHARDS})")
