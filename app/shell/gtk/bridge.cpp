#include "bridge.hpp"

#include <memory>
#include <optional>

#include "gobject_ptr.hpp"
#include "shell/main_thread_reply.hpp"
#include "shell/start_trace.hpp"

// Naming the sender (on_message) relies on web processes never being swapped on a
// navigation, which the GTK 4 API always does.
#if GTK_MAJOR_VERSION >= 4
#error "name the bridge's sender by the message's frame, not the committed address"
#endif

namespace shell::gtk {

namespace {

using ReplyPtr = RefPtr<WebKitScriptMessageReply, webkit_script_message_reply_ref,
                        webkit_script_message_reply_unref>;

using UserScriptPtr = RefPtr<WebKitUserScript, webkit_user_script_ref, webkit_user_script_unref>;

// Every script of the program runs in the top frame only; without a world, in the page's.
UserScriptPtr user_script(const std::string& source, const char* world = nullptr) {
  constexpr auto frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
  constexpr auto when = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
  if (world == nullptr)
    return UserScriptPtr::adopt(
        webkit_user_script_new(source.c_str(), frames, when, nullptr, nullptr));
  return UserScriptPtr::adopt(
      webkit_user_script_new_for_world(source.c_str(), frames, when, world, nullptr, nullptr));
}

GObjectPtr<JSCValue> property(JSCValue* object, const char* name) {
  return GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(object, name));
}

std::string take_string(char* text) {
  if (text == nullptr) return {};
  std::string copy(text);
  g_free(text);
  return copy;
}

// Everything needed to answer one message later, possibly after a worker task.
struct PendingReply {
  ReplyPtr reply;
  GObjectPtr<JSCContext> context;
  WeakRef view;

  PendingReply(WebKitScriptMessageReply* message_reply, JSCContext* js, WebKitWebView* web_view)
      : reply(ReplyPtr::share(message_reply)),
        context(GObjectPtr<JSCContext>::share(js)),
        view(web_view) {}

  // Main thread only. A page that went away meanwhile is not answered.
  void answer(const Reply& result) {
    trace_start("command answered");
    auto alive = view.lock<WebKitWebView>();
    if (!alive) return;
    if (!result) {
      webkit_script_message_reply_return_error_message(reply.get(), result.error().c_str());
      return;
    }
    auto value =
        GObjectPtr<JSCValue>::adopt(jsc_value_new_string(context.get(), result.value().c_str()));
    webkit_script_message_reply_return_value(reply.get(), value.get());
  }
};

Responder make_responder(BridgeEndpoint& endpoint, WebKitScriptMessageReply* reply,
                         JSCValue* message) {
  auto pending =
      std::make_unique<PendingReply>(reply, jsc_value_get_context(message), endpoint.view);
  return main_thread_responder(
      endpoint.post, endpoint.is_main_thread,
      [pending = std::move(pending)](const Reply& result) { pending->answer(result); });
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto& endpoint = *static_cast<BridgeEndpoint*>(data);
  // Only the relay in the program's own script world can post here, and it runs in the top
  // frame alone: a frame inside the page has no script in that world and cannot reach the
  // one of the top frame's, so every message comes from the main frame.
  //
  // The page is named by the window's last committed address, not by the message's own
  // frame. That is sound only while page messages and load commits reach this process in
  // order over one connection from one web process: a message can then never be taken for
  // one of a page committed after it. It holds because this engine API keeps process swapping
  // on cross-site navigation off (a web context's default, left as it is). Where swapping is
  // on (always, in the GTK 4 API), a new site's process can commit while the old page's last
  // messages are still on their way over the old process's connection, and they would be
  // taken for the new page's; there the sender must come from the message's own frame.
  Sender sender{endpoint.page_url(), true};
  // A page that may not call in is refused before anything of its message is read.
  if (!endpoint.allows(sender)) {
    webkit_script_message_reply_return_error_message(
        reply, not_allowed_text(command_name(message)).c_str());
    return TRUE;
  }
  auto call = decode_message(message);
  if (!call) {
    webkit_script_message_reply_return_error_message(reply, call.error().c_str());
    return TRUE;
  }
  endpoint.invoke(sender, std::move(*call), make_responder(endpoint, reply, message));
  return TRUE;
}

// The message's command name, when it has one that is text.
std::optional<std::string> command_of(JSCValue* message) {
  if (!jsc_value_is_object(message)) return std::nullopt;
  auto command = property(message, "cmd");
  if (!command || !jsc_value_is_string(command.get())) return std::nullopt;
  return take_string(jsc_value_to_string(command.get()));
}

}  // namespace

std::string command_name(JSCValue* message) {
  return command_of(message).value_or("");
}

std::expected<BridgeCall, std::string> decode_message(JSCValue* message) {
  auto name = command_of(message);
  if (!name) return std::unexpected(kMalformedBridgeMessage);
  if (jsc_value_object_has_property(message, "bytes")) {
    // Each byte value takes at least two characters of JSON text: counted before the array
    // is written out as text.
    auto bytes = property(message, "bytes");
    if (jsc_value_is_array(bytes.get())) {
      auto count = property(bytes.get(), "length");
      if (count && jsc_value_to_double(count.get()) * 2 > kMaxBridgeMessageBytes)
        return std::unexpected(kBridgeMessageTooLarge);
    }
    return decode_bridge_call(std::move(*name), std::nullopt,
                              take_string(jsc_value_to_json(bytes.get(), 0)));
  }
  auto args = property(message, "args");
  if (!args || !jsc_value_is_string(args.get())) return std::unexpected(kMalformedBridgeMessage);
  return decode_bridge_call(std::move(*name), take_string(jsc_value_to_string(args.get())),
                            std::nullopt);
}

void install_bridge(WebKitUserContentManager* manager, BridgeEndpoint& endpoint,
                    const std::string& extra_scripts) {
  auto scripts = bridge_scripts();
  webkit_user_content_manager_add_script(manager, user_script(scripts.relay, kBridgeWorld).get());
  webkit_user_content_manager_add_script(manager, user_script(scripts.page).get());
  if (!extra_scripts.empty())
    webkit_user_content_manager_add_script(manager, user_script(extra_scripts).get());
  g_signal_connect(manager, "script-message-with-reply-received", G_CALLBACK(on_message),
                   &endpoint);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kBridgeHandler,
                                                                         kBridgeWorld);
}

}  // namespace shell::gtk
