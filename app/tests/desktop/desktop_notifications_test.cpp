// Page notifications and the launcher's count against a recording notification server on the
// test's own session bus (CTest runs it under dbus-run-session). The server lives in this
// process on a connection of its own, so every call crosses the real bus daemon.
#include "desktop_notifications.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "launcher_badge.hpp"

namespace shell::gtk {
namespace {

// Stands in for the desktop on both ends of the bus: a notification server that records what it is
// sent, and a dock that collects launcher updates. Each test drives a Client through show and
// close, then turns the main context in wait_until, which is where the server's handlers and the
// client's callbacks run. Because they share that one thread, the recorded vectors need no lock,
// but nothing arrives while a test is not waiting. Keys are the page's numbers and ids are the
// server's, and much of what is checked is the mapping between the two.
constexpr const char* kServerXml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>)";

constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

// Runs the main context until `done` holds, for at most 5 s.
bool wait_until(const std::function<bool()>& done) {
  // The steady clock keeps the limit true even if the system time is set meanwhile. The condition
  // is tested before the deadline, so one that already holds succeeds without turning the loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // FALSE makes the iteration return at once when nothing is pending; a blocking one could sleep
    // past the deadline if no message ever came. The 1 ms pause below keeps the polling from
    // spinning.
    g_main_context_iteration(nullptr, FALSE);
    if (!done()) g_usleep(1000);
  }
  return true;
}

// Opens a private connection instead of GIO's shared one, so server, client and dock each have
// their own unique name on the bus. The caller owns the reference; the result is null when there
// is no bus address or the connection fails.
GDBusConnection* connect() {
  g_autoptr(GError) error = nullptr;
  g_autofree char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (address == nullptr) return nullptr;
  return g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
}

// What a desktop's notification server does, recorded.
class RecordingServer {
 public:
  // One recorded Notify call. The strings are copies, since the message they came from is gone
  // once the handler returns. A replaces of 0 means the call asked for a new notification, and id
  // is what the server answered.
  struct Notify {
    std::string app_name;
    guint32 replaces = 0;
    std::string icon, summary, body;
    std::vector<std::string> actions;
    std::string desktop_entry;
    guint32 id = 0;
  };

  // The object is registered before the name is requested, so a call sent to the name as soon as
  // it is owned finds its methods. The constructor returns only after ownership is confirmed or
  // the wait has timed out; a client made earlier could meet a bus without a server. The callbacks
  // hold this, so the server must stay where it was built.
  explicit RecordingServer(std::vector<std::string> capabilities)
      : capabilities_(std::move(capabilities)) {
    connection_ = connect();
    g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(kServerXml, nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(connection_, kPath, node->interfaces[0],
                                                      &vtable, this, nullptr, nullptr);
    owner_ = g_bus_own_name_on_connection(connection_, kInterface, G_BUS_NAME_OWNER_FLAGS_NONE,
                                          on_acquired, nullptr, this, nullptr);
    EXPECT_TRUE(wait_until([&] { return owned_; }));
  }
  // Gives up the name first, then the object, and flushes so that queued replies and signals are
  // written before the reference is dropped. Later tests, and the next round of a loop, claim the
  // same name, and the test without a server needs it unowned.
  ~RecordingServer() {
    g_bus_unown_name(owner_);
    g_dbus_connection_unregister_object(connection_, registration_);
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }

  // A null destination broadcasts the signal, as real servers do, so clients must sort out foreign
  // ids themselves. A floating parameters value is consumed by the call.
  void emit(const char* signal, GVariant* parameters) {
    g_dbus_connection_emit_signal(connection_, nullptr, kPath, kInterface, signal, parameters,
                                  nullptr);
  }

  // Both lists are in order of arrival at the server, which need not be the order of the page's
  // calls.
  std::vector<Notify> notified;
  std::vector<guint32> close_asked;

 private:
  static void on_acquired(GDBusConnection*, const char*, gpointer data) {
    static_cast<RecordingServer*>(data)->owned_ = true;
  }
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<RecordingServer*>(data);
    if (g_str_equal(method, "GetCapabilities")) {
      GVariantBuilder list;
      g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
      for (const auto& c : self->capabilities_) g_variant_builder_add(&list, "s", c.c_str());
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &list));
    } else if (g_str_equal(method, "Notify")) {
      Notify n;
      const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
      g_autofree const char** actions = nullptr;
      g_autoptr(GVariant) hints = nullptr;
      gint32 timeout = 0;
      // The & strings point into parameters and are not freed. The action list is a new array of
      // such borrowed strings, so only the array is freed, and hints is a new reference.
      g_variant_get(parameters, "(&su&s&s&s^a&s@a{sv}i)", &app, &n.replaces, &icon, &summary, &body,
                    &actions, &hints, &timeout);
      n.app_name = app, n.icon = icon, n.summary = summary, n.body = body;
      for (const char** a = actions; a != nullptr && *a != nullptr; ++a) n.actions.emplace_back(*a);
      const char* entry = nullptr;
      if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) n.desktop_entry = entry;
      // A replacement keeps the id it replaces, as the notification specification asks; otherwise
      // the counter moves on. The first new notification gets 41, and one replacing 41 is answered
      // with 41 again.
      n.id = n.replaces != 0 ? n.replaces : ++self->last_id_;
      self->notified.push_back(n);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", n.id));
    } else {
      // Only CloseNotification can get here: GDBus itself rejects methods that the interface
      // description does not list.
      guint32 id = 0;
      g_variant_get(parameters, "(u)", &id);
      self->close_asked.push_back(id);
      g_dbus_method_invocation_return_value(invocation, nullptr);
      // Reason 3 is the specification's code for a notification closed by a CloseNotification
      // call. The reply is sent before the signal, so the client sees them in that order.
      self->emit("NotificationClosed", g_variant_new("(uu)", id, 3u));
    }
  }

  std::vector<std::string> capabilities_;
  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
  guint owner_ = 0;
  bool owned_ = false;
  // Ids start at 41, away from the keys the tests use (1 to 12), so code that mixed up a key and
  // an id could not pass by coincidence.
  guint32 last_id_ = 40;
};

