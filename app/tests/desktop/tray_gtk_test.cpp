// The Linux tray on a real X server (Xvfb) with real AppIndicator objects. CTest runs it
// once with a session bus that has no StatusNotifier host, once with no bus at all (creating
// the tray must succeed and return at once in both), and once on a screen scaled by two
// (GDK_SCALE=2), where the panel must get an image of twice the pixels.
#include "tray_gtk.hpp"

#include <gtest/gtest.h>
#include <libayatana-appindicator/app-indicator.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_config.hpp"
#include "gobject_ptr.hpp"
#include "scratch_dir.hpp"
#include "shell/builder.hpp"
#include "shell/gtk_backend.hpp"

// After the test framework, whose names the X headers' macros (None) would replace.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using desktop_testing::ScratchDir;

// The scale CTest set up the screen with (GDK_SCALE), told separately so the test does not
// take the scale from the code it checks.
int screen_scale() {
  const char* scale = std::getenv("QUORVEL_TEST_SCREEN_SCALE");
  return scale != nullptr ? std::atoi(scale) : 1;
}

shell::gtk::GObjectPtr<GdkPixbuf> load_png(const fs::path& file) {
  g_autoptr(GError) error = nullptr;
  auto image =
      shell::gtk::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(file.c_str(), &error));
  EXPECT_TRUE(image) << file << ": " << (error != nullptr ? error->message : "");
  return image;
}

// The largest difference of one channel between `image` and the 128 px artwork averaged
// down by blocks to the image's size. Colours count only where a block is opaque throughout,
// since scalers weigh colours by alpha at the tile's soft edge.
int distance_from_artwork(GdkPixbuf* image) {
  auto art = load_png(QUORVEL_ICON_128);
  const int size = gdk_pixbuf_get_width(image);
  if (!art || size <= 0 || 128 % size != 0 || gdk_pixbuf_get_height(image) != size ||
      !gdk_pixbuf_get_has_alpha(image))
    return 256;
  const int block = 128 / size, art_stride = gdk_pixbuf_get_rowstride(art.get());
  const int stride = gdk_pixbuf_get_rowstride(image);
  const guint8* art_pixels = gdk_pixbuf_read_pixels(art.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(image);
  int worst = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int sums[4] = {};
      bool opaque = true;
      for (int dy = 0; dy < block; ++dy) {
        for (int dx = 0; dx < block; ++dx) {
          const guint8* p = art_pixels + (y * block + dy) * art_stride + (x * block + dx) * 4;
          for (int channel = 0; channel < 4; ++channel) sums[channel] += p[channel];
          opaque = opaque && p[3] == 255;
        }
      }
      for (int channel = opaque ? 0 : 3; channel < 4; ++channel) {
        int expected = sums[channel] / (block * block);
        worst = std::max(worst, std::abs(pixels[y * stride + x * 4 + channel] - expected));
      }
    }
  }
  return worst;
}

class TrayGtkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    ::setenv("HOME", home_.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", home_.path().c_str(), 1);
    shell::Config config;
    config.product_name = "Quorvel";
    config.identifier = std::string(config::kIdentifier);
    config.packaged_origin = {std::string(config::kPackagedScheme),
                              std::string(config::kPackagedHost)};
    auto app = shell::Builder(shell::make_gtk_runtime()).build(std::move(config));
    ASSERT_TRUE(app) << app.error();
    owner_.emplace(std::move(*app));
    app_ = owner_->handle();
  }

  shell::TraySpec wanted() {
    shell::TraySpec tray;
    tray.icon = config::default_window_icon();
    tray.tooltip = "Quorvel";
    tray.menu.items = {{"show", "Show Quorvel", true}, {"quit", "Quit", true}};
    tray.on_menu = [this](shell::AppHandle, const std::string& id) { chosen_.push_back(id); };
    return tray;
  }

  static std::vector<GtkMenuItem*> items(GtkMenu* menu) {
    std::vector<GtkMenuItem*> found;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* child = children; child; child = child->next)
      found.push_back(GTK_MENU_ITEM(child->data));
    g_list_free(children);
    return found;
  }

  ScratchDir runtime_;
  ScratchDir home_;
  std::optional<shell::App> owner_;
  shell::AppHandle app_;
  std::vector<std::string> chosen_;
};

