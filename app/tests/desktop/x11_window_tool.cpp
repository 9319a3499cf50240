// Acts on a program's top-level X11 windows the way a window manager would, for end-to-end
// tests that run on a bare X server without one.
//   x11_window_tool count PID   prints how many mapped windows the process shows
//   x11_window_tool close PID   asks each of them to close (WM_DELETE_WINDOW), as the
//                               title bar's close button does
//   x11_window_tool geometry PID  prints each one's WIDTHxHEIGHT+X+Y in device pixels
//   x11_window_tool tray-manager
//                               owns the XEmbed tray selection of the screen (as a panel's
//                               notification area does), prints "ready" and keeps it until
//                               it is ended; icons asking to dock are not shown
#include <X11/Xatom.h>
#include <X11/Xlib.h>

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

}  // namespace

int main(int argc, char** argv) {
  const bool tray = argc == 2 && std::strcmp(argv[1], "tray-manager") == 0;
  const bool known =
      tray ||
      (argc == 3 && (std::strcmp(argv[1], "count") == 0 || std::strcmp(argv[1], "close") == 0 ||
                     std::strcmp(argv[1], "geometry") == 0));
  if (!known) {
    std::fprintf(stderr, "usage: %s count|close|geometry PID | tray-manager\n", argv[0]);
    return 2;
  }
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  if (tray) return be_tray_manager(display.get());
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
  for (Window window : windows) ask_to_close(display.get(), window);
  XSync(display.get(), False);
  std::printf("%zu\n", windows.size());
  return 0;
}
