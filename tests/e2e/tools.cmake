# The tools the end-to-end tests need. quorvel_e2e_tools(<missing-var>) finds them (setting
# QUORVEL_WEBDRIVER, QUORVEL_XVFB_RUN, QUORVEL_DBUS_RUN_SESSION, QUORVEL_E2E_NODE and
# QUORVEL_WESTON) and names the missing ones that every test needs; weston only switches off
# the tests that run under it. In CI (CI=true) any missing tool fails the configuration: a
# run must not go green without these tests. Run as a script (cmake -P) it only does that
# check.
function(quorvel_e2e_tools missing_var)
  set(missing "")
  set(missing_in_ci "")
  foreach(pair "QUORVEL_WEBDRIVER:WebKitWebDriver" "QUORVEL_XVFB_RUN:xvfb-run"
               "QUORVEL_DBUS_RUN_SESSION:dbus-run-session" "QUORVEL_E2E_NODE:node"
               "QUORVEL_WESTON:weston")
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 variable)
    list(GET pair 1 program)
    find_program(${variable} ${program})
    if(NOT ${variable})
      list(APPEND missing_in_ci ${program})
      if(NOT program STREQUAL "weston")
        list(APPEND missing ${program})
      endif()
    endif()
    set(${variable} "${${variable}}" PARENT_SCOPE)
  endforeach()
  if(missing_in_ci AND "$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR
            "End-to-end tests cannot run in CI: missing ${missing_in_ci} (run `make deps`)")
  endif()
  set(${missing_var} "${missing}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  quorvel_e2e_tools(missing)
  message(STATUS "End-to-end tools missing: ${missing}")
endif()
