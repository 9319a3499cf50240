// Acts on a program's top-level X11 windows the way a window manager would, for end-to-end
// tests that run on a bare X server without one.
//   x11_window_tool count PID   prints how many mapped windows the process shows
//   x11_window_tool close PID   asks each of them to close (WM_DELETE_WINDOW), as the
//                               title bar's close button does
//   x11_window_tool geometry PID  prints each one's WIDTHxHEIGHT+X+Y in device pixels
//   x11_window_tool click PID [BUTTON]
//                               clicks the middle of its first window with the first button
//                               (or BUTTON: 2 the middle one, 8 and 9 back and forward), as a
//                               user's mouse does (XTest)
//   x11_window_tool move PID    moves the pointer over its first window, from near its top
//                               left corner to its middle in small steps, as a hand moving a
//                               mouse does (XTest)
//   x11_window_tool key PID KEYS  gives its topmost window (a dialog over the main one, when
//                               it shows one) the keyboard focus and types KEYS, one key
//                               with modifiers, such as alt+r (XTest)
//   x11_window_tool key-top PID KEYS  the same (the name says where the keys go)
//   x11_window_tool shot PID FILE  saves what its first window shows on the screen as a
//                               PNG file: native parts such as bars and buttons included,
//                               which a WebDriver screenshot of the page leaves out
//   x11_window_tool copy TYPE FILE
//                               owns the CLIPBOARD selection with FILE's bytes as TYPE
//                               (text/plain;charset=utf-8 also answers UTF8_STRING), as
//                               another program that copied them; prints "ready" and serves
//                               until it is ended
//   x11_window_tool tray-manager
//                               owns the XEmbed tray selection of the screen (as a panel's
//                               notification area does), prints "ready" and keeps it until
//                               it is ended; icons asking to dock are not shown
//   x11_window_tool full-screen-manager
//                               answers the windows' requests for full screen (_NET_WM_STATE)
//                               as a window manager does: the window covers the screen and
//                               its state says so, until it asks to leave; prints "ready",
//                               then "full screen on" or "full screen off" for each change
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
struct XFreer {
  void operator()(void* data) const { XFree(data); }
};

long window_pid(Display* display, Window window) {
  Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
  if (pid_atom == None) return -1;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* raw = nullptr;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &raw) != Success ||
      raw == nullptr)
    return -1;
  std::unique_ptr<unsigned char, XFreer> data(raw);
  if (count != 1 || format != 32) return -1;
  return static_cast<long>(*reinterpret_cast<unsigned long*>(data.get()));
}

std::vector<Window> mapped_windows_of(Display* display, long pid) {
  Window root = DefaultRootWindow(display), parent;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<Window> found;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return found;
  std::unique_ptr<Window, XFreer> owned(children);
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
    if (attributes.map_state != IsViewable || attributes.override_redirect) continue;
    if (window_pid(display, children[i]) == pid) found.push_back(children[i]);
  }
  return found;
}

void ask_to_close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
}

// Takes the manager selection and announces it with a MANAGER message on the root window,
// as the XEmbed system tray protocol asks of a new tray.
int be_tray_manager(Display* display) {
  int screen = DefaultScreen(display);
  Window root = RootWindow(display, screen);
  Window manager = XCreateSimpleWindow(display, root, -1, -1, 1, 1, 0, 0, 0);
  std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
  Atom selection = XInternAtom(display, name.c_str(), False);
  XSetSelectionOwner(display, selection, manager, CurrentTime);
  if (XGetSelectionOwner(display, selection) != manager) {
    std::fprintf(stderr, "another tray manager owns %s\n", name.c_str());
    return 1;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = root;
  event.xclient.message_type = XInternAtom(display, "MANAGER", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = static_cast<long>(selection);
  event.xclient.data.l[2] = static_cast<long>(manager);
  XSendEvent(display, root, False, StructureNotifyMask, &event);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) XNextEvent(display, &event);
}

// Answers one request for the clipboard: its list of targets, or the bytes as asked.
void answer_selection(Display* display, const XSelectionRequestEvent& request, Atom type, bool text,
                      const std::string& bytes) {
  Atom targets = XInternAtom(display, "TARGETS", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = display;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  reply.property = request.property != None ? request.property : request.target;
  if (request.target == targets) {
    Atom offered[] = {targets, type, utf8};
    XChangeProperty(display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(offered), text ? 3 : 2);
  } else if (request.target == type || (text && request.target == utf8)) {
    XChangeProperty(display, request.requestor, reply.property, request.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()));
  } else {
    reply.property = None;
  }
  XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  XFlush(display);
}

int be_clipboard_owner(Display* display, const char* type_name, const char* file) {
  std::FILE* in = std::fopen(file, "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "cannot read %s\n", file);
    return 1;
  }
  std::string bytes;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) bytes.append(buffer, n);
  std::fclose(in);
  Window owner = XCreateSimpleWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, 0, 0);
  Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  Atom type = XInternAtom(display, type_name, False);
  const bool text = std::strncmp(type_name, "text/plain", 10) == 0;
  XSetSelectionOwner(display, clipboard, owner, CurrentTime);
  if (XGetSelectionOwner(display, clipboard) != owner) {
    std::fprintf(stderr, "cannot own the clipboard\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    XEvent event{};
    XNextEvent(display, &event);
    if (event.type == SelectionRequest)
      answer_selection(display, event.xselectionrequest, type, text, bytes);
    if (event.type == SelectionClear) return 0;
  }
}

