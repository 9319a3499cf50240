# Builds the sign-in page (Vite + TypeScript, sources at the repository root)
# into this build tree, so that several build directories with different
# service addresses can coexist. The resource generator embeds
# QUORVEL_PAGE_DIST_DIR and depends on QUORVEL_PAGE_STAMP. A second build of
# the same project makes the page shown when the web app cannot be reached, one
# self-contained document in QUORVEL_UNREACHABLE_PAGE.
#
# The same file runs in script mode (cmake -P) as the build step itself: it
# checks that the Node packages are installed, type-checks the script and runs
# the Vite build with the service address in its environment.

if(CMAKE_SCRIPT_MODE_FILE)
  foreach(tool vite tsc)
    if(NOT EXISTS "${SOURCE_DIR}/node_modules/.bin/${tool}")
      message(FATAL_ERROR
        "The page's Node packages are not installed (${SOURCE_DIR}/node_modules/.bin/${tool} "
        "is missing). Run `make deps` (it runs `npm ci`) and build again.")
    endif()
  endforeach()
  set(ENV{VITE_QUORVEL_APP_URL} "${APP_URL}")
  set(ENV{VITE_QUORVEL_API_URL} "${APP_URL}/api/desktop/v1")
  execute_process(
    COMMAND "${NODE}" node_modules/typescript/bin/tsc --noEmit -p tsconfig.json
    WORKING_DIRECTORY "${SOURCE_DIR}"
    COMMAND_ERROR_IS_FATAL ANY)
  execute_process(
    COMMAND "${NODE}" node_modules/vite/bin/vite.js build
            --outDir "${OUT_DIR}" --emptyOutDir --logLevel warn
    WORKING_DIRECTORY "${SOURCE_DIR}"
    COMMAND_ERROR_IS_FATAL ANY)
  execute_process(
    COMMAND "${NODE}" node_modules/vite/bin/vite.js build --mode unreachable
            --outDir "${UNREACHABLE_OUT_DIR}" --emptyOutDir --logLevel warn
    WORKING_DIRECTORY "${SOURCE_DIR}"
    COMMAND_ERROR_IS_FATAL ANY)
  file(TOUCH "${STAMP}")
  return()
endif()

find_program(QUORVEL_NODE node DOC "Node.js, to build and test the sign-in page")
if(NOT QUORVEL_NODE)
  message(FATAL_ERROR "Node.js (node) is needed to build the sign-in page; run `make deps`.")
endif()

set(QUORVEL_PAGE_DIST_DIR "${CMAKE_BINARY_DIR}/dist" CACHE INTERNAL
    "Build output of the sign-in page, embedded into the program")
set(QUORVEL_UNREACHABLE_PAGE "${CMAKE_BINARY_DIR}/dist-unreachable/unreachable.html" CACHE INTERNAL
    "Build output of the page shown when the web app cannot be reached")
set(QUORVEL_PAGE_STAMP "${CMAKE_BINARY_DIR}/dist.stamp" CACHE INTERNAL
    "Touched after every build of the sign-in page")

file(GLOB quorvel_page_sources CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/src/*"
  "${CMAKE_SOURCE_DIR}/public/*")
list(APPEND quorvel_page_sources
  "${CMAKE_SOURCE_DIR}/index.html"
  "${CMAKE_SOURCE_DIR}/unreachable.html"
  "${CMAKE_SOURCE_DIR}/favicon.svg"
  "${CMAKE_SOURCE_DIR}/logo-stickman.svg"
  "${CMAKE_SOURCE_DIR}/package.json"
  "${CMAKE_SOURCE_DIR}/package-lock.json"
  "${CMAKE_SOURCE_DIR}/tsconfig.json"
  "${CMAKE_SOURCE_DIR}/vite.config.ts"
  "${CMAKE_CURRENT_LIST_FILE}")

add_custom_command(
  OUTPUT "${QUORVEL_PAGE_STAMP}"
  BYPRODUCTS "${QUORVEL_PAGE_DIST_DIR}/index.html" "${QUORVEL_UNREACHABLE_PAGE}"
  COMMAND "${CMAKE_COMMAND}"
          "-DSOURCE_DIR=${CMAKE_SOURCE_DIR}"
          "-DOUT_DIR=${QUORVEL_PAGE_DIST_DIR}"
          "-DUNREACHABLE_OUT_DIR=${CMAKE_BINARY_DIR}/dist-unreachable"
          "-DSTAMP=${QUORVEL_PAGE_STAMP}"
          "-DAPP_URL=${QUORVEL_APP_URL}"
          "-DNODE=${QUORVEL_NODE}"
          -P "${CMAKE_CURRENT_LIST_FILE}"
  DEPENDS ${quorvel_page_sources}
  COMMENT "Building the sign-in page for ${QUORVEL_APP_URL}"
  VERBATIM)
add_custom_target(quorvel_page ALL DEPENDS "${QUORVEL_PAGE_STAMP}")

# --no-install: never fetch a test runner from the registry in place of the
# locked one; without node_modules the test fails and says so.
add_test(NAME page_tests
  COMMAND npx --no-install vitest run --reporter=default
  WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}")
add_test(NAME page_test_types
  COMMAND npx --no-install tsc --noEmit -p tests/page/tsconfig.json
  WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}")
