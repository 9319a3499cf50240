// The page message decoding that both backends' bridges share.
#include "shell/bridge_protocol.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using shell::Bytes;
using shell::Json;
using Text = std::optional<std::string>;

TEST(BridgeProtocol, ArgumentsKeepMemberOrderAndIntegerTypes) {
  auto call = shell::decode_bridge_call("api_fetch", R"({"path":"auth/login","n":3,"a":null})",
                                        std::nullopt);
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->command, "api_fetch");
  const auto* args = std::get_if<Json>(&call->payload);
  ASSERT_NE(args, nullptr);
  EXPECT_EQ(args->dump(), R"({"path":"auth/login","n":3,"a":null})");
  EXPECT_TRUE((*args)["n"].is_number_integer());
}

TEST(BridgeProtocol, ByteValuesBecomeABytesPayloadAndTakePrecedence) {
  const std::pair<Text, Bytes> cases[] = {
      {std::nullopt, Bytes{0, 1, 255}},
      {R"({"ignored":true})", Bytes{0, 1, 255}},
  };
  for (const auto& [args, bytes] : cases) {
    auto call = shell::decode_bridge_call("upload", args, "[0,1,255]");
    ASSERT_TRUE(call) << call.error();
    const auto* data = std::get_if<Bytes>(&call->payload);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(*data, bytes);
  }
  auto empty = shell::decode_bridge_call("upload", std::nullopt, "[]");
  ASSERT_TRUE(empty);
  EXPECT_EQ(std::get<Bytes>(empty->payload), Bytes{});
}

TEST(BridgeProtocol, AnythingElseIsAMalformedMessage) {
  using namespace std::string_literals;
  const std::pair<Text, Text> cases[] = {
      {std::nullopt, std::nullopt},  // neither part
      {"{", std::nullopt},           // arguments that are not JSON
      {"", std::nullopt},
      {std::nullopt, "null"},  // bytes that are not an array
      {std::nullopt, R"({"0":1})"},
      {std::nullopt, "[256]"},  // values that are not bytes
      {std::nullopt, "[-1]"},
      {std::nullopt, "[1.5]"},
      {std::nullopt, R"(["1"])"},
      {"{}", "[0,300]"},  // bad bytes are not rescued by good arguments
      // Found by fuzzing: numbers cut to 32 bits before the range check, and text after a
      // NUL byte, which the JSON library never reads.
      {std::nullopt, "[4294967301]"},  // 5 when read as 32 bits
      {std::nullopt, "[4294967552]"},  // 256 + 2^32
      {std::nullopt, "[18446744073709551617]"},
      {std::nullopt, "[1]\0[300]"s},
      {"{}\0{\"x\":1}"s, std::nullopt},
      {"\"\xFF\"", std::nullopt},
  };
  for (const auto& [args, bytes] : cases) {
    SCOPED_TRACE(args.value_or("(none)") + " / " + bytes.value_or("(none)"));
    auto call = shell::decode_bridge_call("cmd", args, bytes);
    ASSERT_FALSE(call);
    EXPECT_EQ(call.error(), shell::kMalformedBridgeMessage);
  }
}

// Limits come before parsing: a message past them is refused with its own text, however it
// is shaped, and one just within them is read as usual.
TEST(BridgeProtocol, MessagesPastTheLimitsAreRefusedUnread) {
  // Built by appending: GCC 12 at -O3 takes `"[" + std::string(n, c)` for an overlapping copy.
  const auto framed = [](char open, std::size_t size, char fill, char close) {
    std::string text(1, open);
    text.append(size, fill);
    text.push_back(close);
    return text;
  };
  const auto nested = [](int depth, std::string_view inner = "") {
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
  };
  const auto body = [&](int depth) {
    return R"({"args":{"path":"auth/login","body":)" + nested(depth, "1") + "}}";
  };
  const std::string big_string =
      "{\"body\":\"" + std::string(shell::kMaxBridgeMessageBytes, 'x') + "\"}";
  struct Case {
    const char* what;
    Text args;
    Text bytes;
    const char* error;  // null: decoded
  };
  const Case cases[] = {
      {"a 30,000-deep api_fetch body", body(30'000), std::nullopt, shell::kBridgeMessageTooDeep},
      {"65 levels", nested(65), std::nullopt, shell::kBridgeMessageTooDeep},
      {"64 levels", nested(64), std::nullopt, nullptr},
      {"a deep body after an object", "{\"a\":{}," + body(200).substr(1), std::nullopt,
       shell::kBridgeMessageTooDeep},
      {"brackets inside strings do not count", "{\"s\":\"" + std::string(500, '[') + "\\\"\"}",
       std::nullopt, nullptr},
      {"unbalanced closers do not hide depth", "]]]]" + nested(65), std::nullopt,
       shell::kBridgeMessageTooDeep},
      {"deep bytes", std::nullopt, nested(100), shell::kBridgeMessageTooDeep},
      {"a string over 64 KiB", big_string, std::nullopt, shell::kBridgeMessageTooLarge},
      {"50 MB of spaces", std::string(50 << 20, ' '), std::nullopt, shell::kBridgeMessageTooLarge},
      {"bytes over 64 KiB", std::nullopt, framed('[', shell::kMaxBridgeMessageBytes, '1', ']'),
       shell::kBridgeMessageTooLarge},
      {"just under the size", framed('"', shell::kMaxBridgeMessageBytes - 2, 'x', '"'),
       std::nullopt, nullptr},
  };
  for (const auto& [what, args, bytes, error] : cases) {
    SCOPED_TRACE(what);
    auto call = shell::decode_bridge_call("api_fetch", args, bytes);
    if (error == nullptr) {
      EXPECT_TRUE(call) << call.error();
    } else {
      ASSERT_FALSE(call);
      EXPECT_EQ(call.error(), error);
    }
  }
}

TEST(BridgeProtocol, TheHandlerIsReachedOnlyThroughTheRelay) {
  auto scripts = shell::bridge_scripts();
  const std::string handler = std::string("messageHandlers.") + shell::kBridgeHandler;
  EXPECT_NE(scripts.relay.find(handler), std::string::npos);
  EXPECT_EQ(scripts.page.find("messageHandlers"), std::string::npos);
  EXPECT_NE(scripts.relay.find(std::to_string(shell::kMaxBridgeMessageBytes)), std::string::npos);
}

}  // namespace
