# Checks where cmake/homebrew.cmake looks for the keg-only formulae, with a stand-in for brew
# that knows two of the three, as on a Mac where icu4c is not installed:
#   cmake -DWORK=<folder> -P cmake/homebrew_test.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/Cellar/curl" "${WORK}/Cellar/openssl@3")
file(WRITE "${WORK}/brew" "#!/bin/sh\n[ \"$1\" = --prefix ] && echo \"${WORK}/Cellar/$2\"\n")
file(CHMOD "${WORK}/brew" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

set(APPLE 1)
set(QUORVEL_BREW "${WORK}/brew")
set(CMAKE_PREFIX_PATH "/chosen/by/the/user")
include("${CMAKE_CURRENT_LIST_DIR}/homebrew.cmake")

# The user's own choice first, then the kegs brew names; a formula whose folder is missing
# (icu4c here, when /opt/homebrew/opt and /usr/local/opt have none either) adds nothing.
set(expected "/chosen/by/the/user;${WORK}/Cellar/curl;${WORK}/Cellar/openssl@3")
foreach(root /opt/homebrew/opt /usr/local/opt)
  if(IS_DIRECTORY "${root}/icu4c")
    list(APPEND expected "${root}/icu4c")
    break()
  endif()
endforeach()
if(NOT CMAKE_PREFIX_PATH STREQUAL expected)
  message(FATAL_ERROR "CMAKE_PREFIX_PATH is\n  ${CMAKE_PREFIX_PATH}\nnot\n  ${expected}")
endif()

# Without brew, the usual places alone; none of them here means nothing is added.
unset(brew_prefixes)
set(QUORVEL_BREW "QUORVEL_BREW-NOTFOUND")
set(CMAKE_PREFIX_PATH "")
include("${CMAKE_CURRENT_LIST_DIR}/homebrew.cmake")
foreach(entry IN LISTS CMAKE_PREFIX_PATH)
  if(NOT entry MATCHES "^(/opt/homebrew/opt|/usr/local/opt)/(curl|openssl@3|icu4c)$")
    message(FATAL_ERROR "Without brew, CMAKE_PREFIX_PATH has ${entry}")
  endif()
endforeach()
message(STATUS "Homebrew's kegs are searched as expected")
