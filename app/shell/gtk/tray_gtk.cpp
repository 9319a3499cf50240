#include "tray_gtk.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "icon_pixbuf.hpp"
#include "posix/os_error.hpp"
#include "posix/private_dir.hpp"
#include "shell/config.hpp"

namespace shell {

namespace {

// The indicator finds its image as <theme path>/<name>.png.
constexpr const char* kIconName = "quorvel-tray";

// What a menu item's "activate" handler needs; freed together with the signal's closure.
// The application owns the tray, so the action holds it weakly.
struct ItemAction {
  std::function<void(AppHandle, const std::string&)> on_menu;
  WeakAppHandle app;
  std::string id;
};

void activate_item(GtkMenuItem*, gpointer data) {
  auto* action = static_cast<ItemAction*>(data);
  auto app = action->app.lock();
  if (app && action->on_menu) action->on_menu(*app, action->id);
}

void free_action(gpointer data, GClosure*) {
  delete static_cast<ItemAction*>(data);
}

gtk::GObjectPtr<GtkMenu> build_menu(const TraySpec& wanted, const AppHandle& app) {
  auto menu = gtk::GObjectPtr<GtkMenu>::adopt(GTK_MENU(g_object_ref_sink(gtk_menu_new())));
  for (const auto& item : wanted.menu.items) {
    GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
    gtk_widget_set_sensitive(widget, item.enabled);
    g_signal_connect_data(widget, "activate", G_CALLBACK(activate_item),
                          new ItemAction{wanted.on_menu, app.weak(), item.id}, free_action,
                          static_cast<GConnectFlags>(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu.get()), widget);
    gtk_widget_show(widget);
  }
  return menu;
}

// The panel reads the image from a file, which lives in the user's private runtime
// directory and is replaced whole, so a panel never reads half an image. On a screen that
// scales, the file holds as many device pixels as the icon covers there, drawn from the
// larger artwork, so the panel need not blow up the small image.
std::expected<std::filesystem::path, std::string> write_icon(const Icon& icon,
                                                             const std::string& identifier) {
  int pixels = icon.width * gtk::display_scale(gdk_display_get_default());
  auto pixbuf = gtk::icon_pixbuf_at(icon, pixels);
  if (!pixbuf) return std::unexpected("the icon's pixels do not match its size");
  auto runtime = posix::private_runtime_dir(identifier);
  if (!runtime) return std::unexpected(runtime.error());
  auto dir = *runtime / "tray";
  if (auto made = posix::make_private_dir(dir); !made) return std::unexpected(made.error());

  auto file = dir / (std::string(kIconName) + ".png");
  auto partial = dir / (std::string(kIconName) + "." + std::to_string(::getpid()) + ".tmp");
  g_autoptr(GError) error = nullptr;
  if (!gdk_pixbuf_save(pixbuf.get(), partial.c_str(), "png", &error, nullptr)) {
    std::remove(partial.c_str());
    return std::unexpected(std::string(error->message));
  }
  if (std::rename(partial.c_str(), file.c_str()) != 0) {
    std::remove(partial.c_str());
    return std::unexpected(posix::os_error(file.string(), errno));
  }
  return file;
}

}  // namespace

TrayGtk::~TrayGtk() {
  indicator_.reset();
  // The menu's popup window holds it too; destroying it releases both.
  if (menu_) gtk_widget_destroy(GTK_WIDGET(menu_.get()));
}

std::expected<std::unique_ptr<TrayGtk>, std::string> create_tray_gtk(TraySpec wanted,
                                                                     const AppHandle& app) {
  const std::string& identifier = app.config().identifier;
  // An icon that cannot be turned into an image leaves the tray without one; that is not
  // an error.
  std::filesystem::path icon_file;
  if (wanted.icon) {
    if (auto written = write_icon(*wanted.icon, identifier)) icon_file = *written;
  }
  // AppIndicator fetches the session bus asynchronously; when a panel's watcher is already
  // there it can ask for the watcher before that connection has arrived (GLib's "assertion
  // 'G_IS_DBUS_CONNECTION (connection)' failed" in g_dbus_proxy_new), and the item then never
  // registers, so the panel shows no icon. With the shared connection made first, its
  // request is answered at once.
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  auto indicator = gtk::GObjectPtr<AppIndicator>::adopt(
      app_indicator_new(identifier.c_str(), kIconName, APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
  if (!indicator) return std::unexpected("the tray icon could not be created");
  if (!icon_file.empty())
    app_indicator_set_icon_theme_path(indicator.get(), icon_file.parent_path().c_str());
  app_indicator_set_icon_full(indicator.get(), kIconName, wanted.tooltip.c_str());
  // Panels show the title as the item's tooltip; the label beside the icon stays empty.
  app_indicator_set_title(indicator.get(), wanted.tooltip.c_str());

  auto menu = build_menu(wanted, app);
  app_indicator_set_menu(indicator.get(), menu.get());
  app_indicator_set_status(indicator.get(), APP_INDICATOR_STATUS_ACTIVE);
  return std::make_unique<TrayGtk>(std::move(indicator), std::move(menu), std::move(icon_file));
}

}  // namespace shell
