#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>

#include <vector>

#include "gobject_ptr.hpp"
#include "shell/types.hpp"

namespace shell::gtk {

// The icon's own raw pixels as a pixbuf; empty when the pixels do not match its size.
GObjectPtr<GdkPixbuf> icon_pixbuf(const Icon& icon);

// The icon drawn for `pixels` × `pixels` device pixels: its raw image when that is the size,
// otherwise the smallest rendition at least that large (or the largest there is), scaled
// down to fit. Scaling down a larger drawing keeps the strokes sharp where scaling up the
// small one would blur them. Empty when nothing can be drawn.
GObjectPtr<GdkPixbuf> icon_pixbuf_at(const Icon& icon, int pixels);

// Every drawing of the icon, smallest first, for a window manager to pick from.
std::vector<GObjectPtr<GdkPixbuf>> icon_pixbufs(const Icon& icon);

// The highest scale factor among the display's monitors: a panel can sit on any of them.
int display_scale(GdkDisplay* display);

}  // namespace shell::gtk
