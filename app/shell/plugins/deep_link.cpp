/*
 * Picks the links of the configured schemes out of start arguments and system requests, remembers
 * the latest non-empty set and announces deliveries as events. Start arguments and open_urls share
 * one path: filter, record, then queue or emit depending on ready_. Arguments handed over by a
 * later start are recorded without an event. mutex_ guards the recorded set, the queue and ready_,
 * while schemes_ is filled by initialize() before anything is filtered against it.
 */
#include "plugins/deep_link.hpp"

#include <algorithm>
#include <utility>

#include "plugins/single_instance.hpp"
#include "shell/config.hpp"
#include "shell/json.hpp"
#include "url/url.hpp"

namespace shell {

namespace {

// A scheme as the URL parser leaves it: a lower-case ASCII letter, then letters, digits, "+-.".
bool valid_scheme(std::string_view scheme) {
  if (scheme.empty() || scheme[0] < 'a' || scheme[0] > 'z') return false;
  return std::ranges::all_of(scheme, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
}

Json text_array(const std::vector<std::string>& texts) {
  Json array = Json::array();
  for (const auto& text : texts) array.push_back(text);
  return array;
}

}  // namespace

std::vector<std::string> links_among(const std::vector<std::string>& texts,
                                     const std::vector<std::string>& schemes) {
  std::vector<std::string> links;
  for (const auto& text : texts) {
    auto link = url::parse(text);
    // Text that does not parse, such as an ordinary command-line option, is skipped without an
    // error.
    if (!link) continue;
    if (std::ranges::find(schemes, link->scheme()) == schemes.end()) continue;
    links.push_back(link->href());
  }
  return links;
}

DeepLinkPlugin::DeepLinkPlugin(std::vector<std::string> arguments)
    : arguments_(std::move(arguments)) {}

std::expected<void, std::string> DeepLinkPlugin::initialize(const AppHandle& app) {
  app_ = app.weak();
  schemes_ = app.config().deep_link_schemes;
  for (const auto& scheme : schemes_) {
    // links_among compares schemes exactly with the parser's lower-case form, so a configured
    // "Foo" would match nothing; it fails the start instead.
    if (!valid_scheme(scheme))
      return std::unexpected("invalid deep-link scheme \"" + scheme + "\"");
  }
  // Links that started this process: nothing listens for them yet, so they wait for ready().
  if (arguments_.size() > 1)
    open_urls(links_among({arguments_.begin() + 1, arguments_.end()}, schemes_));
  // Element 0 is skipped as in arguments_, so an array needs two elements to hold a link. The
  // non-throwing parse turns malformed JSON into a value that is no array.
  app.listen(std::string(kStartArgumentsEvent), [this](const std::string& payload) {
    auto arguments = Json::parse(payload, nullptr, false);
    if (!arguments.is_array() || arguments.size() < 2) return;
    std::vector<std::string> texts;
    for (auto it = arguments.begin() + 1; it != arguments.end(); ++it)
      if (it->is_string()) texts.push_back(it->get<std::string>());
    record(links_among(texts, schemes_));
  });
  return {};
}

void DeepLinkPlugin::ready(const AppHandle& app) {
  std::vector<std::vector<std::string>> waiting;
  {
    // Setting the flag and taking the queue under one lock leaves no delivery stranded between
    // them. Emitting waits until the lock is released, since a listener calling current() would
    // otherwise lock mutex_ twice.
    std::lock_guard lock(mutex_);
    ready_ = true;
    waiting.swap(waiting_);
  }
  for (const auto& links : waiting) app.emit(std::string(kNewUrlEvent), text_array(links).dump());
}

void DeepLinkPlugin::record(std::vector<std::string> links) {
  // A delivery without links of ours keeps the previous set.
  if (links.empty()) return;
  std::lock_guard lock(mutex_);
  current_ = std::move(links);
}

std::vector<std::string> DeepLinkPlugin::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

void DeepLinkPlugin::open_urls(const std::vector<std::string>& urls) {
  auto links = links_among(urls, schemes_);
  if (links.empty()) return;
  record(links);
  {
    std::lock_guard lock(mutex_);
    if (!ready_) {
      waiting_.push_back(std::move(links));
      return;
    }
  }
  // The weak handle yields nothing once the application is gone; the links then stay recorded but
  // unannounced.
  if (auto app = app_.lock()) app->emit(std::string(kNewUrlEvent), text_array(links).dump());
}

bool DeepLinkPlugin::handle(std::string_view command, Invocation& invocation) {
  if (command != "get_current") return false;
  auto links = current();
  invocation.responder.resolve(links.empty() ? Json(nullptr) : text_array(links));
  return true;
}

}  // namespace shell
