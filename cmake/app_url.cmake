# The origins a build is configured with: a scheme, a host and an optional port, nothing
# more.
#
# The web app's origin: a path or a final "/" would put a doubled "/" into every service
# address and deep link. Plain http is accepted only for a service on this machine (the
# stand-in service of `make run` and the tests): anywhere else it would send the session
# token in the clear.
#
# The development page's origin (`make dev`): its pages may use the bridge, and so read the
# session token, so it can only be Vite's server on this machine over http; a build not made
# for development leaves it empty.
#
# Included by the build; also runs alone, which is how its tests call it:
#   cmake -DQUORVEL_APP_URL=<origin> -P cmake/app_url.cmake
#   cmake -DQUORVEL_DEV_PAGE_URL=<origin> -P cmake/app_url.cmake
set(QUORVEL_ORIGIN_HOST
    "([A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*")
set(QUORVEL_ORIGIN_PORT "(:[0-9][0-9]?[0-9]?[0-9]?[0-9]?)?")
set(QUORVEL_ORIGIN_LOOPBACK "(127\\.0\\.0\\.1|localhost|\\[::1\\])")

function(quorvel_check_app_url url)
  set(port "${QUORVEL_ORIGIN_PORT}")
  if(url MATCHES "^https://${QUORVEL_ORIGIN_HOST}${port}$" OR
     url MATCHES "^http://${QUORVEL_ORIGIN_LOOPBACK}${port}$")
    return()
  endif()
  message(FATAL_ERROR
    "QUORVEL_APP_URL must be an https origin (scheme, host and an optional port, with no path "
    "or final \"/\"), or an http one on this machine (127.0.0.1, localhost or [::1]); "
    "it is \"${url}\"")
endfunction()

function(quorvel_check_dev_page_url url)
  if(url STREQUAL "" OR url MATCHES "^http://${QUORVEL_ORIGIN_LOOPBACK}${QUORVEL_ORIGIN_PORT}$")
    return()
  endif()
  message(FATAL_ERROR
    "QUORVEL_DEV_PAGE_URL must be empty or the http origin of a server on this machine "
    "(127.0.0.1, localhost or [::1] and an optional port, with no path or final \"/\"); "
    "it is \"${url}\"")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(DEFINED QUORVEL_APP_URL OR NOT DEFINED QUORVEL_DEV_PAGE_URL)
    quorvel_check_app_url("${QUORVEL_APP_URL}")
  endif()
  if(DEFINED QUORVEL_DEV_PAGE_URL)
    quorvel_check_dev_page_url("${QUORVEL_DEV_PAGE_URL}")
  endif()
endif()
