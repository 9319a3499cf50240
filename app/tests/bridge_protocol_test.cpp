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

TEST(BridgeProtocol, ThePageScriptPostsToTheNamedHandler) {
  EXPECT_NE(shell::bridge_script().find(std::string("messageHandlers.") + shell::kBridgeHandler),
            std::string::npos);
}

}  // namespace
