# The web app's origin as a build is configured with: a scheme, a host and an optional port,
# nothing more. A path or a final "/" would put a doubled "/" into every service address and
# deep link. Plain http is accepted only for a service on this machine (the stand-in service
# of `make run` and the tests): anywhere else it would send the session token in the clear.
#
# Included by the build; also runs alone, which is how its tests call it:
#   cmake -DQUORVEL_APP_URL=<origin> -P cmake/app_url.cmake
function(quorvel_check_app_url url)
  set(host "([A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*")
  set(port "(:[0-9][0-9]?[0-9]?[0-9]?[0-9]?)?")
  set(loopback "(127\\.0\\.0\\.1|localhost|\\[::1\\])")
  if(url MATCHES "^https://${host}${port}$" OR url MATCHES "^http://${loopback}${port}$")
    return()
  endif()
  message(FATAL_ERROR
    "QUORVEL_APP_URL must be an https origin (scheme, host and an optional port, with no path "
    "or final \"/\"), or an http one on this machine (127.0.0.1, localhost or [::1]); "
    "it is \"${url}\"")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  quorvel_check_app_url("${QUORVEL_APP_URL}")
endif()
