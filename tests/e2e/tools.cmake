# The tools the end-to-end tests need. quorvel_e2e_tools(<missing-var>) finds them (setting
# QUORVEL_WEBDRIVER, QUORVEL_XVFB_RUN, QUORVEL_DBUS_RUN_SESSION, QUORVEL_E2E_NODE) and names
# the missing ones. In CI (CI=true) a missing tool fails the configuration: a run must not
# go green without these tests. Run as a script (cmake -P) it only does that check.
function(quorvel_e2e_tools missing_var)
  set(missing "")
  foreach(pair "QUORVEL_WEBDRIVER:WebKitWebDriver" "QUORVEL_XVFB_RUN:xvfb-run"
               "QUORVEL_DBUS_RUN_SESSION:dbus-run-session" "QUORVEL_E2E_NODE:node")
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 variable)
    list(GET pair 1 program)
    find_program(${variable} ${program})
    if(NOT ${variable})
      list(APPEND missing ${program})
    endif()
    set(${variable} "${${variable}}" PARENT_SCOPE)
  endforeach()
  if(missing AND "$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "End-to-end tests cannot run in CI: missing ${missing} (run `make deps`)")
  endif()
  set(${missing_var} "${missing}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  quorvel_e2e_tools(missing)
  message(STATUS "End-to-end tools missing: ${missing}")
endif()
