#include "bridge.hpp"

#import <WebKit/WKContentWorld.h>
#import <WebKit/WKFrameInfo.h>
#import <WebKit/WKScriptMessage.h>
#import <WebKit/WKScriptMessageHandlerWithReply.h>
#import <WebKit/WKSecurityOrigin.h>
#import <WebKit/WKUserScript.h>

#include <memory>
#include <optional>

#include "ns_text.hpp"
#include "objc_ptr.hpp"
#include "shell/main_thread_reply.hpp"

using shell::cocoa::BridgeEndpoint;

typedef void (^ReplyHandler)(id _Nullable reply, NSString* _Nullable errorMessage);

@interface QVBridgeHandler : NSObject <WKScriptMessageHandlerWithReply> {
 @public
  const BridgeEndpoint* endpoint;  // nil once the window is gone
}
@end

namespace shell::cocoa {

namespace {

using ReplyPtr = ObjcPtr<ReplyHandler>;

// The page that sent a message, as its frame's security origin names it. Only the origin
// and the frame decide whether a page may call into the program, and the origin is what
// the engine itself vouches for (not an address the page could have changed by history
// manipulation).
Sender sender_of(WKScriptMessage* message) {
  WKFrameInfo* frame = message.frameInfo;
  WKSecurityOrigin* origin = frame.securityOrigin;
  std::string page = std_text(origin.protocol) + "://" + std_text(origin.host);
  if (origin.port != 0) page += ":" + std::to_string(origin.port);
  return Sender{page, frame.isMainFrame ? true : false};
}

std::optional<std::string> text_member(NSDictionary* body, NSString* key) {
  id value = [body objectForKey:key];
  if (![value isKindOfClass:[NSString class]]) return std::nullopt;
  return std_text(value);
}

// Whether a part is over the size limit, told by its length alone: a string's UTF-8 form is
// at least as long as its UTF-16 one, and every byte value takes two characters of JSON.
bool over_limit(NSDictionary* body) {
  id args = [body objectForKey:@"args"];
  if ([args isKindOfClass:[NSString class]] && [args length] > kMaxBridgeMessageBytes) return true;
  id bytes = [body objectForKey:@"bytes"];
  return [bytes isKindOfClass:[NSArray class]] && [bytes count] * 2 > kMaxBridgeMessageBytes;
}

std::string command_name(id body) {
  if (![body isKindOfClass:[NSDictionary class]]) return {};
  return text_member(body, @"cmd").value_or("");
}

// The byte values as the JSON text the shared decoder checks.
std::optional<std::string> bytes_member(NSDictionary* body) {
  id value = [body objectForKey:@"bytes"];
  if (value == nil) return std::nullopt;
  if (![value isKindOfClass:[NSArray class]] || ![NSJSONSerialization isValidJSONObject:value])
    return std::string("null");
  NSData* json = [NSJSONSerialization dataWithJSONObject:value options:0 error:nullptr];
  if (json == nil) return std::string("null");
  return std::string(static_cast<const char*>(json.bytes), json.length);
}

std::expected<BridgeCall, std::string> decode_message(id body) {
  if (![body isKindOfClass:[NSDictionary class]]) return std::unexpected(kMalformedBridgeMessage);
  NSDictionary* message = body;
  if (over_limit(message)) return std::unexpected(kBridgeMessageTooLarge);
  auto command = text_member(message, @"cmd");
  if (!command) return std::unexpected(kMalformedBridgeMessage);
  if (auto bytes = bytes_member(message))
    return decode_bridge_call(std::move(*command), std::nullopt, bytes);
  auto args = text_member(message, @"args");
  if (!args) return std::unexpected(kMalformedBridgeMessage);
  return decode_bridge_call(std::move(*command), args, std::nullopt);
}

// Main thread only. The reply goes out even when the window has closed meanwhile: the
// engine expects every reply handler to be called once.
void answer(const ReplyPtr& reply, const Reply& result) {
  if (result)
    reply.get()(ns_text(*result), nil);
  else
    reply.get()(nil, ns_text(result.error()));
}

// The engine's reply block is answered and released on the main thread only.
Responder make_responder(const BridgeEndpoint& endpoint, ReplyPtr reply) {
  return main_thread_responder(
      endpoint.post, endpoint.is_main_thread,
      [reply = std::move(reply)](const Reply& result) { answer(reply, result); });
}

WKUserScript* document_start_script(const std::string& source, WKContentWorld* world) {
  return [[[WKUserScript alloc] initWithSource:ns_text(source)
                                 injectionTime:WKUserScriptInjectionTimeAtDocumentStart
                              forMainFrameOnly:YES
                                inContentWorld:world] autorelease];
}

// The program's own world: no page script reaches the message handler there, only the
// bridge's relay (see bridge_scripts).
WKContentWorld* bridge_world() {
  return [WKContentWorld worldWithName:@(kBridgeWorld)];
}

}  // namespace

ObjcPtr<QVBridgeHandler*> install_bridge(WKUserContentController* controller,
                                         const BridgeEndpoint& endpoint,
                                         const std::string& extra_scripts) {
  auto scripts = bridge_scripts();
  [controller addUserScript:document_start_script(scripts.relay, bridge_world())];
  [controller addUserScript:document_start_script(scripts.page, WKContentWorld.pageWorld)];
  if (!extra_scripts.empty())
    [controller addUserScript:document_start_script(extra_scripts, WKContentWorld.pageWorld)];
  auto handler = ObjcPtr<QVBridgeHandler*>::adopt([[QVBridgeHandler alloc] init]);
  handler.get()->endpoint = &endpoint;
  [controller addScriptMessageHandlerWithReply:handler.get()
                                  contentWorld:bridge_world()
                                          name:@(kBridgeHandler)];
  return handler;
}

void remove_bridge(WKUserContentController* controller, QVBridgeHandler* handler) {
  handler->endpoint = nullptr;
  [controller removeScriptMessageHandlerForName:@(kBridgeHandler) contentWorld:bridge_world()];
}

}  // namespace shell::cocoa

@implementation QVBridgeHandler

- (void)userContentController:(WKUserContentController*)userContentController
      didReceiveScriptMessage:(WKScriptMessage*)message
                 replyHandler:(ReplyHandler)replyHandler {
  (void)userContentController;
  using namespace shell::cocoa;
  if (endpoint == nullptr) {
    replyHandler(nil, @"the window is closing");
    return;
  }
  // A page that may not call in is refused before its message is read.
  shell::Sender sender = sender_of(message);
  if (!endpoint->allows(sender)) {
    replyHandler(nil, ns_text(shell::not_allowed_text(command_name(message.body))));
    return;
  }
  auto call = decode_message(message.body);
  if (!call) {
    replyHandler(nil, ns_text(call.error()));
    return;
  }
  auto reply = ReplyPtr::adopt([replyHandler copy]);
  endpoint->invoke(sender, std::move(*call), make_responder(*endpoint, reply));
}

@end
