#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "gobject_ptr.hpp"
#include "shell/posted_tasks.hpp"
#include "shell/runtime.hpp"
#include "shell/unique_function.hpp"
#include "shell/window_registry.hpp"
#include "tray_gtk.hpp"
#include "tray_host.hpp"
#include "web_window.hpp"

namespace shell::gtk {

// GTK 3 windows with WebKitGTK web views, all sharing one web context.
class GtkRuntime : public Runtime {
 public:
  GtkRuntime();
  ~GtkRuntime() override;

  std::expected<void, std::string> init(RuntimeHost& host) override;
  int run(std::function<void()> on_ready) override;
  bool post(UniqueFunction<void()> task) override;
  bool is_main_thread() const override;
  void quit(int code) override;
  void request_quit(int code) override;

  bool has_window(std::string_view label) override;
  std::expected<void, std::string> show_window(std::string_view label) override;
  std::expected<void, std::string> focus_window(std::string_view label) override;
  std::expected<void, std::string> navigate_window(std::string_view label, const std::string& url,
                                                   AddressUse use) override;
  std::expected<void, std::string> create_window(const WindowSpec& wanted) override;
  std::expected<void, std::string> create_tray(TraySpec wanted) override;
  void open_with_default_handler(const std::string& address, Opened done) override;

 private:
  static gboolean run_posted(gpointer self);
  static void on_download_started(WebKitWebContext* context, WebKitDownload* download,
                                  gpointer self);
  static gboolean add_larger_drawings(gpointer self);
  static gboolean start_script_engine(gpointer self);
  std::expected<GObjectPtr<WebKitWebContext>, std::string> make_context();
  static void check_spelling(WebKitWebContext* context);
  void make_asks(const Config& config);
  WebKitWebView* main_view();
  void end_if_unreachable();

  RuntimeHost* host_ = nullptr;
  std::thread::id main_thread_;
  GObjectPtr<WebKitWebContext> context_;
  std::unique_ptr<DesktopAsks> asks_;  // outlives the windows, which hold on to it
  GtkViewSetup setup_;
  WindowRegistry windows_;
  std::vector<std::unique_ptr<TrayGtk>> trays_;  // kept until the process ends
  std::unique_ptr<TrayHostWatch> tray_hosts_;    // from the first tray on
  GMainLoop* loop_ = nullptr;
  int exit_code_ = 0;
  int quit_code_ = 0;                // for the windows closing on the way to a requested end
  std::optional<Icon> larger_icon_;  // its larger drawings, until the loop is idle
  guint larger_icon_source_ = 0;
  guint script_engine_source_ = 0;  // until the loop is idle
  PostedTasks posted_;
};

}  // namespace shell::gtk
