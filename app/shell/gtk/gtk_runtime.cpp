#include "gtk_runtime.hpp"

#include <gtk/gtk.h>

#include "automation.hpp"
#include "default_handler.hpp"
#include "icon_pixbuf.hpp"
#include "packaged_scheme.hpp"
#include "posix/private_dir.hpp"
#include "sandbox.hpp"
#include "shell/gtk_backend.hpp"
#include "shell/paths.hpp"
#include "shell/start_trace.hpp"
#include "tray_gtk.hpp"

namespace shell {

std::unique_ptr<Runtime> make_gtk_runtime() {
  return std::make_unique<gtk::GtkRuntime>();
}

}  // namespace shell

namespace shell::gtk {

namespace {

// Windows that have no icon of their own show these drawings: a task bar on a screen that
// scales picks the sharpest. Windows that already show the default list are updated.
void set_default_icon(const std::vector<GObjectPtr<GdkPixbuf>>& drawings) {
  GList* list = nullptr;
  for (auto it = drawings.rbegin(); it != drawings.rend(); ++it)
    list = g_list_prepend(list, it->get());
  gtk_window_set_default_icon_list(list);
  g_list_free(list);
}

}  // namespace

GtkRuntime::GtkRuntime() : main_thread_(std::this_thread::get_id()) {}

GtkRuntime::~GtkRuntime() {
  if (larger_icon_source_ != 0) g_source_remove(larger_icon_source_);
  if (script_engine_source_ != 0) g_source_remove(script_engine_source_);
  windows_.clear();
}

std::expected<void, std::string> GtkRuntime::init(RuntimeHost& host) {
  host_ = &host;
  main_thread_ = std::this_thread::get_id();
  const Config& config = host.config();
  // Tried beside GTK's start; the answer is needed before the web context is made.
  SandboxProbe sandbox = probe_engine_sandbox();
  if (g_get_prgname() == nullptr) g_set_prgname(config.identifier.c_str());
  g_set_application_name(config.product_name.c_str());
  // No argv: every argument belongs to the program, none to GTK.
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open the display");
  trace_start("toolkit ready");
  // The small picture is raw pixels, ready at once, so no window ever shows without an
  // icon. Its larger drawings are PNG, and decoding them and sending them to the display
  // would hold the start; they follow once the loop is idle (see run).
  if (const auto& icon = config.default_window_icon) {
    if (auto small = icon_pixbuf(*icon)) {
      std::vector<GObjectPtr<GdkPixbuf>> drawings;
      drawings.push_back(std::move(small));
      set_default_icon(drawings);
    }
    if (!icon->larger.empty()) larger_icon_ = *icon;
  }

  trace_start("icon set");
  auto context = make_context();
  if (!context) return std::unexpected(context.error());
  context_ = std::move(*context);
  trace_start("web context made");
  enable_sandbox(context_.get(), sandbox.result());
  check_spelling(context_.get());
  trace_start("sandbox answered");
  register_packaged_scheme(context_.get(), host);
  make_asks(config);
  g_signal_connect(context_.get(), "download-started", G_CALLBACK(on_download_started), this);
  if (config.automation) {
    if (!automation_supported()) return std::unexpected("automation is not built in");
    allow_automation(context_.get(), config.product_name, config.version,
                     [this] { return main_view(); });
  }

  setup_.context = context_.get();
  setup_.common = derive_web_view_setup(host, *this);
  setup_.asks = asks_.get();
  setup_.own_schemes = config.deep_link_schemes;
  setup_.own_schemes.push_back(config.packaged_origin.scheme);
  return {};
}

// Decisions are kept beside the session, in the data directory made private as the session
// store makes it; without one, every question is asked again after a restart.
void GtkRuntime::make_asks(const Config& config) {
  std::optional<std::filesystem::path> dir;
  if (auto data_dir = app_data_dir(config.identifier);
      data_dir && posix::make_private_data_dir(*data_dir))
    dir = *data_dir;
  asks_ = std::make_unique<DesktopAsks>(
      DesktopAsks::Identity{config.web_app_origin, config.product_name, config.identifier}, dir);
  asks_->serve_notification_permissions(context_.get());
  host_->handle().listen(std::string(kSignedOutEvent), [this](const std::string&) {
    post([this] {
      if (asks_) asks_->forget_all();
    });
  });
}

// Text fields are checked in the user's own languages, as the environment names them
// ("de_DE", "en"); without any named, the engine's default language is used.
void GtkRuntime::check_spelling(WebKitWebContext* context) {
  std::vector<std::string> languages;
  for (const char* const* name = g_get_language_names(); *name != nullptr; ++name) {
    std::string_view language(*name);
    if (language == "C" || language == "POSIX" || language.find_first_of(".@") != language.npos)
      continue;
    languages.emplace_back(language);
  }
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  if (languages.empty()) return;
  std::vector<const char*> names;
  for (const auto& language : languages) names.push_back(language.c_str());
  names.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, names.data());
}

