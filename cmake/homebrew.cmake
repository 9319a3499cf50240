# On macOS the libraries the program links come from Homebrew, and three of them are
# keg-only: Homebrew leaves curl, openssl@3 and icu4c out of its prefix because macOS has
# its own (a libcurl on LibreSSL, LibreSSL itself, ICU without headers), so a plain configure
# would find macOS's libcurl, whose TLS contexts are not OpenSSL's. Their own prefixes join
# CMAKE_PREFIX_PATH, which is searched before the system's folders: `brew --prefix <formula>`,
# or the usual places of Apple-silicon and Intel installations when brew is not on the PATH.
# A library chosen on the command line (CURL_LIBRARY, OPENSSL_ROOT_DIR, ICU_ROOT, an earlier
# CMAKE_PREFIX_PATH entry) still wins.
if(NOT APPLE)
  return()
endif()
find_program(QUORVEL_BREW brew PATHS /opt/homebrew/bin /usr/local/bin)
set(brew_prefixes "")
foreach(formula curl openssl@3 icu4c)
  set(prefix "")
  if(QUORVEL_BREW)
    execute_process(COMMAND "${QUORVEL_BREW}" --prefix "${formula}" OUTPUT_VARIABLE prefix
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT IS_DIRECTORY "${prefix}")
    set(prefix "")
    foreach(root /opt/homebrew/opt /usr/local/opt)
      if(IS_DIRECTORY "${root}/${formula}")
        set(prefix "${root}/${formula}")
        break()
      endif()
    endforeach()
  endif()
  if(prefix)
    list(APPEND brew_prefixes "${prefix}")
  else()
    message(STATUS "Homebrew's ${formula} not found (`brew bundle` in the project installs it)")
  endif()
endforeach()
list(APPEND CMAKE_PREFIX_PATH ${brew_prefixes})
message(STATUS "Homebrew prefixes searched: ${brew_prefixes}")
