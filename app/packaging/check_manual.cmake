# The manual page as installed (compressed) renders without a complaint: `man -l` with every
# groff warning on (-ww), and mandoc's checker down to its warnings. Both read the
# compressed file themselves.
# Usage: cmake -DPAGE=<page.1.gz> [-DMAN=<man>] [-DMANDOC=<mandoc>] -P check_manual.cmake
cmake_minimum_required(VERSION 3.25)
set(problems "")
if(MAN)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env MANWIDTH=80 "${MAN}" --warnings=w -l "${PAGE}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE rendered ERROR_VARIABLE complaints)
  if(NOT status EQUAL 0 OR NOT complaints STREQUAL "" OR NOT rendered MATCHES "\nNAME\n")
    string(APPEND problems "man -l ${PAGE} (status ${status}): ${complaints}\n")
  endif()
endif()
if(MANDOC)
  execute_process(COMMAND "${MANDOC}" -T lint -W warning "${PAGE}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE complaints ERROR_VARIABLE complaints)
  if(NOT status EQUAL 0 OR NOT complaints STREQUAL "")
    string(APPEND problems "mandoc -T lint (status ${status}): ${complaints}\n")
  endif()
endif()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
message(STATUS "the manual page renders cleanly")