// The page's side: the object under test, with its click and close callbacks writing down the keys
// they are given. The callbacks capture this, so a Client must not be copied or moved.
struct Client {
  explicit Client(GDBusConnection* bus)
      : notifications(bus, "Quorvel", "app.quorvel.desktop", "app.quorvel.desktop",
                      {[this](std::uint64_t key) { clicked.push_back(key); },
                       [this](std::uint64_t key) { closed.push_back(key); }}) {}
  std::vector<std::uint64_t> clicked;
  std::vector<std::uint64_t> closed;
  // Declared last so that the vectors its callbacks write to are built before it and destroyed
  // after it.
  DesktopNotifications notifications;
};

class DesktopNotificationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = connect();
    ASSERT_NE(bus_, nullptr) << "no session bus: run under dbus-run-session";
  }
  // Runs even when SetUp failed its assertion, hence the null check. Clients are locals of the
  // test body, so they are gone before their connection is released here.
  void TearDown() override {
    if (bus_ != nullptr) g_object_unref(bus_);
  }
  GDBusConnection* bus_ = nullptr;
};

TEST_F(DesktopNotificationsTest, APageNotificationReachesTheServerAsTheProgramsOwn) {
  RecordingServer server({"actions", "body"});
  Client client(bus_);
  client.notifications.show(7, {"Standup", "in 5 minutes", ""});
  ASSERT_TRUE(wait_until([&] { return server.notified.size() == 1; }));
  const auto& n = server.notified[0];
  EXPECT_EQ(n.app_name, "Quorvel");
  EXPECT_EQ(n.icon, "app.quorvel.desktop");
  EXPECT_EQ(n.summary, "Standup");
  EXPECT_EQ(n.body, "in 5 minutes");
  EXPECT_EQ(n.replaces, 0u);
  // Actions travel as a flat list of key and label pairs, so one action makes two entries. The
  // assertion stops the test before an index into a shorter list.
  ASSERT_EQ(n.actions.size(), 2u) << "one action: its key and its label";
  EXPECT_EQ(n.actions[0], "default");
  EXPECT_EQ(n.desktop_entry, "app.quorvel.desktop");
}