// Not the tray, but the same backend on the same display: what the web view keeps on disk
// (the signed-in web app's cookies among it) is private to its user.
TEST(GtkRuntimeStore, DataAndWebKitDirectoriesArePrivateAlsoWhenAnOlderStartLeftThemOpen) {
  ScratchDir runtime, home;
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home.path() / "cache").c_str(), 1);
  const fs::path data = home.path() / "data" / "app.quorvel.desktop";
  fs::create_directories(data / "webkit");
  fs::permissions(data, fs::perms(0755));
  fs::permissions(data / "webkit", fs::perms(0755));
  shell::Config config;
  config.identifier = std::string(config::kIdentifier);
  config.packaged_origin = {std::string(config::kPackagedScheme),
                            std::string(config::kPackagedHost)};
  auto app = shell::Builder(shell::make_gtk_runtime()).build(std::move(config));
  ASSERT_TRUE(app) << app.error();
  for (const fs::path& dir : {data, data / "webkit", home.path() / "cache" / "app.quorvel.desktop",
                              home.path() / "cache" / "app.quorvel.desktop" / "webkit"}) {
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all) << dir;
  }
}

// The sizes of the drawings a window offers the window manager (_NET_WM_ICON: width,
// height, then the pixels, for each drawing), smallest first.
std::vector<int> offered_icon_sizes(GtkWindow* window) {
  std::vector<int> sizes;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (surface == nullptr || !GDK_IS_X11_WINDOW(surface)) return sizes;
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(surface));
  Atom type = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, GDK_WINDOW_XID(surface),
                         XInternAtom(display, "_NET_WM_ICON", False), 0, LONG_MAX, False,
                         XA_CARDINAL, &type, &format, &count, &left, &data) != Success ||
      data == nullptr)
    return sizes;
  // Items of format 32 arrive as C longs.
  const auto* items = reinterpret_cast<const long*>(data);
  for (unsigned long at = 0; format == 32 && at + 2 <= count;) {
    const long width = items[at], height = items[at + 1];
    if (width != height || width <= 0) break;
    sizes.push_back(static_cast<int>(width));
    at += 2 + static_cast<unsigned long>(width * height);
  }
  XFree(data);
  std::ranges::sort(sizes);
  return sizes;
}

GtkWindow* window_titled(const char* title) {
  GtkWindow* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    const char* shown = gtk_window_get_title(GTK_WINDOW(item->data));
    if (shown != nullptr && std::strcmp(shown, title) == 0) found = GTK_WINDOW(item->data);
  }
  g_list_free(toplevels);
  return found;
}

// The window shows the small picture from its first frame; the larger drawings, decoded
// from PNG, follow once the start is past, and a task bar then gets all of them.
TEST(GtkRuntimeWindowIcon, TheSmallPictureAtOnceAndEveryDrawingOnceTheStartIsPast) {
  ScratchDir runtime, home;
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home.path() / "cache").c_str(), 1);
  const shell::Icon icon = config::default_window_icon();
  ASSERT_FALSE(icon.larger.empty());
  std::vector<int> every{icon.width};
  for (const auto& drawing : icon.larger) every.push_back(drawing.size);
  std::ranges::sort(every);

  shell::Config config;
  config.identifier = std::string(config::kIdentifier);
  config.packaged_origin = {std::string(config::kPackagedScheme),
                            std::string(config::kPackagedHost)};
  config.default_window_icon = icon;
  shell::WindowSpec window;
  window.label = "main";
  window.title = "Icon test";
  window.url = "about:blank";
  window.inner_size = {320, 240};
  config.windows = {window};
  auto app = shell::Builder(shell::make_gtk_runtime()).build(std::move(config));
  ASSERT_TRUE(app) << app.error();

  // Polls what the window offers until it offers every drawing, or 10 s have passed.
  struct Watch {
    std::vector<int> expected, at_ready, later;
    std::optional<shell::AppHandle> app;
    std::chrono::steady_clock::time_point since;

    static gboolean poll(gpointer data) {
      auto& watch = *static_cast<Watch*>(data);
      watch.later = offered_icon_sizes(window_titled("Icon test"));
      if (watch.later != watch.expected &&
          std::chrono::steady_clock::now() - watch.since < std::chrono::seconds(10))
        return G_SOURCE_CONTINUE;
      (void)watch.app->request_exit(0);
      return G_SOURCE_REMOVE;
    }
  } watch{every, {}, {}, {}, {}};
  app->run([&watch](const shell::AppHandle& handle, const shell::RunEvent& event) {
    if (event.kind != shell::RunEvent::Kind::ready) return;
    watch.at_ready = offered_icon_sizes(window_titled("Icon test"));
    watch.app = handle;
    watch.since = std::chrono::steady_clock::now();
    g_timeout_add(20, Watch::poll, &watch);
  });
  EXPECT_EQ(watch.at_ready, std::vector<int>{icon.width});
  EXPECT_EQ(watch.later, every);
}

