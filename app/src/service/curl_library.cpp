#include "service/curl_library.hpp"

#include <optional>

#include "service/runtime_library.hpp"

namespace quorvel::http {

namespace {

using GlobalInit = decltype(&::curl_global_init);

#if defined(__APPLE__)

// The application bundle carries the library the program links.
std::optional<CurlLibrary> load(GlobalInit& init) {
  init = &::curl_global_init;
  return CurlLibrary{&::curl_easy_init,     &::curl_easy_setopt,  &::curl_easy_perform,
                     &::curl_easy_getinfo,  &::curl_easy_cleanup, &::curl_slist_append,
                     &::curl_slist_free_all};
}

#else

std::optional<CurlLibrary> load(GlobalInit& init) {
  // The runtime name the build linked against and the package depends on. Never unloaded: a
  // name lookup that an exchange stopped waiting for may still run on a thread of libcurl's
  // when the process ends.
  void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;
  CurlLibrary curl{};
  bool found = find_entry(library, "curl_global_init", init) &&
               find_entry(library, "curl_easy_init", curl.easy_init) &&
               find_entry(library, "curl_easy_setopt", curl.easy_setopt) &&
               find_entry(library, "curl_easy_perform", curl.easy_perform) &&
               find_entry(library, "curl_easy_getinfo", curl.easy_getinfo) &&
               find_entry(library, "curl_easy_cleanup", curl.easy_cleanup) &&
               find_entry(library, "curl_slist_append", curl.slist_append) &&
               find_entry(library, "curl_slist_free_all", curl.slist_free_all);
  if (!found) return std::nullopt;
  return curl;
}

#endif

std::optional<CurlLibrary> load_and_initialise() {
  GlobalInit init = nullptr;
  auto curl = load(init);
  if (!curl || init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return std::nullopt;
  return curl;
}

}  // namespace

const CurlLibrary* curl_library() {
  static const std::optional<CurlLibrary> loaded = load_and_initialise();
  return loaded ? &*loaded : nullptr;
}

}  // namespace quorvel::http