// The same text goes to two servers. One that announces body-markup must get it escaped, or <b>
// would be read as a tag; one that does not must get it untouched, or the user would see &lt;b&gt;
// literally. Each round has a new client, so nothing learned from one server carries over to the
// next.
TEST_F(DesktopNotificationsTest, TheBodyIsNeverTakenForTheServersMarkup) {
  const struct {
    std::vector<std::string> capabilities;
    std::string body;
  } kCases[] = {
      {{"body", "body-markup"}, "a &lt;b&gt; &amp; c"},
      {{"body"}, "a <b> & c"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.capabilities.size() == 2 ? "markup" : "plain");
    RecordingServer server(c.capabilities);
    Client client(bus_);
    client.notifications.show(1, {"t", "a <b> & c", ""});
    ASSERT_TRUE(wait_until([&] { return server.notified.size() == 1; }));
    EXPECT_EQ(server.notified[0].body, c.body);
  }
}

TEST_F(DesktopNotificationsTest, ATagReplacesItsEarlierNotification) {
  RecordingServer server({"actions"});
  Client client(bus_);
  client.notifications.show(1, {"build", "running", "ci"});
  client.notifications.show(2, {"build", "passed", "ci"});
  client.notifications.show(3, {"other", "other", "chat"});
  client.notifications.show(4, {"untagged", "untagged", ""});
  ASSERT_TRUE(wait_until([&] { return server.notified.size() == 4; }));
  // Looks up by body because the held-back replacement can arrive after the later, unrelated
  // notifications. The body must be one that was recorded, as the iterator is dereferenced
  // directly.
  auto sent = [&](const std::string& body) {
    return *std::ranges::find(server.notified, body, &RecordingServer::Notify::body);
  };
  // The replacement goes once the first is answered, even when the page did not wait.
  EXPECT_EQ(sent("passed").replaces, server.notified[0].id);
  EXPECT_EQ(sent("other").replaces, 0u);
  EXPECT_EQ(sent("untagged").replaces, 0u);
  // One more, answered after all of those: once it is closed, they are all answered.
  client.notifications.show(5, {"marker", "marker", ""});
  client.notifications.close(5);
  ASSERT_TRUE(wait_until([&] { return !client.closed.empty(); }));
  // The replaced one's key is gone: a click on the id reaches the newer one only.
  server.emit("ActionInvoked", g_variant_new("(us)", server.notified[0].id, "default"));
  // Keys 1 and 2 were both given id 41. The exact comparison below fails if the click goes to key
  // 1, or to both.
  ASSERT_TRUE(wait_until([&] { return !client.clicked.empty(); }));
  EXPECT_EQ(client.clicked, std::vector<std::uint64_t>{2});
}

TEST_F(DesktopNotificationsTest, ClicksAndClosesReachTheNotificationTheyAreFor) {
  RecordingServer server({"actions"});
  Client client(bus_);
  client.notifications.show(11, {"a", "", ""});
  client.notifications.show(12, {"b", "", ""});
  ASSERT_TRUE(wait_until([&] { return server.notified.size() == 2; }));
  // The ids are copied out so that the signals below can name them: the first belongs to key 11,
  // the second to key 12.
  const guint32 first = server.notified[0].id;
  const guint32 second = server.notified[1].id;
  // Another program's notification, and an action that is not the default one: nothing.
  server.emit("ActionInvoked", g_variant_new("(us)", 9999u, "default"));
  server.emit("ActionInvoked", g_variant_new("(us)", first, "snooze"));
  server.emit("NotificationClosed", g_variant_new("(uu)", 9999u, 2u));
  // Signals of one sender arrive in order: once this one is seen, the ones above were too.
  server.emit("ActionInvoked", g_variant_new("(us)", second, "default"));
  ASSERT_TRUE(wait_until([&] { return !client.clicked.empty(); }));
  // Exactly one click, for key 12, shows that the three signals sent before it had no effect; a
  // wrongly accepted one would already be in the lists.
  EXPECT_EQ(client.clicked, std::vector<std::uint64_t>{12});
  EXPECT_TRUE(client.closed.empty());

  // Reason 2 is a dismissal by the user. The close is reported under the page's key, 11, not under
  // the server's id.
  server.emit("NotificationClosed", g_variant_new("(uu)", first, 2u));
  ASSERT_TRUE(wait_until([&] { return !client.closed.empty(); }));
  EXPECT_EQ(client.closed, std::vector<std::uint64_t>{11});
}