TEST_F(TrayGtkTest, ShowsTheDefaultIconWithTitleAndMenu) {
  auto tray = shell::create_tray_gtk(wanted(), app_);
  ASSERT_TRUE(tray) << tray.error();
  AppIndicator* indicator = (*tray)->indicator();
  EXPECT_STREQ(app_indicator_get_id(indicator), "app.quorvel.desktop");
  EXPECT_STREQ(app_indicator_get_title(indicator), "Quorvel");
  EXPECT_EQ(app_indicator_get_status(indicator), APP_INDICATOR_STATUS_ACTIVE);
  EXPECT_STREQ(app_indicator_get_label(indicator), nullptr) << "no text beside the icon";

  // The image the panel loads, in a private dir: the 32 x 32 default icon pixel for pixel, or
  // on a scaled screen the larger artwork brought down to 32 pixels times the scale.
  const fs::path& file = (*tray)->icon_file();
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.parent_path(), runtime_.path() / "app.quorvel.desktop" / "tray");
  EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(file.parent_path().string(), app_indicator_get_icon_theme_path(indicator));
  EXPECT_EQ(file.stem().string(), app_indicator_get_icon(indicator));
  auto image = load_png(file);
  ASSERT_TRUE(image);
  const int size = 32 * screen_scale();
  ASSERT_EQ(gdk_pixbuf_get_width(image.get()), size);
  ASSERT_EQ(gdk_pixbuf_get_height(image.get()), size);
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(image.get()));
  if (size == 32) {
    auto icon = config::default_window_icon();
    const guint8* pixels = gdk_pixbuf_read_pixels(image.get());
    int stride = gdk_pixbuf_get_rowstride(image.get());
    for (int row = 0; row < 32; ++row)
      ASSERT_EQ(std::memcmp(pixels + row * stride, icon.rgba.data() + row * 32 * 4, 32 * 4), 0)
          << "row " << row;
  } else {
    EXPECT_LE(distance_from_artwork(image.get()), 2) << "not drawn from the larger artwork";
  }

  auto entries = items((*tray)->menu());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_STREQ(gtk_menu_item_get_label(entries[0]), "Show Quorvel");
  EXPECT_STREQ(gtk_menu_item_get_label(entries[1]), "Quit");
  for (auto* entry : entries) EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(entry)));
  EXPECT_EQ(app_indicator_get_menu(indicator), (*tray)->menu());
}

TEST_F(TrayGtkTest, ChoosingAnItemCallsTheMenuHandlerWithItsId) {
  auto tray = shell::create_tray_gtk(wanted(), app_);
  ASSERT_TRUE(tray) << tray.error();
  auto entries = items((*tray)->menu());
  ASSERT_EQ(entries.size(), 2u);
  gtk_menu_item_activate(entries[1]);
  gtk_menu_item_activate(entries[0]);
  gtk_menu_item_activate(entries[0]);
  EXPECT_EQ(chosen_, (std::vector<std::string>{"quit", "show", "show"}));
}

TEST_F(TrayGtkTest, AnIconThatCannotBeShownLeavesTheTrayWithoutAnImage) {
  const std::uint8_t short_pixels[4] = {};
  struct Case {
    const char* name;
    std::optional<shell::Icon> icon;
    bool open_runtime_dir;
  };
  const Case cases[] = {
      {.name = "no icon at all", .icon = std::nullopt, .open_runtime_dir = false},
      {.name = "pixels that do not match the size",
       .icon = shell::Icon{32, 32, short_pixels},
       .open_runtime_dir = false},
      {.name = "a runtime directory others may enter",
       .icon = config::default_window_icon(),
       .open_runtime_dir = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    if (c.open_runtime_dir) fs::create_directory(runtime.path() / "app.quorvel.desktop");
    if (c.open_runtime_dir)
      fs::permissions(runtime.path() / "app.quorvel.desktop",
                      fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    auto tray_spec = wanted();
    tray_spec.icon = c.icon;
    auto tray = shell::create_tray_gtk(std::move(tray_spec), app_);
    ASSERT_TRUE(tray) << tray.error();
    EXPECT_TRUE((*tray)->icon_file().empty());
    EXPECT_EQ(app_indicator_get_icon_theme_path((*tray)->indicator()), nullptr);
    EXPECT_FALSE(fs::exists(runtime.path() / "app.quorvel.desktop" / "tray"));
    EXPECT_EQ(items((*tray)->menu()).size(), 2u);
  }
}

TEST_F(TrayGtkTest, ADisabledItemStaysDisabled) {
  auto tray_spec = wanted();
  tray_spec.menu.items[1].enabled = false;
  auto tray = shell::create_tray_gtk(std::move(tray_spec), app_);
  ASSERT_TRUE(tray) << tray.error();
  auto entries = items((*tray)->menu());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(entries[0])));
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(entries[1])));
}

}  // namespace
}  // namespace quorvel
