#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "gobject_ptr.hpp"
#include "shell/navigation_policy.hpp"

namespace shell::gtk {

// Turns a web view's policy questions about navigations and new windows into the window's
// NavigationPolicy and carries out its answers; loads of the program's own go through it, so
// that the policy knows them. Lives as long as its web view. Responses (downloads) are left
// to the other handlers of decide-policy.
class GtkNavigation {
 public:
  GtkNavigation(WebKitWebView* view, NavigationPolicy policy,
                std::function<void(const std::string&)> open_outside);
  ~GtkNavigation();
  GtkNavigation(const GtkNavigation&) = delete;
  GtkNavigation& operator=(const GtkNavigation&) = delete;

  // The program loads `url` into the view.
  void load(const std::string& url, AddressUse use = AddressUse::lasting);
  // Told of a link to another application that the user followed and the window refused.
  void on_scheme_link(std::function<void(const std::string&)> offer) {
    scheme_link_ = std::move(offer);
  }
  // The program is about to show a page of its own under `url` (it could not be reached).
  void expect(const std::string& url) { policy_.program_shows_own_page(url); }
  void go_back();
  void go_forward();
  // Loads the current page again; one that admitted a single visit starts again from the
  // window's first page.
  void reload();
  // The address to load to show `url` again.
  std::string reload_address(const std::string& url) const { return policy_.reload_address(url); }

 private:
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                 GError* error, gpointer self);

  struct FrameQuestion;

  void carry_out(WebKitPolicyDecision* decision, const NavigationDecision& verdict);
  void offer_scheme_link(const NavigationRequest& request, const NavigationDecision& verdict);
  void go(WebKitBackForwardListItem* item);
  void ask_whether_frame(WebKitPolicyDecision* decision, NavigationRequest request);
  static void on_frame_answer(GObject* view, GAsyncResult* result, gpointer question);

  WebKitWebView* view_;
  GObjectPtr<GCancellable> cancel_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  bool main_loading_ = false;  // a main-frame load has started and not yet committed or failed
  NavigationPolicy policy_;
  std::function<void(const std::string&)> open_outside_;
  std::function<void(const std::string&)> scheme_link_;
};

}  // namespace shell::gtk