// The state of one window: the atom is on its _NET_WM_STATE or not, and the window covers the
// screen meanwhile, at the place it had before.
struct FullScreenWindow {
  Window window;
  XWindowAttributes before;
};

void set_full_screen(Display* display, Window window, bool on,
                     std::vector<FullScreenWindow>& covering) {
  Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  Atom full = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  auto found = std::find_if(covering.begin(), covering.end(),
                            [window](const FullScreenWindow& w) { return w.window == window; });
  if (on == (found != covering.end())) return;
  if (on) {
    FullScreenWindow entry{window, {}};
    if (!XGetWindowAttributes(display, window, &entry.before)) return;
    covering.push_back(entry);
    XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&full), 1);
    int screen = DefaultScreen(display);
    XMoveResizeWindow(display, window, 0, 0, static_cast<unsigned>(DisplayWidth(display, screen)),
                      static_cast<unsigned>(DisplayHeight(display, screen)));
  } else {
    XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace, nullptr, 0);
    XMoveResizeWindow(display, window, found->before.x, found->before.y,
                      static_cast<unsigned>(found->before.width),
                      static_cast<unsigned>(found->before.height));
    covering.erase(found);
  }
  XSync(display, False);
  std::printf("full screen %s\n", on ? "on" : "off");
  std::fflush(stdout);
}

// Clients send their state requests to the root window for its substructure's listeners
// (EWMH); listening for them there does not take the window manager's place from anyone.
int be_full_screen_manager(Display* display) {
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  Atom full = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);
  std::vector<FullScreenWindow> covering;
  for (;;) {
    XEvent event{};
    XNextEvent(display, &event);
    if (event.type != ClientMessage || event.xclient.message_type != state) continue;
    const long action = event.xclient.data.l[0];  // 0 remove, 1 add, 2 toggle
    const auto first = static_cast<Atom>(event.xclient.data.l[1]);
    const auto second = static_cast<Atom>(event.xclient.data.l[2]);
    if (first != full && second != full) continue;
    Window window = event.xclient.window;
    bool now = std::any_of(covering.begin(), covering.end(),
                           [window](const FullScreenWindow& w) { return w.window == window; });
    set_full_screen(display, window, action == 2 ? !now : action == 1, covering);
  }
}

// The middle of the window on the screen: the pointer goes there, the button goes down and
// up, as real input that the X server hands to whatever window is under the pointer.
int click_middle(Display* display, Window window, unsigned button) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return 1;
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), attributes.width / 2,
                        attributes.height / 2, &x, &y, &child);
  XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
  XTestFakeButtonEvent(display, button, True, CurrentTime);
  XTestFakeButtonEvent(display, button, False, CurrentTime);
  XSync(display, False);
  return 0;
}

// From a point near the window's top left corner to its middle, in steps the X server
// delivers one by one.
int move_over(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return 1;
  constexpr int kSteps = 20;
  for (int step = 0; step <= kSteps; ++step) {
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display),
                          attributes.width / 8 + (attributes.width * 3 / 8) * step / kSteps,
                          attributes.height / 8 + (attributes.height * 3 / 8) * step / kSteps, &x,
                          &y, &child);
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XSync(display, False);
  }
  return 0;
}

// "alt+r": every name but the last is held down while the last is pressed.
int type_keys(Display* display, Window window, const std::string& keys) {
  std::vector<KeyCode> codes;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = keys.find('+', start);
    std::string name = keys.substr(start, end == std::string::npos ? end : end - start);
    if (name == "alt") name = "Alt_L";
    if (name == "ctrl") name = "Control_L";
    if (name == "shift") name = "Shift_L";
    KeySym symbol = XStringToKeysym(name.c_str());
    KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    if (code == 0) {
      std::fprintf(stderr, "unknown key %s\n", name.c_str());
      return 2;
    }
    codes.push_back(code);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
  for (KeyCode code : codes) XTestFakeKeyEvent(display, code, True, CurrentTime);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it)
    XTestFakeKeyEvent(display, *it, False, CurrentTime);
  XSync(display, False);
  return 0;
}

