// Stands in for desktop services on a test's own session bus, for end-to-end tests.
//   session_bus_stub watcher
//       a StatusNotifier watcher with a host registered (what a panel such as KDE's or a
//       GNOME shell extension provides); prints "item <name>" for each item registering
//   session_bus_stub slow-application APP_ID DELAY_MS
//       the D-Bus activatable application APP_ID (org.freedesktop.Application), which
//       answers Open only after DELAY_MS and prints "open <uri>" for each address
//   session_bus_stub file-manager
//       a file manager's org.freedesktop.FileManager1; prints "show <uri>" for each item
//       ShowItems is asked to show
//   session_bus_stub notifications
//       a desktop's notification server (org.freedesktop.Notifications, with actions and
//       body markup); prints "notify <id> <replaces id> <app name>|<summary>|<body>|<actions>"
//       for each notification and "close <id>" for each one closed by its sender. The
//       methods Invoke(u id, s action) and Dismiss(u id) of app.quorvel.test.NotificationServer
//       make it say the user clicked or dismissed one. It also reads the launcher entries'
//       Update signals, printing "launcher <app uri> <count> <count-visible>".
// Each prints "ready" once its name is owned and runs until it is ended.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Exports one D-Bus object on the session bus, chosen by the first argument, and reports what
// clients ask of it as lines on standard output. main fills a Stub with name, path, XML and
// handlers, and every later step receives that same Stub as user data. GLib calls on_bus first,
// which exports the object, and on_name after it, so the object can be called by the time "ready"
// is printed. From then on the main loop runs the handlers one at a time, so they share the Stub
// without locks. GDBus checks each call against the XML before a handler sees it, which is why
// handlers unpack arguments without testing their types.
constexpr const char* kWatcherXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>)";

constexpr const char* kApplicationXml = R"(<node>
  <interface name="org.freedesktop.Application">
    <method name="Activate"><arg type="a{sv}" direction="in"/></method>
    <method name="Open">
      <arg type="as" direction="in"/><arg type="a{sv}" direction="in"/>
    </method>
    <method name="ActivateAction">
      <arg type="s" direction="in"/><arg type="av" direction="in"/>
      <arg type="a{sv}" direction="in"/>
    </method>
  </interface>
</node>)";

constexpr const char* kFileManagerXml = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>)";

constexpr const char* kNotificationsXml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>)";

// Kept apart from the standard interface, so a client that introspects
// org.freedesktop.Notifications finds only standard members there. on_bus exports it at the same
// object path.
constexpr const char* kNotificationControlXml = R"(<node>
  <interface name="app.quorvel.test.NotificationServer">
    <method name="Invoke"><arg type="u" direction="in"/><arg type="s" direction="in"/></method>
    <method name="Dismiss"><arg type="u" direction="in"/></method>
  </interface>
</node>)";

// The state of the one service this process plays. It lives on main's stack while GLib holds plain
// pointers to it, which works because main stays in its loop until the process ends.
struct Stub {
  std::string name;
  std::string path;
  const char* xml = nullptr;
  GDBusInterfaceVTable vtable{};
  guint delay_ms = 0;
  // Owns its strings: what goes in must come from g_strdup or the like, since the array releases
  // elements with g_free. Only the watcher fills it.
  GPtrArray* items = g_ptr_array_new_with_free_func(g_free);
  // The last notification id given out. It is raised before use, so the first id is 1; 0 has to
  // stay free because in Notify it means "replaces nothing".
  guint32 last_id = 0;
};

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  // Standard output is fully buffered when it is a pipe, so without the flush a test waiting for a
  // line would not get it while this process keeps running.
  std::fflush(stdout);
}

