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
// Each prints "ready" once its name is owned and runs until it is ended.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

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

struct Stub {
  std::string name;
  std::string path;
  const char* xml = nullptr;
  GDBusInterfaceVTable vtable{};
  guint delay_ms = 0;
  GPtrArray* items = g_ptr_array_new_with_free_func(g_free);
};

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void watcher_call(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*,
                  const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                  gpointer data) {
  auto* stub = static_cast<Stub*>(data);
  const gchar* argument = nullptr;
  g_variant_get(parameters, "(&s)", &argument);
  if (std::string(method) == "RegisterStatusNotifierItem") {
    // An item names its object path or its bus name; either way it lives on the sender.
    std::string item = argument[0] == '/' ? std::string(sender) + argument : argument;
    g_ptr_array_add(stub->items, g_strdup(item.c_str()));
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
  if (name == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
  if (name == "ProtocolVersion") return g_variant_new_int32(0);
  return g_variant_new_strv(reinterpret_cast<const gchar* const*>(stub->items->pdata),
                            stub->items->len);
}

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
  g_autoptr(GVariantIter) uris = nullptr;
  g_variant_get(parameters, "(asa{sv})", &uris, nullptr);
  const gchar* uri = nullptr;
  while (g_variant_iter_next(uris, "&s", &uri)) say(std::string("open ") + uri);
  g_timeout_add(stub->delay_ms, answer_late, invocation);
}

void file_manager_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                       gpointer) {
  g_autoptr(GVariantIter) uris = nullptr;
  g_variant_get(parameters, "(ass)", &uris, nullptr);
  const gchar* uri = nullptr;
  std::string verb = std::string(method) == "ShowItems" ? "show " : "folder ";
  while (g_variant_iter_next(uris, "&s", &uri)) say(verb + uri);
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

void on_bus(GDBusConnection* bus, const gchar*, gpointer data) {
  auto* stub = static_cast<Stub*>(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(stub->xml, &error);
  if (node == nullptr ||
      g_dbus_connection_register_object(bus, stub->path.c_str(), node->interfaces[0], &stub->vtable,
                                        stub, nullptr, &error) == 0) {
    std::fprintf(stderr, "cannot export %s: %s\n", stub->path.c_str(), error->message);
    std::exit(1);
  }
}

void on_name(GDBusConnection*, const gchar*, gpointer) {
  say("ready");
}

void on_name_lost(GDBusConnection*, const gchar* name, gpointer) {
  std::fprintf(stderr, "cannot own %s\n", name);
  std::exit(1);
}

// org.freedesktop.Application lives at the application id with "." as "/" and "-" as "_".
std::string application_path(const std::string& id) {
  std::string path = "/" + id;
  for (char& c : path) {
    if (c == '.') c = '/';
    if (c == '-') c = '_';
  }
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  Stub stub;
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
  } else {
    std::fprintf(stderr,
                 "usage: session_bus_stub watcher | slow-application APP_ID DELAY_MS | "
                 "file-manager\n");
    return 2;
  }
  g_bus_own_name(G_BUS_TYPE_SESSION, stub.name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_bus,
                 on_name, on_name_lost, &stub, nullptr);
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