// Website data (cookies, storage) persists under the application's own directories, so
// it never mixes with another program's web views.
std::expected<GObjectPtr<WebKitWebContext>, std::string> GtkRuntime::make_context() {
  auto data_dir = app_data_dir(host_->config().identifier);
  if (!data_dir) return std::unexpected(data_dir.error());
  std::string data = (*data_dir / "webkit").string();
  std::string cache =
      (std::filesystem::path(g_get_user_cache_dir()) / host_->config().identifier / "webkit")
          .string();
  // The store holds the web app's cookies, which sign the user in: the data directory and
  // the store are private to the user (an older version left them open), and so is the
  // cache. A file system without modes cannot be tightened; the web engine still works there.
  for (const auto& dir : {*data_dir, std::filesystem::path(data),
                          std::filesystem::path(cache).parent_path(), std::filesystem::path(cache)})
    (void)posix::make_private_data_dir(dir);
  trace_start("data folders private");
  auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  trace_start("data manager made");
  std::string cookies = data + "/cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  trace_start("cookie storage set");
  return GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager.get()));
}

int GtkRuntime::run(std::function<void()> on_ready) {
  loop_ = g_main_loop_new(nullptr, FALSE);
  post([on_ready = std::move(on_ready)] { on_ready(); });
  // After the windows and the page's first load are under way, while the web engine starts
  // its processes.
  if (larger_icon_)
    larger_icon_source_ = g_idle_add_full(G_PRIORITY_LOW, add_larger_drawings, this, nullptr);
  script_engine_source_ = g_idle_add_full(G_PRIORITY_LOW, start_script_engine, this, nullptr);
  g_main_loop_run(loop_);
  posted_.close();  // waiting callers learn that the loop is gone
  g_main_loop_unref(std::exchange(loop_, nullptr));
  return exit_code_;
}

bool GtkRuntime::post(UniqueFunction<void()> task) {
  auto queued = posted_.push(std::move(task));
  if (queued == PostedTasks::Queued::schedule)
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, this, nullptr);
  return queued != PostedTasks::Queued::refused;
}

gboolean GtkRuntime::run_posted(gpointer self) {
  static_cast<GtkRuntime*>(self)->posted_.drain();
  return G_SOURCE_REMOVE;
}

gboolean GtkRuntime::add_larger_drawings(gpointer self) {
  auto* runtime = static_cast<GtkRuntime*>(self);
  runtime->larger_icon_source_ = 0;
  set_default_icon(icon_pixbufs(*std::exchange(runtime->larger_icon_, std::nullopt)));
  trace_start("larger icons set");
  return G_SOURCE_REMOVE;
}

