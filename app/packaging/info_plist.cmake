# Writes the bundle's Info.plist from Info.plist.in: the identity variables (QUORVEL_...) must
# be set, the oldest macOS is the one the build targets, and only a build configured with a
# development page (QUORVEL_DEV_PAGE_URL, plain http on this machine) lets App Transport
# Security allow local networking; a release bundle keeps its defaults.
function(quorvel_write_info_plist template output minimum dev_page_url)
  set(QUORVEL_MACOS_MINIMUM "${minimum}")
  set(QUORVEL_PLIST_DEV_ENTRIES "")
  if(NOT dev_page_url STREQUAL "")
    string(CONCAT QUORVEL_PLIST_DEV_ENTRIES
           "  <key>NSAppTransportSecurity</key>\n"
           "  <dict>\n"
           "    <key>NSAllowsLocalNetworking</key>\n"
           "    <true/>\n"
           "  </dict>\n")
  endif()
  configure_file("${template}" "${output}" @ONLY)
endfunction()
