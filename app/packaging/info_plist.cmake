# Writes the bundle's Info.plist from Info.plist.in: the identity variables (QUORVEL_...,
# QUORVEL_RELEASE_YEAR among them) must be set, and the oldest macOS is the one the build
# targets. App Transport Security refuses plain http, so a bundle that talks to a plain-http
# address lets it allow local networking (IP addresses and local names only): one built for
# development (QUORVEL_DEV_PAGE_URL, Vite's page on this machine), or one whose web app is
# the stand-in service on this machine (QUORVEL_APP_URL http://127.0.0.1:..., as `make run`
# and the test trees build it; the configure step accepts plain http only on loopback). A
# shipped bundle (https) carries no exception at all.
function(quorvel_write_info_plist template output minimum dev_page_url app_url)
  set(QUORVEL_MACOS_MINIMUM "${minimum}")
  set(QUORVEL_PLIST_COPYRIGHT
      "Copyright © ${QUORVEL_RELEASE_YEAR} ${QUORVEL_PRODUCT_NAME}. All rights reserved.")
  set(QUORVEL_PLIST_LOCAL_ENTRIES "")
  if(NOT dev_page_url STREQUAL "" OR app_url MATCHES "^http://")
    string(CONCAT QUORVEL_PLIST_LOCAL_ENTRIES
           "  <key>NSAppTransportSecurity</key>\n"
           "  <dict>\n"
           "    <key>NSAllowsLocalNetworking</key>\n"
           "    <true/>\n"
           "  </dict>\n")
  endif()
  configure_file("${template}" "${output}" @ONLY)
endfunction()
