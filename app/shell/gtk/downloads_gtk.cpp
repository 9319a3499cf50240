#include "downloads_gtk.hpp"

#include <gio/gio.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "default_handler.hpp"
#include "posix/private_dir.hpp"
#include "shell/download_policy.hpp"

namespace shell::gtk {

namespace {

// The bar follows a running download this often at most; a fast one reports every few KB.
constexpr gint64 kProgressInterval = 100'000;  // µs

std::filesystem::path folder_for_downloads() {
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  auto home = posix::home_dir().value_or(std::filesystem::path(g_get_home_dir()));
  return download_folder(xdg != nullptr ? std::optional<std::filesystem::path>(xdg) : std::nullopt,
                         home);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
  ResponseFacts facts;
  if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
    if (const char* disposition = soup_message_headers_get_one(headers, "Content-Disposition"))
      facts.content_disposition = disposition;
  }
  facts.engine_can_show =
      webkit_response_policy_decision_is_mime_type_supported(response_decision) != FALSE;
  const char* uri = webkit_uri_response_get_uri(response);
  facts.local_document_in_main_frame =
      webkit_response_policy_decision_is_main_frame_main_resource(response_decision) != FALSE &&
      uri != nullptr && is_local_document(uri);
  if (decide_response(facts) == ResponseChoice::show) return FALSE;
  webkit_policy_decision_download(decision);
  return TRUE;
}

// A destination the engine could not write: the folder's room tells a full disk apart.
DownloadFailure failure_of_destination(const GError* error) {
  bool no_space = error->message != nullptr && std::strstr(error->message, g_strerror(ENOSPC));
  struct statvfs space {};
  std::optional<std::uint64_t> room;
  if (::statvfs(folder_for_downloads().c_str(), &space) == 0)
    room = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
  return destination_failure(no_space, room);
}

// Without a file manager that answers on the session bus, the folder opens with its
// default handler.
void open_folder(const std::string& folder) {
  if (char* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr)) {
    launch_default_handler(uri, [](std::expected<void, std::string>) {});
    g_free(uri);
  }
}

}  // namespace

// The file manager shows the file selected in its folder. Nothing here waits for the bus.
void show_in_file_manager(const std::filesystem::path& file) {
  auto* wanted = new std::filesystem::path(file);
  g_bus_get(
      G_BUS_TYPE_SESSION, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::filesystem::path> file(static_cast<std::filesystem::path*>(data));
        GDBusConnection* bus = g_bus_get_finish(result, nullptr);
        char* uri = g_filename_to_uri(file->c_str(), nullptr, nullptr);
        if (bus == nullptr || uri == nullptr) {
          if (bus != nullptr) g_object_unref(bus);
          g_free(uri);
          return open_folder(file->parent_path().string());
        }
        const char* uris[] = {uri, nullptr};
        g_dbus_connection_call(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
            "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
            [](GObject* source, GAsyncResult* answered, gpointer folder) {
              std::unique_ptr<std::string> owned(static_cast<std::string*>(folder));
              GVariant* answer =
                  g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), answered, nullptr);
              if (answer != nullptr)
                g_variant_unref(answer);
              else
                open_folder(*owned);
            },
            new std::string(file->parent_path().string()));
        g_object_unref(bus);
        g_free(uri);
      },
      wanted);
}

void open_with_default(const std::filesystem::path& file) {
  if (char* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr)) {
    launch_default_handler(uri, [](std::expected<void, std::string>) {});
    g_free(uri);
  }
}