struct ImageDestroyer {
  void operator()(XImage* image) const { XDestroyImage(image); }
};

// One colour channel of a pixel, by the image's mask for it, scaled to 8 bits.
guchar channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  unsigned long top = mask >> shift;
  return static_cast<guchar>(((pixel & mask) >> shift) * 255 / top);
}

// Read from the screen (the root window) where the window is: the web view may draw through
// a window of its own with another depth, whose picture a read of the top-level window leaves
// undefined.
int save_shot(Display* display, Window window, const char* file) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return 1;
  Window root = DefaultRootWindow(display), child;
  int x = 0, y = 0;
  XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
  std::unique_ptr<XImage, ImageDestroyer> image(
      XGetImage(display, root, x, y, static_cast<unsigned>(attributes.width),
                static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap));
  if (!image) {
    std::fprintf(stderr, "cannot read the window's picture\n");
    return 1;
  }
  const int width = attributes.width, height = attributes.height;
  std::vector<guchar> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned long pixel = XGetPixel(image.get(), x, y);
      guchar* out = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                          static_cast<std::size_t>(x)) *
                         3];
      out[0] = channel(pixel, image->red_mask);
      out[1] = channel(pixel, image->green_mask);
      out[2] = channel(pixel, image->blue_mask);
    }
  }
  GdkPixbuf* picture = gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, width,
                                                height, width * 3, nullptr, nullptr);
  GError* error = nullptr;
  gboolean saved = gdk_pixbuf_save(picture, file, "png", &error, nullptr);
  g_object_unref(picture);
  if (!saved) {
    std::fprintf(stderr, "cannot save %s: %s\n", file, error->message);
    g_error_free(error);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool tray = argc == 2 && std::strcmp(argv[1], "tray-manager") == 0;
  const bool copy = argc == 4 && std::strcmp(argv[1], "copy") == 0;
  const bool full_screen = argc == 2 && std::strcmp(argv[1], "full-screen-manager") == 0;
  const bool known =
      tray || copy || full_screen ||
      (argc == 3 && (std::strcmp(argv[1], "count") == 0 || std::strcmp(argv[1], "close") == 0 ||
                     std::strcmp(argv[1], "geometry") == 0 || std::strcmp(argv[1], "click") == 0 ||
                     std::strcmp(argv[1], "move") == 0)) ||
      (argc == 4 && (std::strcmp(argv[1], "key") == 0 || std::strcmp(argv[1], "key-top") == 0 ||
                     std::strcmp(argv[1], "shot") == 0 || std::strcmp(argv[1], "click") == 0));
  if (!known) {
    std::fprintf(
        stderr,
        "usage: %s count|close|geometry|move PID | click PID [BUTTON] | key|key-top PID KEYS | "
        "shot PID FILE | copy TYPE FILE | "
        "tray-manager | full-screen-manager\n",
        argv[0]);
    return 2;
  }
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  if (tray) return be_tray_manager(display.get());
  if (copy) return be_clipboard_owner(display.get(), argv[2], argv[3]);
  if (full_screen) return be_full_screen_manager(display.get());
  auto windows = mapped_windows_of(display.get(), std::strtol(argv[2], nullptr, 10));
  if (std::strcmp(argv[1], "count") == 0) {
    std::printf("%zu\n", windows.size());
    return 0;
  }
  if (std::strcmp(argv[1], "geometry") == 0) {
    for (Window window : windows) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display.get(), window, &attributes))
        std::printf("%dx%d+%d+%d\n", attributes.width, attributes.height, attributes.x,
                    attributes.y);
    }
    return 0;
  }
  if (std::strcmp(argv[1], "click") == 0 || std::strcmp(argv[1], "key") == 0 ||
      std::strcmp(argv[1], "key-top") == 0 || std::strcmp(argv[1], "shot") == 0 ||
      std::strcmp(argv[1], "move") == 0) {
    if (windows.empty()) {
      std::fprintf(stderr, "the process shows no window\n");
      return 1;
    }
    if (std::strcmp(argv[1], "click") == 0) {
      unsigned button = argc == 4 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 1;
      return click_middle(display.get(), windows.front(), button == 0 ? 1 : button);
    }
    if (std::strcmp(argv[1], "move") == 0) return move_over(display.get(), windows.front());
    if (std::strcmp(argv[1], "shot") == 0)
      return save_shot(display.get(), windows.front(), argv[3]);
    // Without a window manager the window mapped last is on top.
    return type_keys(display.get(), windows.back(), argv[3]);
  }
  for (Window window : windows) ask_to_close(display.get(), window);
  XSync(display.get(), False);
  std::printf("%zu\n", windows.size());
  return 0;
}
