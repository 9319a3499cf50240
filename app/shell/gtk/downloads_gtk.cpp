#include "downloads_gtk.hpp"

#include <gio/gio.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>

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

// A destination the engine could not write: the folder's space tells a full disk apart.
DownloadFailure destination_failure(const GError* error) {
  if (error->message != nullptr && std::strstr(error->message, g_strerror(ENOSPC)) != nullptr)
    return DownloadFailure::disk_full;
  struct statvfs space {};
  if (::statvfs(folder_for_downloads().c_str(), &space) == 0 &&
      static_cast<unsigned long long>(space.f_bavail) * space.f_frsize < 1024 * 1024)
    return DownloadFailure::disk_full;
  return DownloadFailure::other;
}

// Without a file manager that answers on the session bus, the folder opens with its
// default handler.
void open_folder(const std::string& folder) {
  if (char* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr)) {
    launch_default_handler(uri, [](std::expected<void, std::string>) {});
    g_free(uri);
  }
}

// The file manager shows the file selected in its folder. Nothing here waits for the bus.
void show_in_folder(const std::filesystem::path& file) {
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

}  // namespace

void save_downloads_of(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

struct WindowDownloads::Entry {
  WindowDownloads* owner = nullptr;
  std::uint64_t id = 0;
  GObjectPtr<WebKitDownload> engine;
  std::unique_ptr<Download> download;
  std::string destination_uri;
  std::string destination_path;
  gint64 shown_at = 0;

  ~Entry() {
    if (!engine) return;
    g_signal_handlers_disconnect_by_data(engine.get(), this);
    if (download->running()) webkit_download_cancel(engine.get());
  }
};

WindowDownloads::WindowDownloads()
    : bar_([this](std::uint64_t id, DownloadAction action) { chosen(id, action); }) {}

WindowDownloads::~WindowDownloads() {
  entries_.clear();
}

void WindowDownloads::adopt(WebKitDownload* engine) {
  auto entry = std::make_unique<Entry>();
  entry->owner = this;
  entry->id = next_id_++;
  entry->engine = GObjectPtr<WebKitDownload>::share(engine);
  std::uint64_t id = entry->id;
  entry->download = std::make_unique<Download>(
      [this, id](const DownloadStatus& status) { bar_.show(id, status); });
  Entry* raw = entry.get();
  entries_.emplace(id, std::move(entry));
  g_signal_connect(engine, "decide-destination", G_CALLBACK(on_decide_destination), raw);
  g_signal_connect(engine, "created-destination", G_CALLBACK(on_created_destination), raw);
  g_signal_connect(engine, "received-data", G_CALLBACK(on_received_data), raw);
  g_signal_connect(engine, "failed", G_CALLBACK(on_failed), raw);
  g_signal_connect(engine, "finished", G_CALLBACK(on_finished), raw);
}

bool WindowDownloads::running() const {
  for (const auto& [id, entry] : entries_)
    if (entry->download->running()) return true;
  return false;
}

void WindowDownloads::cancel_all() {
  for (const auto& [id, entry] : entries_)
    if (entry->download->running()) webkit_download_cancel(entry->engine.get());
}

// The engine is given the program's own temporary file, which exists: it may replace it,
// and never sees (nor can remove) a file of the user's.
gboolean WindowDownloads::on_decide_destination(WebKitDownload* engine, gchar* suggested,
                                                gpointer data) {
  auto& entry = *static_cast<Entry*>(data);
  auto temp =
      entry.download->choose_destination(folder_for_downloads(), suggested ? suggested : "");
  if (!temp) {
    webkit_download_cancel(engine);
    return TRUE;
  }
  char* uri = g_filename_to_uri(temp->c_str(), nullptr, nullptr);
  if (uri == nullptr) {
    entry.download->failed(DownloadFailure::other);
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
  entry.download->failed(DownloadFailure::other);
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
  entry.download->progress(webkit_download_get_received_data_length(engine), total);
}

// The engine reports a failure, then its end ("finished") as well.
void WindowDownloads::on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto& entry = *static_cast<Entry*>(data);
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
    entry.download->cancelled();
  else if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION))
    entry.download->failed(destination_failure(error));
  else
    entry.download->failed(DownloadFailure::connection_lost);
}

void WindowDownloads::on_finished(WebKitDownload*, gpointer data) {
  static_cast<Entry*>(data)->download->finished();
}

void WindowDownloads::chosen(std::uint64_t id, DownloadAction action) {
  auto found = entries_.find(id);
  if (found == entries_.end()) return;
  Entry& entry = *found->second;
  const auto& status = entry.download->status();
  switch (action) {
    case DownloadAction::cancel:
      if (entry.download->running()) webkit_download_cancel(entry.engine.get());
      return;
    case DownloadAction::open:
      if (status.state != DownloadState::finished) return;
      if (char* uri = g_filename_to_uri(status.landed.c_str(), nullptr, nullptr)) {
        launch_default_handler(uri, [](std::expected<void, std::string>) {});
        g_free(uri);
      }
      return;
    case DownloadAction::show_in_folder:
      if (status.state == DownloadState::finished) show_in_folder(status.landed);
      return;
    case DownloadAction::dismiss:
      if (entry.download->running()) return;
      bar_.remove(id);
      entries_.erase(found);
      return;
  }
}

}  // namespace shell::gtk
