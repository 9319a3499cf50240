// Which drawing of the icon a screen of a given density gets, with the real artwork compiled
// into the program and real gdk-pixbuf decoding and scaling.
#include "icon_pixbuf.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "app_config.hpp"

namespace quorvel {
namespace {

using shell::gtk::GObjectPtr;

// Reads the whole file in binary mode. A file that cannot be opened gives an empty vector, not an
// error.
std::vector<std::uint8_t> file_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Pixel rows equal, whatever the row padding of each side.
bool same_pixels(GdkPixbuf* a, GdkPixbuf* b) {
  int width = gdk_pixbuf_get_width(a), height = gdk_pixbuf_get_height(a);
  // The row comparison takes four bytes a pixel, so a picture without an alpha channel counts as
  // different instead of being read at the wrong width.
  if (width != gdk_pixbuf_get_width(b) || height != gdk_pixbuf_get_height(b) ||
      gdk_pixbuf_get_n_channels(a) != 4 || gdk_pixbuf_get_n_channels(b) != 4)
    return false;
  // Each row is found by its own side's rowstride, and only width * 4 bytes are compared: 128
  // bytes for a picture 32 pixels wide.
  for (int row = 0; row < height; ++row) {
    if (std::memcmp(gdk_pixbuf_read_pixels(a) + row * gdk_pixbuf_get_rowstride(a),
                    gdk_pixbuf_read_pixels(b) + row * gdk_pixbuf_get_rowstride(b),
                    static_cast<std::size_t>(width) * 4) != 0)
      return false;
  }
  return true;
}

// The decoder's error is dropped and a failure shows as a null pointer, so callers have to check
// the result before using it.
GObjectPtr<GdkPixbuf> from_file(const char* path) {
  return GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(path, nullptr));
}

TEST(IconPixbuf, EachSizeIsDrawnFromTheSmallestArtworkThatCoversIt) {
  auto icon = config::default_window_icon();
  auto own = shell::gtk::icon_pixbuf(icon);
  auto art128 = from_file(QUORVEL_ICON_128);
  auto art256 = from_file(QUORVEL_ICON_256);
  ASSERT_TRUE(own && art128 && art256);
  struct Case {
    int pixels;
    GdkPixbuf* exactly;   // the drawing handed over unchanged, if any
    GdkPixbuf* not_from;  // a drawing it must not be a scaled copy of
  };
  // With pictures of 32, 128 and 256 pixels, 64 and 96 must come from 128 and not from the
  // blurrier 32, and 200 must pass over 128 for 256. 512 is larger than every picture and 16
  // smaller, so those rows check the size alone.
  const Case cases[] = {
      {32, own.get(), nullptr}, {64, nullptr, own.get()},     {128, art128.get(), nullptr},
      {96, nullptr, own.get()}, {256, art256.get(), nullptr}, {200, nullptr, art128.get()},
      {512, nullptr, nullptr},  {16, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pixels);
    auto drawn = shell::gtk::icon_pixbuf_at(icon, c.pixels);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(gdk_pixbuf_get_width(drawn.get()), c.pixels);
    EXPECT_EQ(gdk_pixbuf_get_height(drawn.get()), c.pixels);
    if (c.exactly != nullptr) {
      EXPECT_TRUE(same_pixels(drawn.get(), c.exactly));
    }
    if (c.not_from != nullptr) {
      // The forbidden copy uses the bilinear filter that the next test expects byte for byte, so a
      // drawing made from the wrong picture would compare equal here.
      auto scaled = GObjectPtr<GdkPixbuf>::adopt(
          gdk_pixbuf_scale_simple(c.not_from, c.pixels, c.pixels, GDK_INTERP_BILINEAR));
      EXPECT_FALSE(same_pixels(drawn.get(), scaled.get()));
    }
  }
}

TEST(IconPixbuf, ArtworkThatDoesNotDecodeLeavesTheSmallPictureScaledUp) {
  auto icon = config::default_window_icon();
  auto own = shell::gtk::icon_pixbuf(icon);
  auto png256 = file_bytes(QUORVEL_ICON_256);
  const std::uint8_t garbage[] = {0x89, 'P', 'N', 'G', 0, 1, 2, 3};
  // The header sits at the front of a PNG, so this half still announces 256 pixels and only the
  // image data runs out.
  auto cut = std::vector<std::uint8_t>(png256.begin(), png256.begin() + png256.size() / 2);
  struct Case {
    const char* name;
    shell::IconRendition rendition;
  };
  const Case cases[] = {
      {"not a PNG", {128, garbage}},
      {"a PNG cut in half", {256, cut}},
      {"a PNG of another size than it claims", {128, png256}},
  };
  // The raw 32 pixel picture doubled. With each broken rendition set aside, the drawing at 64 must
  // match this exactly, filter included.
  auto expected =
      GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(own.get(), 64, 64, GDK_INTERP_BILINEAR));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shell::Icon broken{icon.width, icon.height, icon.rgba, {c.rendition}};
    auto drawn = shell::gtk::icon_pixbuf_at(broken, 64);
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(same_pixels(drawn.get(), expected.get()));
    EXPECT_EQ(shell::gtk::icon_pixbufs(broken).size(), 1u) << "only the raw picture is offered";
  }
}

TEST(IconPixbuf, PixelsThatDoNotMatchTheSizeDrawNothing) {
  // A 32 by 32 RGBA picture needs 32 * 32 * 4 = 4096 bytes and gets 4. Asking for another size
  // must not get round that check.
  const std::uint8_t short_pixels[4] = {};
  shell::Icon icon{32, 32, short_pixels};
  EXPECT_FALSE(shell::gtk::icon_pixbuf(icon));
  EXPECT_FALSE(shell::gtk::icon_pixbuf_at(icon, 64));
  EXPECT_TRUE(shell::gtk::icon_pixbufs(icon).empty());
}

TEST(IconPixbuf, TheWindowManagerIsOfferedEveryDrawingSmallestFirst) {
  auto drawings = shell::gtk::icon_pixbufs(config::default_window_icon());
  std::vector<int> sizes;
  for (const auto& drawing : drawings) sizes.push_back(gdk_pixbuf_get_width(drawing.get()));
  // Comparing the whole vector catches a missing, repeated or misplaced size alike.
  EXPECT_EQ(sizes, (std::vector<int>{32, 128, 256}));
}

}  // namespace
}  // namespace quorvel