// The engine hands every message of a page's to this process as a value of a JavaScript
// context of its own, and the first context made in a process starts the engine here (its
// heaps, its virtual machine): ~10 ms of this thread when the page's first command arrives,
// with the page's files waiting behind it to be served. One made and dropped while the web
// process starts, when this thread has nothing else to do, takes most of that off the path.
gboolean GtkRuntime::start_script_engine(gpointer self) {
  static_cast<GtkRuntime*>(self)->script_engine_source_ = 0;
  GObjectPtr<JSCContext>::adopt(jsc_context_new());
  trace_start("script engine started");
  return G_SOURCE_REMOVE;
}

bool GtkRuntime::is_main_thread() const {
  return std::this_thread::get_id() == main_thread_;
}

void GtkRuntime::quit(int code) {
  exit_code_ = code;
  if (loop_ != nullptr) g_main_loop_quit(loop_);
}

bool GtkRuntime::has_window(std::string_view label) {
  return windows_.has(label);
}

std::expected<void, std::string> GtkRuntime::show_window(std::string_view label) {
  return windows_.show(label);
}

std::expected<void, std::string> GtkRuntime::focus_window(std::string_view label) {
  return windows_.focus(label);
}

std::expected<void, std::string> GtkRuntime::navigate_window(std::string_view label,
                                                             const std::string& url,
                                                             AddressUse use) {
  return windows_.navigate(label, url, use);
}

std::expected<void, std::string> GtkRuntime::create_window(const WindowSpec& wanted) {
  auto forget = [this, label = wanted.label] {
    if (windows_.remove(label).ends_quit) return quit(quit_code_);
    end_if_unreachable();
  };
  return windows_.add(wanted.label, [&]() -> WindowRegistry::Made {
    return std::make_unique<WebWindow>(wanted, setup_, forget);
  });
}

std::expected<void, std::string> GtkRuntime::create_tray(TraySpec wanted) {
  auto tray = create_tray_gtk(std::move(wanted), host_->handle());
  if (!tray) return std::unexpected(tray.error());
  trays_.push_back(std::move(*tray));
  if (!tray_hosts_) tray_hosts_ = std::make_unique<TrayHostWatch>([this] { end_if_unreachable(); });
  return {};
}

// The rule for the last window: once no window is left, the program ends (status 0, through
// its normal clean-up) unless its tray icon is shown by a tray host and so stays a way
// back. The same holds when the host goes away while no window is open. While the session
// bus has not yet said whether a host is there, the decision waits for its answer.
void GtkRuntime::end_if_unreachable() {
  if (!windows_.empty() || loop_ == nullptr) return;
  if (tray_hosts_ && tray_hosts_->present().value_or(true)) return;
  quit(0);
}

void GtkRuntime::request_quit(int code) {
  if (windows_.empty()) return quit(code);
  quit_code_ = code;
  windows_.ask_all_to_close();
}

// Every download the engine starts is a window's: one started from a page of a window that
// is gone (or from none) is not wanted.
void GtkRuntime::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  auto& runtime = *static_cast<GtkRuntime*>(self);
  WebKitWebView* view = webkit_download_get_web_view(download);
  auto* window = static_cast<WebWindow*>(runtime.windows_.find_if([view](PlatformWindow& window) {
    return view != nullptr && static_cast<WebWindow&>(window).view() == view;
  }));
  if (window != nullptr) return window->downloads().adopt(download);
  webkit_download_cancel(download);
}

void GtkRuntime::open_with_default_handler(const std::string& address, Opened done) {
  launch_default_handler(address, std::move(done));
}

// The web view a WebDriver session drives: the first configured window's.
WebKitWebView* GtkRuntime::main_view() {
  const auto& windows = host_->config().windows;
  PlatformWindow* window = windows.empty() ? nullptr : windows_.find(windows.front().label);
  if (window == nullptr) window = windows_.find_if([](PlatformWindow&) { return true; });
  return window != nullptr ? static_cast<WebWindow*>(window)->view() : nullptr;
}

}  // namespace shell::gtk