// Handles both register methods. They take a single string each, so it can be unpacked before the
// method is known; registering a host is merely acknowledged.
void watcher_call(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*,
                  const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                  gpointer data) {
  auto* stub = static_cast<Stub*>(data);
  const gchar* argument = nullptr;
  // "&s" borrows the string from parameters, so it must not be freed and has to be copied to
  // outlast the call, as g_strdup does below.
  g_variant_get(parameters, "(&s)", &argument);
  if (std::string(method) == "RegisterStatusNotifierItem") {
    // An item names its object path or its bus name; either way it lives on the sender.
    std::string item = argument[0] == '/' ? std::string(sender) + argument : argument;
    g_ptr_array_add(stub->items, g_strdup(item.c_str()));
    // No destination is given, so the signal goes to every subscriber. For sender ":1.42" and
    // argument "/StatusNotifierItem" it carries ":1.42/StatusNotifierItem", the same text that is
    // stored and printed.
    g_dbus_connection_emit_signal(bus, nullptr, stub->path.c_str(), "org.kde.StatusNotifierWatcher",
                                  "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", item.c_str()), nullptr);
    say("item " + item);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* watcher_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* property, GError**, gpointer data) {
  auto* stub = static_cast<Stub*>(data);
  std::string name(property);
  // True from the start, without any RegisterStatusNotifierHost call, so an item that looks for a
  // panel before showing itself finds one.
  if (name == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
  if (name == "ProtocolVersion") return g_variant_new_int32(0);
  // What remains is RegisteredStatusNotifierItems, the third property the XML declares. The length
  // is passed because a GPtrArray has no closing null by default; with no items it gives an empty
  // array.
  return g_variant_new_strv(reinterpret_cast<const gchar* const*>(stub->items->pdata),
                            stub->items->len);
}

// Timer callback that sends the reply application_call held back. Returning the value also gives
// up the invocation, so the timer must fire only once, hence G_SOURCE_REMOVE.
gboolean answer_late(gpointer data) {
  auto* invocation = static_cast<GDBusMethodInvocation*>(data);
  g_dbus_method_invocation_return_value(invocation, nullptr);
  return G_SOURCE_REMOVE;
}

void application_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer data) {
  auto* stub = static_cast<Stub*>(data);
  if (std::string(method) != "Open") {
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  // "as" unpacks to an iterator that the caller has to free, which g_autoptr does on return. The
  // null skips the platform data.
  g_autoptr(GVariantIter) uris = nullptr;
  g_variant_get(parameters, "(asa{sv})", &uris, nullptr);
  const gchar* uri = nullptr;
  while (g_variant_iter_next(uris, "&s", &uri)) say(std::string("open ") + uri);
  // The addresses are already printed here, so a test can see them while the caller still waits. A
  // timer rather than a sleep keeps the main loop free: two Open calls 100 ms apart with a delay
  // of 500 are answered about 100 ms apart, not one delay after the other. The invocation stays
  // alive until it is answered.
  g_timeout_add(stub->delay_ms, answer_late, invocation);
}

void file_manager_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                       gpointer) {
  g_autoptr(GVariantIter) uris = nullptr;
  g_variant_get(parameters, "(ass)", &uris, nullptr);
  const gchar* uri = nullptr;
  // ShowFolders is told apart by the word "folder", so a test can notice that the wrong method was
  // called. The second argument of either method is ignored.
  std::string verb = std::string(method) == "ShowItems" ? "show " : "folder ";
  while (g_variant_iter_next(uris, "&s", &uri)) say(verb + uri);
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";

// Shared by the notification handler and the control handler, so signals a test provokes come from
// the same path and interface as the server's own. A floating parameters value is consumed by the
// emit call.
void emit_notification_signal(GDBusConnection* bus, const char* signal, GVariant* parameters) {
  g_dbus_connection_emit_signal(bus, nullptr, kNotificationsPath, "org.freedesktop.Notifications",
                                signal, parameters, nullptr);
}

void notifications_call(GDBusConnection* bus, const gchar*, const gchar*, const gchar*,
                        const gchar* method, GVariant* parameters,
                        GDBusMethodInvocation* invocation, gpointer data) {
  auto* stub = static_cast<Stub*>(data);
  std::string name(method);
  if (name == "GetCapabilities") {
    const char* capabilities[] = {"actions", "body", "body-markup", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
  } else if (name == "GetServerInformation") {
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(ssss)", "stub", "quorvel", "1", "1.2"));
  } else if (name == "Notify") {
    const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    guint32 replaces = 0;
    // "^a&s" allocates only the array and borrows its strings from parameters. Freeing the array
    // alone is therefore right; g_strfreev would free strings that belong to the message.
    g_autofree const char** actions = nullptr;
    g_variant_get(parameters, "(&su&s&s&s^a&sa{sv}i)", &app, &replaces, &icon, &summary, &body,
                  &actions, nullptr, nullptr);
    // A replacement keeps its id and leaves the counter alone: two new notifications get 1 and 2,
    // replacing 1 gives 1 again, and the next new one gets 3.
    guint32 id = replaces != 0 ? replaces : ++stub->last_id;
    std::string listed;
    // Actions arrive as one flat list of keys and labels in turn, and are joined in that order:
    // "default", "Open" becomes "default,Open".
    for (const char** a = actions; a != nullptr && *a != nullptr; ++a) {
      if (!listed.empty()) listed.push_back(',');
      listed.append(*a);
    }
    // Appended, not concatenated: GCC 12's Release build takes a chain of `+` on a temporary
    // for an overlapping copy.
    std::string line = "notify ";
    line.append(std::to_string(id)).append(" ").append(std::to_string(replaces)).append(" ");
    line.append(app).append("|").append(summary).append("|").append(body).append("|");
    line.append(listed);
    say(line);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
  } else {
    // CloseNotification is the only declared method left, and GDBus refuses undeclared ones before
    // they get here.
    guint32 id = 0;
    g_variant_get(parameters, "(u)", &id);
    say("close " + std::to_string(id));
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // Sent after the reply, so the caller sees its call succeed before the signal. Reason 3 is the
    // specification's code for a close the sender asked for; Dismiss uses 2, a dismissal by the
    // user.
    emit_notification_signal(bus, "NotificationClosed", g_variant_new("(uu)", id, 3u));
  }
}

// Plays the user. The ids are passed on as given, without a look at those Notify handed out, and
// nothing is printed.
void notification_control_call(GDBusConnection* bus, const gchar*, const gchar*, const gchar*,
                               const gchar* method, GVariant* parameters,
                               GDBusMethodInvocation* invocation, gpointer) {
  if (std::string(method) == "Invoke") {
    guint32 id = 0;
    const char* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    emit_notification_signal(bus, "ActionInvoked", g_variant_new("(us)", id, action));
  } else {
    guint32 id = 0;
    g_variant_get(parameters, "(u)", &id);
    emit_notification_signal(bus, "NotificationClosed", g_variant_new("(uu)", id, 2u));
  }
  // Answered after the signal has been sent, so once a test's call returns, the click or dismissal
  // is already on its way to the application.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

void launcher_update(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                     GVariant* parameters, gpointer) {
  // Signals from other programs are not checked against any XML here, and g_variant_get on a value
  // of another type is a programming error, so other shapes are dropped first.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv})"))) return;
  const char* uri = nullptr;
  g_autoptr(GVariant) properties = nullptr;
  g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
  // g_variant_lookup leaves its target untouched when the key is absent or has another type. An
  // update with only "count-visible" true therefore prints "-1 true", and a count that is not a
  // 64-bit integer also shows as -1.
  gint64 count = -1;
  gboolean visible = FALSE;
  g_variant_lookup(properties, "count", "x", &count);
  g_variant_lookup(properties, "count-visible", "b", &visible);
  say(std::string("launcher ") + uri + " " + std::to_string(count) + " " +
      (visible ? "true" : "false"));
}

// Runs once the bus is connected but before the name is requested. Whatever is set up here is
// therefore in place when clients can first find the name.
void on_bus(GDBusConnection* bus, const gchar*, gpointer data) {
  auto* stub = static_cast<Stub*>(data);
  g_autoptr(GError) error = nullptr;
  // Released at the end of this function; the registration holds its own reference to the
  // interface description.
  g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(stub->xml, &error);
  if (node == nullptr ||
      g_dbus_connection_register_object(bus, stub->path.c_str(), node->interfaces[0], &stub->vtable,
                                        stub, nullptr, &error) == 0) {
    std::fprintf(stderr, "cannot export %s: %s\n", stub->path.c_str(), error->message);
    std::exit(1);
  }
  // Comparing pointers is enough, since main assigns this very constant in notifications mode. The
  // other modes are finished here.
  if (stub->xml != kNotificationsXml) return;
  static const GDBusInterfaceVTable control = {notification_control_call, nullptr, nullptr, {}};
  g_autoptr(GDBusNodeInfo) control_node =
      g_dbus_node_info_new_for_xml(kNotificationControlXml, nullptr);
  g_dbus_connection_register_object(bus, kNotificationsPath, control_node->interfaces[0], &control,
                                    stub, nullptr, nullptr);
  // Null for sender and path accepts Update from any program at any object path, as each
  // application picks its own.
  g_dbus_connection_signal_subscribe(bus, nullptr, "com.canonical.Unity.LauncherEntry", "Update",
                                     nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, launcher_update,
                                     nullptr, nullptr);
}

void on_name(GDBusConnection*, const gchar*, gpointer) {
  say("ready");
}

// Also called when there is no session bus to connect to or the connection closes, so a test sees
// a failed process instead of waiting for "ready".
void on_name_lost(GDBusConnection*, const gchar* name, gpointer) {
  std::fprintf(stderr, "cannot own %s\n", name);
  std::exit(1);
}

// org.freedesktop.Application lives at the application id with "." as "/" and "-" as "_".
std::string application_path(const std::string& id) {
  std::string path = "/" + id;
  // The slash put in front makes it absolute: "app.quorvel.my-app" becomes "/app/quorvel/my_app".
  for (char& c : path) {
    if (c == '.') c = '/';
    if (c == '-') c = '_';
  }
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  Stub stub;
  // Each mode also requires its exact number of arguments; anything else ends with the usage text
  // and status 2, distinct from the 1 of a bus failure.
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "watcher" && argc == 2) {
    stub.name = "org.kde.StatusNotifierWatcher";
    stub.path = "/StatusNotifierWatcher";
    stub.xml = kWatcherXml;
    stub.vtable.method_call = watcher_call;
    stub.vtable.get_property = watcher_property;
  } else if (mode == "slow-application" && argc == 4) {
    stub.name = argv[2];
    stub.path = application_path(stub.name);
    stub.xml = kApplicationXml;
    stub.vtable.method_call = application_call;
    stub.delay_ms = static_cast<guint>(std::atoi(argv[3]));
  } else if (mode == "file-manager" && argc == 2) {
    stub.name = "org.freedesktop.FileManager1";
    stub.path = "/org/freedesktop/FileManager1";
    stub.xml = kFileManagerXml;
    stub.vtable.method_call = file_manager_call;
  } else if (mode == "notifications" && argc == 2) {
    stub.name = "org.freedesktop.Notifications";
    stub.path = kNotificationsPath;
    stub.xml = kNotificationsXml;
    stub.vtable.method_call = notifications_call;
  } else {
    std::fprintf(stderr,
                 "usage: session_bus_stub watcher | slow-application APP_ID DELAY_MS | "
                 "file-manager | notifications\n");
    return 2;
  }
  // DO_NOT_QUEUE makes a name that is already taken fail at once through on_name_lost, where
  // queueing would leave the process waiting behind the owner. The callbacks run from the main
  // loop started below.
  g_bus_own_name(G_BUS_TYPE_SESSION, stub.name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_bus,
                 on_name, on_name_lost, &stub, nullptr);
  // Nothing quits this loop: the process ends through std::exit in a callback or when it is
  // killed.
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
