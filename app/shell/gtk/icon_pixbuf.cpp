/*
 * Turns an icon's raw pixels and its larger PNG renditions into pixbufs, either one drawing for a
 * requested size or the whole set. Input that does not hold what it declares gives an empty
 * pointer instead of an error, so a caller can fall back to the small picture or leave that
 * drawing out.
 */
#include "icon_pixbuf.hpp"

#include <algorithm>
#include <iterator>

namespace shell::gtk {

namespace {

// A PNG ends with its IEND chunk. gdk-pixbuf's loader hands back what it has of a file that
// is cut short, half an image, without an error.
bool complete_png(std::span<const std::uint8_t> png) {
  constexpr std::uint8_t kEnd[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  // The size is tested first, since otherwise the subtraction could point before the start of the
  // data.
  return png.size() >= sizeof(kEnd) &&
         std::equal(std::begin(kEnd), std::end(kEnd), png.end() - sizeof(kEnd));
}

GObjectPtr<GdkPixbuf> decode_png(const IconRendition& rendition) {
  if (!complete_png(rendition.png)) return {};
  auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return {};
  bool written =
      gdk_pixbuf_loader_write(loader.get(), rendition.png.data(), rendition.png.size(), nullptr);
  // Closing is needed even after a failed write, or the loader complains when finalised.
  bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  if (!written || !closed) return {};
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  // The declared size must be the real one, because icon_pixbuf_at picks a rendition by it without
  // decoding.
  if (decoded == nullptr || gdk_pixbuf_get_width(decoded) != rendition.size ||
      gdk_pixbuf_get_height(decoded) != rendition.size)
    return {};
  // The loader owns the decoded pixbuf, so a reference is added to keep it once the loader is
  // released.
  return GObjectPtr<GdkPixbuf>::share(decoded);
}

GObjectPtr<GdkPixbuf> fit(GObjectPtr<GdkPixbuf> image, int pixels) {
  if (!image ||
      (gdk_pixbuf_get_width(image.get()) == pixels && gdk_pixbuf_get_height(image.get()) == pixels))
    return image;
  return GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_scale_simple(image.get(), pixels, pixels, GDK_INTERP_BILINEAR));
}

}  // namespace

GObjectPtr<GdkPixbuf> icon_pixbuf(const Icon& icon) {
  // A 32 × 32 icon needs exactly 4096 bytes, four for each pixel. A shorter buffer would let the
  // pixbuf read past its end.
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4)
    return {};
  // This copies the pixels and the pixbuf keeps its own reference to the copy, so the result does
  // not depend on the icon's lifetime.
  g_autoptr(GBytes) pixels = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  return GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
      pixels, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4));
}

GObjectPtr<GdkPixbuf> icon_pixbuf_at(const Icon& icon, int pixels) {
  if (pixels <= std::max(icon.width, icon.height) || icon.larger.empty())
    return fit(icon_pixbuf(icon), pixels);
  // Relies on the renditions being sorted from small to large. With 48, 128 and 256 on offer, a
  // request for 64 takes 128 and scales it down, while 512 finds none and scales 256 up.
  auto wanted = std::find_if(icon.larger.begin(), icon.larger.end(),
                             [pixels](const IconRendition& r) { return r.size >= pixels; });
  const IconRendition& chosen = wanted != icon.larger.end() ? *wanted : icon.larger.back();
  if (auto drawn = fit(decode_png(chosen), pixels)) return drawn;
  // A rendition that does not decode still leaves the small picture, scaled up.
  return fit(icon_pixbuf(icon), pixels);
}

std::vector<GObjectPtr<GdkPixbuf>> icon_pixbufs(const Icon& icon) {
  std::vector<GObjectPtr<GdkPixbuf>> drawings;
  if (auto own = icon_pixbuf(icon)) drawings.push_back(std::move(own));
  for (const auto& rendition : icon.larger) {
    // A rendition that fails to decode is left out and the rest are still used.
    if (auto decoded = decode_png(rendition)) drawings.push_back(std::move(decoded));
  }
  return drawings;
}

int display_scale(GdkDisplay* display) {
  // Starts at 1, which is also the answer without a display or monitors; monitors at 1 and 2 give
  // 2.
  int scale = 1;
  if (display == nullptr) return scale;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i))
      scale = std::max(scale, gdk_monitor_get_scale_factor(monitor));
  }
  return scale;
}

}  // namespace shell::gtk
