#include "scheme_links_gtk.hpp"

#include <gio/gio.h>

#include "gobject_ptr.hpp"
#include "shell/scheme_link.hpp"

namespace shell::gtk {

namespace {

constexpr int kCancel = 0;
constexpr int kOpen = 1;

}  // namespace

std::optional<std::string> scheme_application(const std::string& scheme) {
  auto app = GObjectPtr<GAppInfo>::adopt(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
  if (!app) return std::nullopt;
  const char* name = g_app_info_get_display_name(app.get());
  if (name == nullptr || *name == '\0') return std::nullopt;
  return std::string(name);
}

SchemeLinkOffer::SchemeLinkOffer(WindowBar& bar, std::vector<std::string> own_schemes,
                                 std::function<void(const std::string&)> open)
    : bar_(bar), own_schemes_(std::move(own_schemes)), open_(std::move(open)) {}

bool SchemeLinkOffer::offer(const std::string& address) {
  SchemeLink link = scheme_link(address, own_schemes_, scheme_application);
  using Verdict = SchemeLink::Verdict;
  if (link.verdict == Verdict::never || link.verdict == Verdict::not_a_scheme_link) return false;
  g_log("quorvel", G_LOG_LEVEL_DEBUG, "scheme link: %s", link.text.c_str());
  if (link.verdict == Verdict::no_application) {
    bar_.ask(kSchemeLinkPromptKey,
             {link.text, {{"_Close", "Close: " + link.text, kCancel, true}}, BarTone::warning},
             [](int) {});
    return true;
  }
  const std::string opens = "Open Link with " + link.application;
  bar_.ask(
      kSchemeLinkPromptKey,
      {link.text,
       {{"_Open Link", opens, kOpen, false}, {"_Cancel", "Cancel: " + link.text, kCancel, false}},
       BarTone::info},
      [this, address](int answer) {
        g_log("quorvel", G_LOG_LEVEL_DEBUG, "scheme link %s",
              answer == kOpen ? "opened" : "cancelled");
        if (answer == kOpen) open_(address);
      });
  return true;
}

}  // namespace shell::gtk
