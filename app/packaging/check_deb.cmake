# Builds the Debian package from the build tree and checks that it carries what the desktop
# and software centres need, as an installed tree does (check_tree.cmake), what Debian asks
# of every package (a copyright file, a changelog, an extended description; lintian, when
# given, finds neither an error nor a warning), and that the package manager describes the
# program in the words of the metainfo.
# Usage: cmake -DBUILD_DIR=... -DCPACK=<cpack> -DDPKG_DEB=<dpkg-deb> -DWORK=<folder prefix>
#        -DIDENTIFIER=... -DEXECUTABLE=... [-DAPPSTREAMCLI=<appstreamcli>]
#        [-DLINTIAN=<lintian>] -P check_deb.cmake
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
execute_process(COMMAND "${DPKG_DEB}" --field "${packages}" Depends OUTPUT_VARIABLE depends
                OUTPUT_STRIP_TRAILING_WHITESPACE)
foreach(needed bubblewrap xdg-dbus-proxy)
  if(NOT depends MATCHES "(^|, )${needed}( |,|$)")
    string(APPEND problems "the package does not depend on ${needed} (Depends: ${depends})\n")
  endif()
endforeach()
include("${CMAKE_CURRENT_LIST_DIR}/check_tree.cmake")
check_tree("${root}/usr" TRUE problems)

# The copyright file in Debian's machine-readable form, under the metainfo's licence.
set(doc "${root}/usr/share/doc/${EXECUTABLE}")
set(metainfo "${root}/usr/share/metainfo/${IDENTIFIER}.metainfo.xml")
file(READ "${metainfo}" metainfo_text)
string(REGEX MATCH "<project_license>([^<]*)</project_license>" _ "${metainfo_text}")
set(licence "${CMAKE_MATCH_1}")
if(NOT EXISTS "${doc}/copyright")
  string(APPEND problems "missing ${doc}/copyright\n")
else()
  file(STRINGS "${doc}/copyright" copyright)
  list(GET copyright 0 format)
  if(NOT format STREQUAL "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
    string(APPEND problems "${doc}/copyright is not in the machine-readable form: ${format}\n")
  endif()
  if(licence STREQUAL "" OR NOT "License: ${licence}" IN_LIST copyright)
    string(APPEND problems "${doc}/copyright lacks the metainfo's licence \"${licence}\"\n")
  endif()
endif()
foreach(compressed "${doc}/changelog.gz" "${root}/usr/share/man/man1/${EXECUTABLE}.1.gz")
  if(NOT EXISTS "${compressed}")
    string(APPEND problems "missing ${compressed}\n")
    continue()
  endif()
  file(READ "${compressed}" magic LIMIT 2 HEX)
  if(NOT magic STREQUAL "1f8b")
    string(APPEND problems "${compressed} is not compressed with gzip\n")
  endif()
endforeach()

# The control file's description: the metainfo's summary, then its paragraphs with a " ."
# line between them. Both are compared as words with "|" where a paragraph ends.
function(words_of text out)
  string(REGEX REPLACE "[ \t\n]+" " " text "${text}")
  string(STRIP "${text}" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
string(REGEX MATCH "<summary>([^<]*)</summary>" _ "${metainfo_text}")
set(summary "${CMAKE_MATCH_1}")
string(REGEX MATCH "<description>(.*)</description>" _ "${metainfo_text}")
string(REGEX REPLACE "</p>[ \t\n]*<p>" " | " paragraphs "${CMAKE_MATCH_1}")
string(REGEX REPLACE "</?p>" "" paragraphs "${paragraphs}")
words_of("${summary} | ${paragraphs}" expected)
execute_process(COMMAND "${DPKG_DEB}" --field "${packages}" Description
                OUTPUT_VARIABLE description)
string(FIND "${description}" "\n" end)
string(SUBSTRING "${description}" 0 ${end} first_line)
string(SUBSTRING "${description}" ${end} -1 extended)
string(REPLACE "\n .\n" " | " extended "${extended}")
words_of("${first_line} | ${extended}" described)
if(NOT described STREQUAL expected)
  string(APPEND problems "the package's description is not the metainfo's:\n"
         "  package:  ${described}\n  metainfo: ${expected}\n")
endif()

if(LINTIAN)
  execute_process(COMMAND "${LINTIAN}" --fail-on error,warning --tag-display-limit 0
                          "${packages}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    string(APPEND problems "lintian finds faults in the package:\n${output}${errors}\n")
  endif()
endif()

file(REMOVE_RECURSE "${work}")
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
message(STATUS "the Debian package is complete")