void save_downloads_of(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

struct WindowDownloads::Entry {
  WindowDownloads* owner = nullptr;
  DownloadId id = 0;
  GObjectPtr<WebKitDownload> engine;
  std::string destination_uri;
  std::string destination_path;
  gint64 shown_at = 0;

  void let_go() {
    if (engine) g_signal_handlers_disconnect_by_data(engine.get(), this);
  }
};

// A download the engine started, held before its file is made until the controller says
// whether the page may download it. The engine asks for its destination meanwhile; the
// answer is kept back (which WebKitGTK allows from 2.40) and given once it may go on.
struct WindowDownloads::Waiting {
  WindowDownloads* owner = nullptr;
  std::uint64_t key = 0;
  GObjectPtr<WebKitDownload> engine;
  std::optional<std::string> suggested;  // once the engine asked for the destination

  void let_go() { g_signal_handlers_disconnect_by_data(engine.get(), this); }
};

WindowDownloads::WindowDownloads(WebKitWebView* view, WindowController& controller,
                                 const NavigationGestures& gestures)
    : view_(view),
      controller_(controller),
      list_(controller.downloads()),
      gestures_(gestures),
      alive_(std::make_shared<WindowDownloads*>(this)) {}

// The engine is no longer heard: cancelling what runs or waits reports nothing back here.
WindowDownloads::~WindowDownloads() {
  *alive_ = nullptr;
  for (auto& [key, waiting] : std::exchange(waiting_, {})) {
    waiting->let_go();
    webkit_download_cancel(waiting->engine.get());
  }
  for (auto& [id, entry] : entries_) {
    entry->let_go();
    if (const DownloadStatus* status = list_.status(id);
        status != nullptr && status->state == DownloadState::running)
      webkit_download_cancel(entry->engine.get());
  }
}

WindowDownloads::Entry* WindowDownloads::entry_of(WebKitDownload* engine) {
  for (auto& [id, entry] : entries_)
    if (entry->engine.get() == engine) return entry.get();
  return nullptr;
}

// A download again of the list's own is not the page's: it is not asked about. Any other
// is the user's when the navigation to its address was started by the user's gesture.
void WindowDownloads::adopt(WebKitDownload* engine) {
  if (entry_of(engine) != nullptr) return;  // a restart, already taken
  if (restarting_ != 0) return bind(*entries_.at(restarting_), engine);
  for (const auto& [key, waiting] : waiting_)
    if (waiting->engine.get() == engine) return;
  const char* url = webkit_uri_request_get_uri(webkit_download_get_request(engine));
  const bool by_user = url != nullptr && gestures_.by_user(url);
  const std::uint64_t key = next_waiting_++;
  auto waiting = std::make_unique<Waiting>();
  waiting->owner = this;
  waiting->key = key;
  waiting->engine = GObjectPtr<WebKitDownload>::share(engine);
  Waiting& held = *waiting_.emplace(key, std::move(waiting)).first->second;
  g_signal_connect(engine, "decide-destination", G_CALLBACK(on_waiting_destination), &held);
  g_signal_connect(engine, "failed", G_CALLBACK(on_waiting_failed), &held);
  g_signal_connect(engine, "finished", G_CALLBACK(on_waiting_ended), &held);
  controller_.download_started(by_user, [alive = alive_, key](bool go) {
    if (*alive != nullptr) (*alive)->let_on(key, go);
  });
}

// Refused: cancelled before any file of it exists, and never listed. Let on: listed, and
// given its destination now if the engine already asked for it.
void WindowDownloads::let_on(std::uint64_t key, bool go) {
  auto found = waiting_.find(key);
  if (found == waiting_.end()) return;  // it ended while it waited
  std::unique_ptr<Waiting> waiting = std::move(found->second);
  waiting_.erase(found);
  waiting->let_go();
  WebKitDownload* engine = waiting->engine.get();
  if (!go) {
    g_log("quorvel", G_LOG_LEVEL_DEBUG, "download refused for the page");
    webkit_download_cancel(engine);
    return;
  }
  const char* url = webkit_uri_request_get_uri(webkit_download_get_request(engine));
  DownloadId id = list_.add(url != nullptr ? url : "");
  auto entry = std::make_unique<Entry>();
  entry->owner = this;
  entry->id = id;
  Entry& made = *entries_.emplace(id, std::move(entry)).first->second;
  bind(made, engine);
  if (waiting->suggested) on_decide_destination(engine, waiting->suggested->data(), &made);
}

gboolean WindowDownloads::on_waiting_destination(WebKitDownload*, gchar* suggested, gpointer data) {
  static_cast<Waiting*>(data)->suggested = suggested != nullptr ? suggested : "";
  return TRUE;
}

void WindowDownloads::on_waiting_failed(WebKitDownload* engine, GError*, gpointer data) {
  on_waiting_ended(engine, data);
}

// The engine gave up on a download that waited (its page went): nothing to let on.
void WindowDownloads::on_waiting_ended(WebKitDownload*, gpointer data) {
  auto& waiting = *static_cast<Waiting*>(data);
  WindowDownloads& owner = *waiting.owner;
  waiting.let_go();
  owner.waiting_.erase(waiting.key);
}

void WindowDownloads::bind(Entry& entry, WebKitDownload* engine) {
  entry.let_go();
  entry.engine = GObjectPtr<WebKitDownload>::share(engine);
  entry.destination_uri.clear();
  entry.destination_path.clear();
  entry.shown_at = 0;
  g_signal_connect(engine, "decide-destination", G_CALLBACK(on_decide_destination), &entry);
  g_signal_connect(engine, "created-destination", G_CALLBACK(on_created_destination), &entry);
  g_signal_connect(engine, "received-data", G_CALLBACK(on_received_data), &entry);
  g_signal_connect(engine, "failed", G_CALLBACK(on_failed), &entry);
  g_signal_connect(engine, "finished", G_CALLBACK(on_finished), &entry);
}

void WindowDownloads::cancel(DownloadId id) {
  auto found = entries_.find(id);
  if (found != entries_.end()) webkit_download_cancel(found->second->engine.get());
}

// WebKitGTK resumes nothing: the engine downloads the address again as it did the first
// time, from this view; it reports that download on its web context too (adopt), perhaps
// before it returns.
DownloadPort::Restart WindowDownloads::restart(DownloadId id, const std::string& url) {
  auto found = entries_.find(id);
  if (found == entries_.end() || url.empty()) return DownloadPort::Restart::refused;
  restarting_ = id;
  WebKitDownload* engine = webkit_web_view_download_uri(view_, url.c_str());
  restarting_ = 0;
  if (engine == nullptr) return DownloadPort::Restart::refused;
  if (found->second->engine.get() != engine) bind(*found->second, engine);
  g_object_unref(engine);
  return DownloadPort::Restart::afresh;
}

void WindowDownloads::forget(DownloadId id) {
  auto found = entries_.find(id);
  if (found == entries_.end()) return;
  found->second->let_go();
  entries_.erase(found);
}

// The engine is given the program's own temporary file, which exists: it may replace it,
// and never sees (nor can remove) a file of the user's.
gboolean WindowDownloads::on_decide_destination(WebKitDownload* engine, gchar* suggested,
                                                gpointer data) {
  auto& entry = *static_cast<Entry*>(data);
  auto temp = entry.owner->list_.destination(entry.id, folder_for_downloads(),
                                             suggested != nullptr ? suggested : "");
  if (!temp) {
    webkit_download_cancel(engine);
    return TRUE;
  }
  char* uri = g_filename_to_uri(temp->c_str(), nullptr, nullptr);
  if (uri == nullptr) {
    entry.owner->list_.failed(entry.id, DownloadFailure::other);
    webkit_download_cancel(engine);
    return TRUE;
  }
  entry.destination_uri = uri;
  entry.destination_path = temp->string();
  g_free(uri);
  webkit_download_set_allow_overwrite(engine, TRUE);
  webkit_download_set_destination(engine, entry.destination_uri.c_str());
  return TRUE;
}

// Only the place the program chose may be written.
void WindowDownloads::on_created_destination(WebKitDownload* engine, gchar* destination,
                                             gpointer data) {
  auto& entry = *static_cast<Entry*>(data);
  if (destination != nullptr &&
      (entry.destination_uri == destination || entry.destination_path == destination))
    return;
  entry.owner->list_.failed(entry.id, DownloadFailure::other);
  webkit_download_cancel(engine);
}

void WindowDownloads::on_received_data(WebKitDownload* engine, guint64, gpointer data) {
  auto& entry = *static_cast<Entry*>(data);
  gint64 now = g_get_monotonic_time();
  if (now - entry.shown_at < kProgressInterval) return;
  entry.shown_at = now;
  std::optional<std::uint64_t> total;
  if (WebKitURIResponse* response = webkit_download_get_response(engine)) {
    if (guint64 length = webkit_uri_response_get_content_length(response)) total = length;
  }
  entry.owner->list_.progress(entry.id, webkit_download_get_received_data_length(engine), total);
}

// The engine reports a failure, then its end ("finished") as well.
void WindowDownloads::on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto& entry = *static_cast<Entry*>(data);
  DownloadList& list = entry.owner->list_;
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
    list.cancelled(entry.id);
  else if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION))
    list.failed(entry.id, failure_of_destination(error));
  else
    list.failed(entry.id, DownloadFailure::connection_lost);
}

void WindowDownloads::on_finished(WebKitDownload*, gpointer data) {
  auto& entry = *static_cast<Entry*>(data);
  entry.owner->list_.finished(entry.id);
}

}  // namespace shell::gtk