TEST_F(DesktopNotificationsTest, ThePageClosingItClosesItOnTheServer) {
  RecordingServer server({"actions"});
  Client client(bus_);
  client.notifications.show(5, {"a", "", ""});
  ASSERT_TRUE(wait_until([&] { return server.notified.size() == 1; }));
  client.notifications.close(5);
  ASSERT_TRUE(wait_until([&] { return !client.closed.empty(); }));
  // The page closes by key 5, while the server must be asked by the id it gave out.
  EXPECT_EQ(server.close_asked, std::vector<guint32>{server.notified[0].id});
  EXPECT_EQ(client.closed, std::vector<std::uint64_t>{5});

  // Closed before the server had even answered: closed once it has.
  client.notifications.show(6, {"b", "", ""});
  client.notifications.close(6);
  // The main context does not turn between show and close, so no answer to this Notify can have
  // been handled when close is called. The request still has to reach the server, as the second
  // close_asked entry shows.
  ASSERT_TRUE(wait_until([&] { return client.closed.size() == 2; }));
  EXPECT_EQ(server.close_asked.size(), 2u);
  EXPECT_EQ(client.closed.back(), 6u);
}

// No RecordingServer is made here, so nobody answers for the notification name. The page must
// still hear of a close, or it would go on believing that its notification is showing.
TEST_F(DesktopNotificationsTest, WithNoServerThePageIsToldItClosed) {
  Client client(bus_);
  client.notifications.show(3, {"a", "", ""});
  ASSERT_TRUE(wait_until([&] { return !client.closed.empty(); }));
  EXPECT_EQ(client.closed, std::vector<std::uint64_t>{3});
}

TEST_F(DesktopNotificationsTest, TheLauncherCountIsShownAndHidden) {
  // The optionals tell a property that was not sent, or was sent with another type, from one sent
  // as 0 or false.
  struct Update {
    std::string app_uri;
    std::optional<gint64> count;
    std::optional<bool> visible;
  };
  std::vector<Update> updates;
  GDBusConnection* dock = connect();
  ASSERT_NE(dock, nullptr);
  // The plus turns the lambda into the plain function pointer GDBus takes. It cannot capture, so
  // the vector comes in through data.
  auto on_update = +[](GDBusConnection*, const char*, const char*, const char*, const char*,
                       GVariant* parameters, gpointer data) {
    Update update;
    const char* uri = nullptr;
    g_autoptr(GVariant) properties = nullptr;
    g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
    update.app_uri = uri;
    gint64 count = 0;
    gboolean visible = FALSE;
    if (g_variant_lookup(properties, "count", "x", &count)) update.count = count;
    if (g_variant_lookup(properties, "count-visible", "b", &visible)) update.visible = visible;
    static_cast<std::vector<Update>*>(data)->push_back(update);
  };
  guint subscription = g_dbus_connection_signal_subscribe(
      dock, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_update, &updates, nullptr);
  // The subscription's match rule is in place once a round trip to the bus has returned.
  g_autoptr(GVariant) id = g_dbus_connection_call_sync(
      dock, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
      nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  // Signals are not kept for late subscribers, so without this round trip the first badge updates
  // could be missed.
  ASSERT_NE(id, nullptr);

  // A missing, zero or negative count is expected as 0 and hidden: -2 gives count 0 and visible
  // false, while 120 is passed on unchanged.
  LauncherBadge badge(bus_, "app.quorvel.desktop");
  const struct {
    std::optional<std::int64_t> set;
    gint64 count;
    bool visible;
  } kSteps[] = {
      {3, 3, true}, {std::nullopt, 0, false}, {0, 0, false}, {-2, 0, false}, {120, 120, true}};
  // All five are set without waiting in between, and each must produce its own signal. The three
  // hidden steps in a row look the same on the bus yet still count as three updates.
  for (const auto& step : kSteps) badge.set(step.set);
  ASSERT_TRUE(wait_until([&] { return updates.size() == std::size(kSteps); }));
  for (std::size_t i = 0; i < std::size(kSteps); ++i) {
    SCOPED_TRACE(i);
    // The URI is built from the desktop file's name, so .desktop follows an id that itself ends in
    // desktop.
    EXPECT_EQ(updates[i].app_uri, "application://app.quorvel.desktop.desktop");
    EXPECT_EQ(updates[i].count, kSteps[i].count);
    EXPECT_EQ(updates[i].visible, kSteps[i].visible);
  }
  // Unsubscribed before updates goes out of scope, since the handler writes to it through a raw
  // pointer.
  g_dbus_connection_signal_unsubscribe(dock, subscription);
  g_object_unref(dock);
}

}  // namespace
}  // namespace shell::gtk
